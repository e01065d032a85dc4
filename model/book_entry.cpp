#include "model/book_entry.h"

#include <unistd.h>

#include "model/font_catalog.h"
#include "platform/regular_file.h"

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

bool CBookEntry::CompleteEntry(const CFontCatalog& catalog) {
  if (sourcePath.empty()) return false;
  if (bookName.empty()) {
    // The name is only derived from a regular file that can be read; otherwise the entry is
    // left out. A directory, a fifo or a device is left out too, and is never waited for.
    int error = 0;
    const int fd = OpenRegularFile(sourcePath, error);
    if (fd < 0) return false;
    ::close(fd);
    bookName = BookNameFromPath(sourcePath, CNameCharset::FromEnvironment());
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
