#include "tools/tvl/entry_notes.h"

#include "model/name_charset.h"

namespace tavolin::tvl {

std::string LoneFontOptionNote(const std::string& family, const std::string& font,
                               const CBookEntry* entry) {
  if (family.empty() == font.empty()) return std::string();
  const std::string given = family.empty() ? "--font " + font : "--family " + family;
  const std::string missing = family.empty() ? "--family" : "--font";
  std::string gets = "each book gets the first font of the catalogue for its code page";
  if (entry && !entry->fontFamily.empty()) {
    gets = "the book gets " + entry->fontFamily + " " + entry->fontName +
           ", the first font of the catalogue for code page " + std::to_string(entry->codePage);
  }
  return "warning: " + given + " without " + missing + " names no font: " + gets + "; give " +
         missing + " too";
}

std::string CutNameNote(const std::string& name, const CBookEntry& entry) {
  if (name.empty()) return std::string();
  const HandheldBookName handheld = BookNameForHandheld(name, entry.codePage, entry.simplified);
  if (!handheld.cut) return std::string();
  return "warning: the book name " + name + " is cut to the " + std::to_string(kHandheldNameMax) +
         " bytes of the name field: the handheld shows " +
         CNameCharset::Named(handheld.charset).ToUtf8(handheld.bytes);
}

}  // namespace tavolin::tvl
