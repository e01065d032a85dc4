#include "book/page_cutter.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "book/book_format.h"
#include "book/page_builder.h"
#include "platform/binary_file.h"

namespace tavolin {
namespace {

constexpr char kCreatingPages[] = "Creating pages...";

// The bits of the codes of `size` text bytes, in four sums that do not wait for one another.
uint64_t CodeBits(const std::array<uint8_t, 256>& lengths, const uint8_t* text, size_t size) {
  uint64_t sums[4] = {};
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    sums[0] += lengths[text[i]];
    sums[1] += lengths[text[i + 1]];
    sums[2] += lengths[text[i + 2]];
    sums[3] += lengths[text[i + 3]];
  }
  for (; i < size; ++i) sums[0] += lengths[text[i]];
  return sums[0] + sums[1] + sums[2] + sums[3];
}

}  // namespace

CPageCutter::CPageCutter(CodePage codePage, std::string fontFamily, std::string fontName,
                         std::string bookName, ProgressReporter& reporter)
    : codePage_(codePage),
      fontFamily_(std::move(fontFamily)),
      fontName_(std::move(fontName)),
      bookName_(std::move(bookName)),
      reporter_(reporter) {}

CPageCutter::~CPageCutter() {
  StopThread();
}

void CPageCutter::UsePages(std::vector<uint32_t> lengths) {
  // Pages past the most an index can hold fail the book, as when they are laid out here.
  if (lengths.size() > kMaxPageCount + 1u) lengths.resize(kMaxPageCount + 1u);
  knownPages_ = std::move(lengths);
}

void CPageCutter::Start(uint64_t textLength) {
  started_ = true;
  bookFont_ = OpenBookFont(fontFamily_, fontName_, codePage_);
  if (bookFont_.font) layout_ = PageLayout::Create();
  if (layout_) {
    layout_->SetRect(0, 0, kScreenSize, kScreenSize);
    layout_->SetFont(bookFont_.font);
    laying_ = !knownPages_;
    if (knownPages_) pageLengths_ = std::move(*knownPages_);
  }
  pagesDone_ = !laying_;
  window_.assign(1, 0);
  head_ = 0;
  if (laying_ && textLength >= kLayoutThreadText) {
    try {
      threaded_ = true;
      thread_ = std::thread([this] { LayOutQueue(); });
    } catch (const std::system_error&) {
      threaded_ = false;  // no thread to be had: the pages are laid out here as the text comes
    }
  }
}

void CPageCutter::Text(const uint8_t* text, size_t size) {
  if (!threaded_) {
    LayOutText(text, size);
    return;
  }
  std::vector<uint8_t> piece;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return queuedBytes_ + size <= kQueuedText || queue_.empty(); });
    if (!spare_.empty()) {
      piece = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  piece.assign(text, text + size);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queuedBytes_ += size;
    queue_.push_back(std::move(piece));
  }
  changed_.notify_all();
}

void CPageCutter::LayOutQueue() {
  for (;;) {
    std::vector<uint8_t> piece;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return !queue_.empty() || textEnded_; });
      if (queue_.empty()) break;
      piece = std::move(queue_.front());
      queue_.pop_front();
      queuedBytes_ -= piece.size();
    }
    changed_.notify_all();
    LayOutText(piece.data(), piece.size());
    const std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(piece));
  }
  LayOutRest();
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
    if (!CutPage(kPageWindowSize)) break;
  }
  Publish();
}

void CPageCutter::LayOutRest() {
  // The last pages: what is left of the text, a window at a time, up to the page that holds
  // nothing (the text's end, or a character that fits no page).
  while (laying_) {
    const size_t left = window_.size() - 1 - head_;
    CutPage(static_cast<uint32_t>(std::min<size_t>(left, kPageWindowSize)));
  }
  Publish();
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
  if (v == 0) {
    laying_ = false;
    return false;
  }
  found_.push_back(v);
  head_ += v;
  // Pages past the most an index can hold fail the book whatever follows them.
  if (++pagesFound_ > kMaxPageCount) {
    laying_ = false;
    return false;
  }
  return true;
}

void CPageCutter::Publish() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    pageLengths_.insert(pageLengths_.end(), found_.begin(), found_.end());
    if (!laying_) pagesDone_ = true;
  }
  found_.clear();
  changed_.notify_all();
}

void CPageCutter::EndText() {
  if (!threaded_) {
    if (started_) LayOutRest();
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    textEnded_ = true;
  }
  changed_.notify_all();
}

void CPageCutter::StopThread() {
  if (!threaded_) return;
  EndText();
  thread_.join();
  threaded_ = false;
}

void CPageCutter::Begin(const CHuffmanEncoder& codes, uint32_t sectionOffset,
                        uint32_t sectionLength) {
  begun_ = true;
  EndText();
  sectionOffset_ = sectionOffset;
  sectionLength_ = sectionLength;
  lengths_ = codes.CodeLengths();
  // The checks of a book file read back, in their order: its size, the font, the layout.
  const uint64_t blockPosition = uint64_t{sectionOffset} + sectionLength;
  if (blockPosition + kBookmarkBlockSize + 4 >= kBookFileSizeLimit) {
    Fail(BookTooLargeReason(blockPosition + kBookmarkBlockSize + 4));
    return;
  }
  if (!bookFont_.font) {
    Fail(NoFontReason(codePage_));
    return;
  }
  if (!layout_) {
    Fail("cannot create the page layout");
    return;
  }
  reporter_.BeginTask(100, bookName_ + ": " + kCreatingPages);
  reporter_.SetRange(static_cast<int32_t>(sectionLength_));
  pageBit_ = uint64_t{kCodeTableSize} * 8;
  index_.resize(4);
  PutLe32(index_.data(), PositionAt(pageBit_));
  buffered_ = 1;
  indexing_ = true;
  pageEndKnown_ = NextPageEnd();
}

bool CPageCutter::NextPageEnd() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return pageLengths_.size() > pagesTaken_ || pagesDone_; });
  if (pageLengths_.size() == pagesTaken_) return false;
  pageEnd_ += pageLengths_[pagesTaken_++];
  return true;
}

void CPageCutter::Encoded(const uint8_t* text, size_t size) {
  size_t at = 0;
  while (indexing_ && pageEndKnown_ && at < size) {
    const auto take = static_cast<size_t>(std::min<uint64_t>(size - at, pageEnd_ - encodedBytes_));
    pageBit_ += CodeBits(lengths_, text + at, take);
    at += take;
    encodedBytes_ += take;
    if (encodedBytes_ == pageEnd_) {
      EndPage();
      pageEndKnown_ = indexing_ && NextPageEnd();
    }
  }
  encodedBytes_ += size - at;
}

PagePosition CPageCutter::PositionAt(uint64_t bit) const {
  // The stream is used up where no byte of the section is left.
  if ((bit >> 3) >= sectionLength_) return kNoPosition;
  return MakePagePosition(8 - static_cast<uint32_t>(bit & 7),
                          sectionOffset_ + static_cast<uint32_t>(bit >> 3));
}

// The page that ends at pageEnd_ gets its entry: the position where the next one starts.
void CPageCutter::EndPage() {
  if (buffered_ == kIndexBlockEntries) {
    if (!FlushIndex(false)) {
      indexing_ = false;
      return;
    }
    buffered_ = 0;
  }
  index_.resize(index_.size() + 4);
  PutLe32(index_.data() + index_.size() - 4, PositionAt(pageBit_));
  ++buffered_;
  reporter_.SetPosition(
      static_cast<int32_t>(std::min<uint64_t>((pageBit_ >> 3) + 1, sectionLength_)));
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
  StopThread();
  // Every page ended within the text, so the last entry is where the text ends or where the
  // first page that holds nothing starts.
  if (indexing_) FlushIndex(true);
  WriteFile(builtPath);
  layout_.reset();
  bookFont_ = {};
  reporter_.Finish();
  if (reason_.empty()) return true;
  if (failure) *failure = reason_;
  return false;
}

}  // namespace tavolin
