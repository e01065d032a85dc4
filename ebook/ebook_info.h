// What every reader of the format table takes and gives besides the text: the options of the
// reading, and the title, the authors and the warnings it found.
#pragma once

#include <string>
#include <vector>

#include "ebook/zip_archive.h"

namespace tavolin {

struct EbookInfo {
  std::string title;
  std::vector<std::string> authors;
  // One line each, for the user: a document skipped, the first fault that the recovering
  // parser read past.
  std::vector<std::string> warnings;
};

struct EbookReadOptions {
  // The encoding that the user named for the file (an iconv name) in place of the one the
  // file declares or that is found in it; empty: found. Not used for EPUB, DOCX and ODT; for
  // RTF it stands for the code pages the file names.
  std::string encoding;
  ZipLimits limits;
};

}  // namespace tavolin
