#include "model/book_entry.h"

#include <unistd.h>

#include <algorithm>

#include "ebook/ebook_reader.h"
#include "model/font_catalog.h"
#include "platform/binary_file.h"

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

const InputFormat& SourceFormatOf(const std::string& sourcePath, const std::string& inputEncoding) {
  if (IsRawInputEncoding(inputEncoding)) return TextFormat();
  return SniffInputFormat(sourcePath);
}

std::string BookNameOfSource(const std::string& path, const std::string& inputEncoding,
                             const CNameCharset& names) {
  const InputFormat& format = SourceFormatOf(path, inputEncoding);
  if (!format.IsRead()) return BookNameFromPath(path, names);
  EbookInfo info;
  // A book that cannot be read is named after its file; its build says what is wrong.
  if (ReadEbookInfo(path, format, info, nullptr) && !info.title.empty()) {
    // The handheld's file name is made from the name, and a "/" there is refused as a path
    // outside its book folder: "Either/Or" is named "Either-Or".
    std::replace(info.title.begin(), info.title.end(), '/', '-');
    return names.FitLocal(info.title);
  }
  const size_t sep = path.find_last_of("\\/:");
  return names.FitLocal(
      NameWithoutExtension(sep == std::string::npos ? path : path.substr(sep + 1), format));
}

bool CBookEntry::CompleteEntry(const CFontCatalog& catalog) {
  if (sourcePath.empty()) return false;
  if (bookName.empty()) {
    // The name is only derived from a regular file that can be read; otherwise the entry is
    // left out. A directory, a fifo or a device is left out too, and is never waited for.
    int error = 0;
    const int fd = OpenRegularFile(sourcePath, error);
    if (fd < 0) return false;
    ::close(fd);
    bookName = BookNameOfSource(sourcePath, inputEncoding, CNameCharset::FromEnvironment());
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
