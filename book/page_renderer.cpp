#include "book/page_renderer.h"

#include <fcntl.h>

#include <array>

#include "book/book_font.h"
#include "book/page_builder.h"
#include "font/font_registry.h"
#include "platform/failure.h"

namespace tavolin {

std::unique_ptr<CPageRenderer> CPageRenderer::Open(const std::string& path, std::string* failure) {
  std::optional<CBookFile> book = CBookFile::Open(path, failure);
  if (!book) return nullptr;
  std::unique_ptr<CPageRenderer> renderer(new CPageRenderer(std::move(*book)));
  const BookFileInfo& info = renderer->Info();

  int err = 0;
  renderer->fd_ = OpenRegularFileForReading(path, err);
  if (!renderer->fd_.IsOpen()) {
    Fail(failure, "cannot open " + path + ": " + ErrorText(err));
    return nullptr;
  }
  renderer->region_ =
      CFileRegionStream::Create(renderer->fd_.Get(), info.sectionOffset, info.sectionLength);
  if (renderer->region_) renderer->reader_ = CHuffmanReader::Create(*renderer->region_);
  if (!renderer->reader_) {
    Fail(failure, "the compressed text of " + path + " is damaged");
    return nullptr;
  }

  // The page builder's choice: the named font, else the default font of the code page (opened
  // here rather than taken from the builder's cache, which belongs to the conversion worker).
  renderer->font_ = OpenNamedFont(info.fontFamily, info.fontName);
  if (!renderer->font_) renderer->font_ = DefaultFont(info.codePage, 0);
  if (!renderer->font_) {
    Fail(failure, NoFontReason(info.codePage));
    return nullptr;
  }
  renderer->layout_ = PageLayout::Create();
  renderer->layout_->SetRect(0, 0, kScreenSize, kScreenSize);
  renderer->layout_->SetFont(renderer->font_.get());
  return renderer;
}

bool CPageRenderer::DrawPage(uint32_t page, PageRaster& raster, std::string* failure,
                             DrawnPage* drawn) {
  raster.Clear();
  const BookFileInfo& info = Info();
  if (const std::string missing = MissingPageText(info, page); !missing.empty()) {
    return Fail(failure, missing);
  }
  if (reader_->Seek(info.pageIndex[page]) != kSeekOk) {
    return Fail(failure,
                "page " + std::to_string(page + 1) + " starts outside the compressed text");
  }
  // The page builder laid each page out with the text from its start, as much as its window
  // held: the whole rest of the text, up to kPageWindowSize bytes.
  std::array<uint8_t, kPageWindowSize + 1> window;
  std::array<uint64_t, kPageWindowSize> ends;
  const uint16_t fill = reader_->ReadTracked(window.data(), kPageWindowSize, ends.data());
  window[fill] = 0;
  const uint32_t bytes = layout_->RenderPage(window.data(), fill, raster);
  if (drawn) {
    drawn->bytes = bytes;
    drawn->end = bytes ? reader_->TellAt(ends[bytes - 1]) : info.pageIndex[page];
  }
  return true;
}

}  // namespace tavolin
