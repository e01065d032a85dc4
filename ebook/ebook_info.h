// What every reader of the format table takes and gives besides the text: the options of the
// reading, and the title, the authors and the warnings it found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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

// Warnings as a reader finds them, each kind said once however often it comes (600,000 spine
// items missing are one line): the first line of a kind as it is, with the count of the
// others of that kind after it.
class CWarnings {
 public:
  // `kind` groups the lines that say the same of different things ("missing document").
  void Add(std::string_view kind, std::string line);
  // One line for each kind, in the order the kinds first came: "LINE (and 5 more like it)".
  std::vector<std::string> Lines() const;

 private:
  struct Kind {
    std::string kind;
    std::string first;
    uint64_t more = 0;
  };
  std::vector<Kind> kinds_;  // a handful
};

struct EbookReadOptions {
  // The encoding that the user named for the file (an iconv name) in place of the one the
  // file declares or that is found in it; empty: found. Not used for EPUB, DOCX and ODT; for
  // RTF it stands for the code pages the file names.
  std::string encoding;
  ZipLimits limits;
};

}  // namespace tavolin
