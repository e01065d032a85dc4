// The page builder of the first design, kept for the tests as the reference that the books of
// CPageCutter are checked against: it completes a book file already written, laying its text out
// page by page from the stream decoded back out of the file. Header only, so that the fuzz
// targets and tavolin-check-pages include it too.
#pragma once

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "book/book_font.h"
#include "book/book_format.h"
#include "book/file_region_stream.h"
#include "book/huffman_reader.h"
#include "book/page_builder.h"
#include "font/page_layout.h"
#include "model/name_charset.h"
#include "model/progress_reporter.h"
#include "platform/binary_file.h"

namespace tavolin::test {
namespace reference {

inline constexpr char kCreatingPages[] = "Creating pages...";

// The working state of a run. The window has room for two windows' worth of text, so that a
// finished page is dropped by moving `head` and the text moves back only when the room behind
// it runs short; `ends` holds, for each byte of the window, the bit position just after it,
// which is where the next page starts when that byte ends a page.
struct PageBuilderState {
  std::array<uint8_t, 2 * kPageWindowSize + 1> window;
  std::array<uint64_t, 2 * kPageWindowSize> ends;
  std::array<uint8_t, 4 * kIndexBlockEntries> index;
};

class PageBuilderRun {
 public:
  PageBuilderRun(const std::string& path, CodePage codePage, ProgressReporter& reporter)
      : path_(path),
        codePage_(codePage),
        reporter_(reporter),
        stateHolder_(std::make_unique<PageBuilderState>()),
        state_(*stateHolder_) {}

  bool Run(const std::string& fontFamily, const std::string& fontName,
           const std::optional<std::string>& forcedFailure, std::string* failure);

 private:
  bool OpenBook();
  bool Paginate(CHuffmanReader& reader, const PageLayout& layout);
  bool FlushIndex(int entries, bool final);
  bool WriteBlock();
  // The book file is a temporary file that goes when the build fails: messages about writing
  // it name its directory (the file system that is full), not its name.
  std::string Directory() const { return BookFileDirectory(path_); }
  bool Fail(std::string reason) {
    if (reason_.empty()) reason_ = std::move(reason);
    return false;
  }

  const std::string& path_;
  CodePage codePage_;
  ProgressReporter& reporter_;
  std::unique_ptr<PageBuilderState> stateHolder_;
  PageBuilderState& state_;

  UniqueFd fd_;
  uint32_t sectionOffset_ = 0;  // T
  uint32_t sectionLength_ = 0;  // C
  uint64_t blockPosition_ = 0;  // T + C
  int64_t fileLength_ = -1;     // as opened; -1 when it cannot be told
  uint64_t writePosition_ = 0;
  std::string bookName_;
  uint16_t status_ = kStatusComplete;
  uint32_t indexEntries_ = 0;  // entries written to the PageIndex so far
  uint16_t pageCount_ = 0;
  std::string reason_;
};

inline bool PageBuilderRun::OpenBook() {
  int error = 0;
  fd_ = OpenFile(path_, O_RDWR, error);
  if (!fd_.IsOpen())
    return Fail("cannot open the book file in " + Directory() + ": " + ErrorText(error));
  const BookHead head = ReadBookHead(fd_.Get());
  if (head.status == BookHead::Status::kNotBook)
    return Fail("the head of the book file " + path_ + " is damaged");
  if (head.status != BookHead::Status::kOk) return Fail("the book file " + path_ + " is cut short");
  sectionOffset_ = head.sectionOffset;
  sectionLength_ = head.sectionLength;
  blockPosition_ = uint64_t{sectionOffset_} + sectionLength_;
  fileLength_ = FileLength(fd_.Get(), error);
  // The field holds the name in the charset it crossed in; the status line shows it in UTF-8.
  bookName_ = BookNameToUtf8(head.bookName, codePage_);
  return true;
}

inline bool PageBuilderRun::WriteBlock() {
  std::string block = BookmarkBlockBytes(codePage_, status_, pageCount_);
  int error = 0;
  if (WriteAt(fd_.Get(), blockPosition_, block.data(), block.size(), error)) return true;
  return Fail("cannot write the book file in " + Directory() + ": " + ErrorText(error));
}

// Writes the buffered index entries behind those already written, unless the book would
// break a limit of the format; `final` when the last entry is the end position, not a page.
inline bool PageBuilderRun::FlushIndex(int entries, bool final) {
  uint32_t total = indexEntries_ + static_cast<uint32_t>(entries);
  uint32_t pages = final ? total - 1 : total;
  uint64_t end = writePosition_ + 4 * static_cast<uint64_t>(entries);
  if (std::string reason = PageIndexLimitReason(pages, end); !reason.empty())
    return Fail(std::move(reason));
  int error = 0;
  if (!WriteAt(fd_.Get(), writePosition_, state_.index.data(), 4 * static_cast<size_t>(entries),
               error))
    return Fail("cannot write the book file in " + Directory() + ": " + ErrorText(error));
  writePosition_ = end;
  indexEntries_ = total;
  pageCount_ = static_cast<uint16_t>(pages);
  return true;
}

inline bool PageBuilderRun::Paginate(CHuffmanReader& reader, const PageLayout& layout) {
  uint8_t* window = state_.window.data();
  uint64_t* ends = state_.ends.data();
  size_t head = 0;    // first byte of the window's text
  uint32_t fill = 0;  // bytes of text in the window
  bool atEnd = false;
  int buffered = 0;  // entries in the index buffer

  PagePosition pageStart = reader.Tell();
  PagePosition fillPosition = pageStart;  // the reader stays there between fillings
  PutLe32(state_.index.data(), pageStart);
  buffered = 1;

  for (;;) {
    if (!atEnd) {
      if (fillPosition == kNoPosition) {
        atEnd = true;
      } else {
        if (head > kPageWindowSize) {
          std::memmove(window, window + head, fill);
          std::memmove(ends, ends + head, fill * sizeof *ends);
          head = 0;
        }
        uint16_t got =
            reader.ReadTracked(window + head + fill, static_cast<uint16_t>(kPageWindowSize - fill),
                               ends + head + fill);
        fill += got;
        fillPosition = reader.Tell();
        if (got == 0) atEnd = true;
      }
    }
    window[head + fill] = 0;
    uint32_t v = layout.LayOutPage(window + head, fill) & 0xFFFF;
    v = std::min(v, fill);  // never more than it was given

    if (buffered == kIndexBlockEntries || v == 0) {
      if (!FlushIndex(buffered, v == 0)) return false;
      if (v == 0) return true;
      buffered = 0;
    }
    // The page ends after its v-th byte; the reader has decoded that far already.
    uint64_t pageEnd = ends[head + v - 1];
    pageStart = reader.TellAt(pageEnd);
    PutLe32(state_.index.data() + 4 * buffered++, pageStart);
    head += v;
    fill -= v;
    reporter_.SetPosition(static_cast<int32_t>(reader.SourceTellAt(pageEnd)));
  }
}

inline bool PageBuilderRun::Run(const std::string& fontFamily, const std::string& fontName,
                                const std::optional<std::string>& forcedFailure,
                                std::string* failure) {
  // A forced reason comes first: a head that a full disk cut short must say the disk's errno,
  // not that the (temporary, soon deleted) book file is cut short.
  if (forcedFailure) Fail(*forcedFailure);
  bool ok = OpenBook();
  // The failed block goes to T + C even when the file is cut short before it, but a length
  // field that points past what any book file can be (a damaged head) must not stretch the
  // file to gigabytes of hole for it.
  bool haveBlock =
      ok && (blockPosition_ <= static_cast<uint64_t>(std::max<int64_t>(fileLength_, 0)) ||
             blockPosition_ + kBookmarkBlockSize < kBookFileSizeLimit);
  if (forcedFailure) ok = false;
  // The text alone must leave room for the block and one index entry below 16 MiB.
  if (ok && blockPosition_ + kBookmarkBlockSize + 4 >= kBookFileSizeLimit)
    ok = Fail(BookTooLargeReason(blockPosition_ + kBookmarkBlockSize + 4));

  std::unique_ptr<CFileRegionStream> region;
  std::unique_ptr<CHuffmanReader> reader;
  if (ok) {
    region = CFileRegionStream::Create(fd_.Get(), sectionOffset_, sectionLength_);
    if (region) reader = CHuffmanReader::Create(*region);
    if (!reader) ok = Fail("the compressed text of the book file " + path_ + " is damaged");
  }

  BookFont bookFont;  // closed after the layout is gone; a cached default stays open
  const GlyphFont* font = nullptr;
  if (ok) {
    bookFont = OpenBookFont(fontFamily, fontName, codePage_);
    font = bookFont.font;
    if (!font) ok = Fail(NoFontReason(codePage_));
  }

  std::unique_ptr<PageLayout> layout;
  if (ok) {
    layout = PageLayout::Create();
    if (!layout) ok = Fail("cannot create the page layout");
  }

  if (ok) {
    layout->SetRect(0, 0, kScreenSize, kScreenSize);
    layout->SetFont(font);
    reporter_.BeginTask(100, bookName_ + ": " + kCreatingPages);
    reporter_.SetRange(static_cast<int32_t>(sectionLength_));
    writePosition_ = blockPosition_ + kBookmarkBlockSize;
    ok = WriteBlock();
  }
  if (ok) ok = Paginate(*reader, *layout);
  if (ok) ok = WriteBlock();
  if (!ok && haveBlock) {
    status_ = kStatusFailed;
    WriteBlock();
  }

  fd_.Reset();
  layout.reset();
  reader.reset();
  region.reset();
  bookFont = {};
  reporter_.Finish();
  if (!ok && failure) *failure = reason_;
  return ok;
}

}  // namespace reference

// Completes the book file at `builtPath`, which WriteBookHead wrote up to the end of its
// CompressedSection. True when the BookmarkBlock and the PageIndex were written completely
// (status 0); otherwise the block carries status 0xFFFF and `failure`, when given, says why.
inline bool BuildPages(const std::string& builtPath, CodePage codePage,
                       const std::string& fontFamily, const std::string& fontName,
                       ProgressReporter& reporter, std::string* failure = nullptr) {
  reference::PageBuilderRun run(builtPath, codePage, reporter);
  return run.Run(fontFamily, fontName, std::nullopt, failure);
}

}  // namespace tavolin::test
