// Draws the pages of a finished book file as the handheld shows them: each page's text is laid
// out again from its PagePosition, in the font the page builder used, into a PageRaster.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "book/book_file.h"
#include "book/file_region_stream.h"
#include "book/huffman_reader.h"
#include "font/glyph_font.h"
#include "font/page_layout.h"
#include "font/page_raster.h"
#include "platform/binary_file.h"

namespace tavolin {

// What drawing a page laid out: how many bytes of text, and the position just after them,
// which is where the page index says the next page begins.
struct DrawnPage {
  uint32_t bytes = 0;
  PagePosition end = kNoPosition;
};

class CPageRenderer {
 public:
  // Opens the book file at `path` with its font: the book's font by family and name, or the
  // default font of its code page, as the page builder chose. Nothing, with the reason in
  // *failure, when the file is no book file, its text cannot be decoded or no font can be had.
  static std::unique_ptr<CPageRenderer> Open(const std::string& path,
                                             std::string* failure = nullptr);

  const BookFileInfo& Info() const { return book_.Info(); }
  uint32_t PageCount() const { return Info().pageCount; }
  const GlyphFont& Font() const { return *font_; }

  // Clears `raster` and draws page `page` (0-based) into it. False, with the reason in
  // *failure, for a page the book does not have or a page position outside the text.
  bool DrawPage(uint32_t page, PageRaster& raster, std::string* failure = nullptr,
                DrawnPage* drawn = nullptr);

 private:
  explicit CPageRenderer(CBookFile book) : book_(std::move(book)) {}

  CBookFile book_;
  UniqueFd fd_;
  std::unique_ptr<CFileRegionStream> region_;
  std::unique_ptr<CHuffmanReader> reader_;
  FontHandle font_;
  std::unique_ptr<PageLayout> layout_;
};

}  // namespace tavolin
