// Lays the pages of a book out from its text while the text is encoded, and completes the book
// file with its BookmarkBlock and PageIndex: the index holds bit positions of the stream, and
// those follow from the code lengths of the bytes before each page, so the text is never
// decoded back.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "book/book_font.h"
#include "book/section_writer.h"
#include "font/code_page.h"
#include "font/page_layout.h"
#include "model/progress_reporter.h"

namespace tavolin {

// A text of kLayoutThreadText bytes or more is laid out on a thread of its own while the
// caller's thread encodes it; the reporter is only ever called on the caller's thread.
class CPageCutter : public EncodedTextObserver {
 public:
  static constexpr uint32_t kLayoutThreadText = 1 << 20;

  // `bookName` is the name as the status line shows it ("NAME: Creating pages...").
  CPageCutter(CodePage codePage, std::string fontFamily, std::string fontName, std::string bookName,
              ProgressReporter& reporter);
  ~CPageCutter() override;
  CPageCutter(const CPageCutter&) = delete;
  CPageCutter& operator=(const CPageCutter&) = delete;

  void Begin(const CHuffmanEncoder& codes, uint32_t sectionOffset, uint32_t sectionLength) override;
  void Text(const uint8_t* text, size_t size) override;

  // After WriteBookHead wrote the book file at `builtPath` with this cutter as its observer:
  // lays out the last pages and writes the BookmarkBlock and the PageIndex, as BuildPages
  // would from the file. True when the index was completed (status 0); otherwise the block
  // carries status 0xFFFF and `failure`, when given, says why.
  bool Finish(const std::string& builtPath, std::string* failure = nullptr);

 private:
  // Lays out the pages of the window with `size` more bytes of text.
  void LayOutText(const uint8_t* text, size_t size);
  // Lays out the page at the window's head from `length` bytes; false once no more pages come.
  bool CutPage(uint32_t length);
  // The layout thread: the pieces of the queue, in order, until the caller ends it.
  void LayOutQueue();
  void StopThread();
  // How far the pages go, for the reporter: at once on the caller's thread, else kept for it.
  void Progress(int32_t position);
  void ReportProgress();
  bool FlushIndex(bool final);
  PagePosition PositionAt(uint64_t bit) const;
  bool Fail(std::string reason) {
    if (reason_.empty()) reason_ = std::move(reason);
    return false;
  }
  bool WriteFile(const std::string& builtPath);

  const CodePage codePage_;
  const std::string fontFamily_, fontName_, bookName_;
  ProgressReporter& reporter_;

  BookFont bookFont_;
  std::unique_ptr<PageLayout> layout_;
  std::array<uint8_t, 256> lengths_{};  // the code length of each byte value
  uint32_t sectionOffset_ = 0;          // T
  uint32_t sectionLength_ = 0;          // C
  bool laying_ = false;                 // Begin went well and the last page is still to come
  bool begun_ = false;

  // The text not yet on a page: window_[head_, window_.size() - 1); the last byte is a zero
  // that the layout may read behind the text it is given.
  std::vector<uint8_t> window_;
  size_t head_ = 0;
  uint64_t pageBit_ = 0;  // the stream bit where the window's head lies

  // The hand-over to the layout thread: pieces of text to lay out, buffers to fill again, and
  // the progress the thread found.
  std::thread thread_;
  bool threaded_ = false;  // while the thread runs; written only by the caller's thread
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> queue_;
  std::vector<std::vector<uint8_t>> spare_;
  std::vector<int32_t> progress_;
  bool ending_ = false;

  std::vector<uint8_t> index_;  // the PageIndex entries so far
  uint32_t buffered_ = 0;       // entries since the last flush
  uint32_t flushed_ = 0;        // entries that passed the format's limits
  uint16_t pageCount_ = 0;
  std::string reason_;
};

}  // namespace tavolin
