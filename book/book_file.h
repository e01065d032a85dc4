// A finished book file read back: its header fields, its page index, and the text of each
// page decoded through the compressed text reader. Used by tvl info and tvl page, and by tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "book/book_format.h"

namespace tavolin {

struct BookFileInfo {
  uint8_t version = 0;
  std::string fontFamily, fontName;  // empty in a version-1 file
  std::string bookName;
  uint32_t sectionOffset = 0;  // T
  uint32_t sectionLength = 0;  // C, from the NameField
  uint32_t textLength = 0;     // from the CodeTable
  uint8_t validBits = 0;
  uint16_t codePage = 0;
  uint16_t status = 0;
  uint16_t pageCount = 0;
  // The P + 1 entries of the PageIndex; fewer when the file ends early (a failed build).
  std::vector<PagePosition> pageIndex;
  uint64_t fileSize = 0;
};

// Why page `page` (0-based) cannot be read from its index entries: "the book has no page N (it
// has P)" past the page count, "the page index is cut short: K of P + 1 entries" when the file
// ends before the page's entries; "" when both are there.
std::string MissingPageText(const BookFileInfo& info, uint32_t page);

class CBookFile {
 public:
  // Reads and checks the file's sections; nothing, with the reason in *failure, when it is not
  // a book file or is cut short before its BookmarkBlock.
  static std::optional<CBookFile> Open(const std::string& path, std::string* failure = nullptr);

  const BookFileInfo& Info() const { return info_; }
  // The bytes of page `page` (0-based): from its index entry up to the next entry. False, with
  // the reason in *failure, for a page the index does not hold or a stream that cannot be
  // decoded.
  bool ReadPage(uint32_t page, std::string& text, std::string* failure = nullptr) const;
  // The PagePosition just after the text's last bit, as the last index entry of a book whose
  // pages hold the whole text must be.
  PagePosition TextEnd() const;
  // False when the end of the text got no page: its first character did not fit on an empty
  // page (a glyph larger than the screen).
  bool PagesHoldWholeText() const;

 private:
  std::string path_;
  BookFileInfo info_;
};

}  // namespace tavolin
