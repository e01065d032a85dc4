// Lays the pages of a book out from its text while the text is counted, and completes the book
// file with its BookmarkBlock and PageIndex: the index holds bit positions of the stream, and
// those follow from the code lengths of the bytes before each page, summed while the text is
// encoded, so the text is never decoded back.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "book/book_font.h"
#include "book/section_writer.h"
#include "font/code_page.h"
#include "font/page_layout.h"
#include "model/progress_reporter.h"

namespace tavolin {

// A text of kLayoutThreadText bytes or more is laid out on a thread of its own, from the first
// reading on, while the caller's thread counts and encodes it; the reporter is only ever called
// on the caller's thread.
class CPageCutter : public EncodedTextObserver {
 public:
  static constexpr uint64_t kLayoutThreadText = 1 << 20;
  // The most text that waits for the layout thread; the first reading waits beyond it.
  static constexpr size_t kQueuedText = 8 << 20;

  // `bookName` is the name as the status line shows it ("NAME: Creating pages...").
  CPageCutter(CodePage codePage, std::string fontFamily, std::string fontName, std::string bookName,
              ProgressReporter& reporter);
  ~CPageCutter() override;
  CPageCutter(const CPageCutter&) = delete;
  CPageCutter& operator=(const CPageCutter&) = delete;

  // The page lengths of the text, found by laying it out already (the typesetter does, with
  // the same layout): the cutter takes them in place of laying the text out again. Called
  // before the text is read.
  void UsePages(std::vector<uint32_t> lengths);

  void Start(uint64_t textLength) override;
  void Text(const uint8_t* text, size_t size) override;
  void Begin(const CHuffmanEncoder& codes, uint32_t sectionOffset, uint32_t sectionLength) override;
  void Encoded(const uint8_t* text, size_t size) override;

  // After WriteBookHead wrote the book file at `builtPath` with this cutter as its observer:
  // writes the BookmarkBlock and the PageIndex. True when
  // the index was completed (status 0); otherwise the block carries status 0xFFFF and
  // `failure`, when given, says why.
  bool Finish(const std::string& builtPath, std::string* failure = nullptr);

 private:
  // The layout's side: pages of the text as it is read, each page's length in bytes.
  void LayOutText(const uint8_t* text, size_t size);
  bool CutPage(uint32_t length);  // false once no more pages come
  void LayOutRest();              // the last pages, once the whole text was read
  void LayOutQueue();             // the layout thread
  void Publish();                 // hands the pages found over to the caller's thread
  void EndText();                 // the first reading is over
  void StopThread();

  // The index's side, on the caller's thread: the bit positions of the page ends.
  bool NextPageEnd();  // waits for the layout; false when no page ends further on
  void EndPage();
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

  // The layout's state, the layout thread's while it runs.
  BookFont bookFont_;
  std::unique_ptr<PageLayout> layout_;
  bool laying_ = false;  // the font is there and the last page is still to come
  std::optional<std::vector<uint32_t>> knownPages_;
  // The text not yet on a page: window_[head_, window_.size() - 1); the last byte is a zero
  // that the layout may read behind the text it is given.
  std::vector<uint8_t> window_;
  size_t head_ = 0;
  uint32_t pagesFound_ = 0;

  // Shared with the layout thread: the text it is to lay out and the page lengths it found.
  std::thread thread_;
  bool threaded_ = false;  // while the thread runs; written only by the caller's thread
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> queue_;
  std::vector<std::vector<uint8_t>> spare_;  // buffers to fill again
  size_t queuedBytes_ = 0;
  bool textEnded_ = false;
  std::vector<uint32_t> pageLengths_;
  bool pagesDone_ = false;       // pageLengths_ holds every page
  std::vector<uint32_t> found_;  // the layout's pages not yet handed over

  // The index's state.
  bool started_ = false, begun_ = false, indexing_ = false;
  std::array<uint8_t, 256> lengths_{};  // the code length of each byte value
  uint32_t sectionOffset_ = 0;          // T
  uint32_t sectionLength_ = 0;          // C
  size_t pagesTaken_ = 0;               // page lengths turned into index entries
  uint64_t encodedBytes_ = 0;           // text bytes of the second reading so far
  uint64_t pageEnd_ = 0;                // the text offset where the current page ends
  bool pageEndKnown_ = false;
  uint64_t pageBit_ = 0;        // the stream bit at encodedBytes_
  std::vector<uint8_t> index_;  // the PageIndex entries so far
  uint32_t buffered_ = 0;       // entries since the last flush
  uint32_t flushed_ = 0;        // entries that passed the format's limits
  uint16_t pageCount_ = 0;
  std::string reason_;
};

}  // namespace tavolin
