#include "book/page_cutter.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "book/binary_file.h"
#include "book/book_format.h"
#include "book/page_builder.h"

namespace tavolin {
namespace {

constexpr char kCreatingPages[] = "Creating pages...";

}  // namespace

CPageCutter::CPageCutter(CodePage codePage, std::string fontFamily, std::string fontName,
                         std::string bookName, ProgressReporter& reporter)
    : codePage_(codePage),
      fontFamily_(std::move(fontFamily)),
      fontName_(std::move(fontName)),
      bookName_(std::move(bookName)),
      reporter_(reporter) {}

void CPageCutter::Begin(const CHuffmanEncoder& codes, uint32_t sectionOffset,
                        uint32_t sectionLength) {
  begun_ = true;
  sectionOffset_ = sectionOffset;
  sectionLength_ = sectionLength;
  lengths_ = codes.CodeLengths();
  // The checks of a book file read back, in their order: its size, the font, the layout.
  const uint64_t blockPosition = uint64_t{sectionOffset} + sectionLength;
  if (blockPosition + kBookmarkBlockSize + 4 >= kBookFileSizeLimit) {
    Fail(BookTooLargeReason(blockPosition + kBookmarkBlockSize + 4));
    return;
  }
  bookFont_ = OpenBookFont(fontFamily_, fontName_, codePage_);
  if (!bookFont_.font) {
    Fail(NoFontReason(codePage_));
    return;
  }
  layout_ = PageLayout::Create();
  if (!layout_) {
    Fail("cannot create the page layout");
    return;
  }
  layout_->SetRect(0, 0, kScreenSize, kScreenSize);
  layout_->SetFont(bookFont_.font);
  reporter_.BeginTask(100, bookName_ + ": " + kCreatingPages);
  reporter_.SetRange(static_cast<int32_t>(sectionLength_));

  pageBit_ = uint64_t{kCodeTableSize} * 8;
  window_.assign(1, 0);
  head_ = 0;
  index_.resize(4);
  PutLe32(index_.data(), PositionAt(pageBit_));
  buffered_ = 1;
  laying_ = true;
}

PagePosition CPageCutter::PositionAt(uint64_t bit) const {
  // The stream is used up where no byte of the section is left.
  if ((bit >> 3) >= sectionLength_) return kNoPosition;
  return MakePagePosition(8 - static_cast<uint32_t>(bit & 7),
                          sectionOffset_ + static_cast<uint32_t>(bit >> 3));
}

void CPageCutter::Text(const uint8_t* text, size_t size) {
  if (!laying_) return;
  // What is left of the window (less than a page's worth) moves to the front, the new text
  // goes behind it, and the pages are laid out while a whole window of text is at hand.
  const size_t left = window_.size() - 1 - head_;
  std::memmove(window_.data(), window_.data() + head_, left);
  window_.resize(left + size + 1);
  std::memcpy(window_.data() + left, text, size);
  window_.back() = 0;
  head_ = 0;
  while (window_.size() - 1 - head_ >= kPageWindowSize) {
    if (!CutPage(kPageWindowSize)) return;
  }
}

bool CPageCutter::CutPage(uint32_t length) {
  uint8_t* page = window_.data() + head_;
  // The layout may read one byte behind what it is given; that byte is a zero, as in a window
  // that ends there.
  const uint8_t behind = page[length];
  page[length] = 0;
  uint32_t v = layout_->LayOutPage(page, length) & 0xFFFF;
  page[length] = behind;
  v = std::min(v, length);  // never more than it was given

  if (buffered_ == kIndexBlockEntries || v == 0) {
    if (!FlushIndex(v == 0) || v == 0) {
      laying_ = false;
      return false;
    }
    buffered_ = 0;
  }
  uint64_t bits = 0;
  for (uint32_t i = 0; i < v; ++i) bits += lengths_[page[i]];
  pageBit_ += bits;
  index_.resize(index_.size() + 4);
  PutLe32(index_.data() + index_.size() - 4, PositionAt(pageBit_));
  ++buffered_;
  head_ += v;
  reporter_.SetPosition(
      static_cast<int32_t>(std::min<uint64_t>((pageBit_ >> 3) + 1, sectionLength_)));
  return true;
}

// The entries since the last flush pass the format's limits, or the book fails; `final` when
// the last entry is the end position, not a page.
bool CPageCutter::FlushIndex(bool final) {
  const uint32_t total = flushed_ + buffered_;
  const uint32_t pages = final ? total - 1 : total;
  const uint64_t end =
      uint64_t{sectionOffset_} + sectionLength_ + kBookmarkBlockSize + 4ull * total;
  if (std::string reason = PageIndexLimitReason(pages, end); !reason.empty())
    return Fail(std::move(reason));
  flushed_ = total;
  pageCount_ = static_cast<uint16_t>(pages);
  return true;
}

bool CPageCutter::WriteFile(const std::string& builtPath) {
  const std::string cannotWrite = "cannot write the book file in " + BookFileDirectory(builtPath);
  int error = 0;
  UniqueFd fd = OpenFile(builtPath, O_RDWR, error);
  if (!fd.IsOpen())
    return Fail("cannot open the book file in " + BookFileDirectory(builtPath) + ": " +
                ErrorText(error));
  // The entries that passed the limits, then the block: failed, with the pages of those
  // entries, when the book did not get its whole index.
  const uint64_t blockPosition = uint64_t{sectionOffset_} + sectionLength_;
  if (flushed_ > 0 && !WriteAt(fd.Get(), blockPosition + kBookmarkBlockSize, index_.data(),
                               4 * static_cast<size_t>(flushed_), error))
    Fail(cannotWrite + ": " + ErrorText(error));
  const std::string block =
      BookmarkBlockBytes(codePage_, reason_.empty() ? kStatusComplete : kStatusFailed, pageCount_);
  if (!WriteAt(fd.Get(), blockPosition, block.data(), block.size(), error))
    return Fail(cannotWrite + ": " + ErrorText(error));
  return reason_.empty();
}

bool CPageCutter::Finish(const std::string& builtPath, std::string* failure) {
  if (!begun_) Fail("the text of the book was not laid out");
  // The last pages: what is left of the text, a window at a time, up to the page that holds
  // nothing (the text's end, or a character that fits no page).
  while (laying_) {
    const size_t left = window_.size() - 1 - head_;
    CutPage(static_cast<uint32_t>(std::min<size_t>(left, kPageWindowSize)));
  }
  WriteFile(builtPath);
  layout_.reset();
  bookFont_ = {};
  reporter_.Finish();
  if (reason_.empty()) return true;
  if (failure) *failure = reason_;
  return false;
}

}  // namespace tavolin
