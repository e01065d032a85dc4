#include "book/page_cutter.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <system_error>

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
  if (codes.TextLength() >= kLayoutThreadText) {
    try {
      threaded_ = true;
      thread_ = std::thread([this] { LayOutQueue(); });
    } catch (const std::system_error&) {
      threaded_ = false;
      // No thread to be had: the pages are laid out on this one as the text comes.
    }
  }
}

PagePosition CPageCutter::PositionAt(uint64_t bit) const {
  // The stream is used up where no byte of the section is left.
  if ((bit >> 3) >= sectionLength_) return kNoPosition;
  return MakePagePosition(8 - static_cast<uint32_t>(bit & 7),
                          sectionOffset_ + static_cast<uint32_t>(bit >> 3));
}

CPageCutter::~CPageCutter() {
  StopThread();
}

void CPageCutter::StopThread() {
  if (!threaded_) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
  threaded_ = false;
}

void CPageCutter::Progress(int32_t position) {
  if (!threaded_) {
    reporter_.SetPosition(position);
    return;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  progress_.push_back(position);
}

void CPageCutter::ReportProgress() {
  std::vector<int32_t> positions;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    positions.swap(progress_);
  }
  for (int32_t position : positions) reporter_.SetPosition(position);
}

void CPageCutter::Text(const uint8_t* text, size_t size) {
  if (!threaded_) {
    LayOutText(text, size);
    return;
  }
  // A few pieces wait for the layout at most, so that the text in memory stays bounded.
  constexpr size_t kQueued = 4;
  std::vector<uint8_t> piece;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < kQueued; });
    if (!spare_.empty()) {
      piece = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  piece.assign(text, text + size);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(piece));
  }
  changed_.notify_all();
  ReportProgress();
}

void CPageCutter::LayOutQueue() {
  for (;;) {
    std::vector<uint8_t> piece;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return !queue_.empty() || ending_; });
      if (queue_.empty()) return;
      piece = std::move(queue_.front());
      queue_.pop_front();
    }
    changed_.notify_all();
    LayOutText(piece.data(), piece.size());
    const std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(piece));
  }
}

void CPageCutter::LayOutText(const uint8_t* text, size_t size) {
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
  // The bits of the page's codes, in four sums that do not wait for one another.
  uint32_t sums[4] = {};
  uint32_t i = 0;
  for (; i + 4 <= v; i += 4) {
    sums[0] += lengths_[page[i]];
    sums[1] += lengths_[page[i + 1]];
    sums[2] += lengths_[page[i + 2]];
    sums[3] += lengths_[page[i + 3]];
  }
  for (; i < v; ++i) sums[0] += lengths_[page[i]];
  pageBit_ += uint64_t{sums[0]} + sums[1] + sums[2] + sums[3];
  index_.resize(index_.size() + 4);
  PutLe32(index_.data() + index_.size() - 4, PositionAt(pageBit_));
  ++buffered_;
  head_ += v;
  Progress(static_cast<int32_t>(std::min<uint64_t>((pageBit_ >> 3) + 1, sectionLength_)));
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
  StopThread();  // after the pieces it was given
  ReportProgress();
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
