#include "model/book_entry.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "model/font_catalog.h"

namespace tavolin {

std::string BookNameFromPath(const std::string& path, const CNameCharset& names) {
  // "\\" and ":" stay separators beside "/", so names of paths written for the first platform
  // come out the same.
  const size_t sep = path.find_last_of("\\/:");
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return names.FitLocal(name);
}

namespace {

// Cut at a space rather than inside a word when what is left is at least this long.
constexpr size_t kShortestWordCut = 12;

// A title as a book's name. The handheld's file name is made from the name, and its file
// system is not known to take "\ * ? : < > |" any more than "/", which it refuses as a path
// outside its book folder: each becomes "-" ("Either/Or" is named "Either-Or"). A title too long
// for the name field is cut at its last space within the field when that keeps at least 12
// bytes, else at a character; the name never ends in a space.
std::string NameOfTitle(std::string title, const CNameCharset& names) {
  for (char& c : title) {
    if (c != '\0' && std::strchr("/\\*?:<>|", c)) c = '-';
  }
  std::string name = names.FitLocal(title);
  if (name.size() < title.size()) {
    const size_t space = name.rfind(' ');
    if (space != std::string::npos) {
      std::string words = name.substr(0, space);
      while (!words.empty() && words.back() == ' ') words.pop_back();
      if (names.ToHandheld(words).size() >= kShortestWordCut) name = std::move(words);
    }
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace

std::string BookNameOfSource(const SourceText& source, const std::string& inputEncoding,
                             const CNameCharset& names) {
  const std::string& path = source.path;
  if (IsRawInputEncoding(inputEncoding) || !source.format->IsRead())
    return BookNameFromPath(path, names);
  // A book that cannot be read is named after its file; its build says what is wrong.
  if (!source.title.empty()) return NameOfTitle(source.title, names);
  const size_t sep = path.find_last_of("\\/:");
  return names.FitLocal(
      NameWithoutExtension(sep == std::string::npos ? path : path.substr(sep + 1), *source.format));
}

bool CBookEntry::operator==(const CBookEntry& other) const {
  auto settings = [](const CBookEntry& e) {
    return std::tie(e.sourcePath, e.codePage, e.bookName, e.fontFamily, e.fontName, e.builtPath,
                    e.buildFailure, e.inputEncoding, e.conversion, e.reflow, e.simplified);
  };
  return settings(*this) == settings(other);
}

bool CBookEntry::CompleteEntry(const CFontCatalog& catalog) {
  if (sourcePath.empty()) return false;
  if (bookName.empty()) {
    // The name is only derived from a regular file that can be read; otherwise the entry is
    // left out. A directory, a fifo or a device is left out too (its examination never waited
    // for it).
    if (source.path != sourcePath || !source.Readable()) return false;
    bookName = BookNameOfSource(source, inputEncoding, CNameCharset::FromEnvironment());
  }
  if (fontFamily.empty() || fontName.empty()) {
    if (auto font = catalog.DefaultFontFor(codePage)) {
      fontFamily = font->first;
      fontName = font->second;
    }
  }
  return !sourcePath.empty() && !bookName.empty() && !fontFamily.empty() && !fontName.empty();
}

}  // namespace tavolin
