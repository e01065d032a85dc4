// How the e-book fuzz targets read the book they made: through the reader its format row
// names, with small limits so that each run stays short, into one string.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "ebook/ebook_reader.h"

namespace tavolin::fuzz {

// The reader's verdict; `text` holds what it gave.
inline bool ReadFuzzedEbook(const std::filesystem::path& path, const InputFormat& format,
                            std::string& text) {
  EbookInfo info;
  EbookReadOptions options;
  options.limits.entryBytes = 1 << 20;
  options.limits.totalBytes = 4 << 20;
  return ReadEbook(
      path.string(), format, options,
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      info, nullptr);
}

}  // namespace tavolin::fuzz
