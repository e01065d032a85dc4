// Writes the CompressedSection of a text file into a book file: the text read twice, counted,
// then encoded, with a reader of the text (the page layout) fed both readings. A text that the
// build made itself (the conversion chain's) is counted as it is made, and read back once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "book/huffman_encoder.h"
#include "platform/failure.h"

namespace tavolin {

// Sees the text of a book while its section is written: both readings of it.
class EncodedTextObserver {
 public:
  virtual ~EncodedTextObserver() = default;
  // Before the first reading of a text that opened: its length as its file tells it.
  virtual void Start(uint64_t textLength) = 0;
  // The first reading (the counting), piece after piece, in order.
  virtual void Text(const uint8_t* text, size_t size) = 0;
  // Once the text was counted: the codes, and where the section lies in the book file and how
  // long it will be. Not called for a text that could not be counted.
  virtual void Begin(const CHuffmanEncoder& codes, uint32_t sectionOffset,
                     uint32_t sectionLength) = 0;
  // The second reading, as it is encoded, piece after piece, in order.
  virtual void Encoded(const uint8_t* text, size_t size) = 0;
};

enum class SectionWriteStatus {
  kOk,
  kSourceUnreadable,  // the section written is that of an empty text
  kSourceChanged,     // the second reading did not give the bytes of the first
  kSourceTooLarge,    // longer than kMaxTextLength; encoded as the empty text
  kOutputFailed,      // the book file could not be written
};

struct SectionWriteResult : StatusResult<SectionWriteStatus> {
  using Status = SectionWriteStatus;
  uint64_t sourceBytes = 0;    // the length of the source as far as it was read
  uint32_t sectionLength = 0;  // the bytes written from `sectionOffset` on
};

// A text that its maker holds (in memory, or in a file of its own), read back in pieces.
class HeldText {
 public:
  virtual ~HeldText() = default;
  virtual uint64_t Size() const = 0;
  // Up to `most` bytes from `offset` (< Size()): a view of the holder's own memory, or the bytes
  // read into `buffer`, which has room for `most`. Empty with `error` set when a read fails.
  virtual std::span<const uint8_t> Piece(uint64_t offset, size_t most, uint8_t* buffer,
                                         int& error) const = 0;
};

// The first reading of a text done while the text is made: its byte values counted for the
// codes and, with an observer, shown to its Start (the length expected) and Text, piece by
// piece, so that WriteSection reads the text once only, to encode it.
class CountedText {
 public:
  explicit CountedText(EncodedTextObserver* observer = nullptr, uint64_t expectedLength = 0);
  // The next bytes of the text.
  void Take(const uint8_t* text, size_t size);
  uint64_t Length() const { return length_; }
  // The observer that saw this reading; none when no observer did.
  EncodedTextObserver* Observer() const { return observer_; }
  const CHuffmanEncoder& Counts() const { return counts_; }

 private:
  EncodedTextObserver* observer_;
  CHuffmanEncoder counts_;
  uint64_t length_ = 0;  // may pass kMaxTextLength, where counting stops
};

// The text a section is written of: the descriptor it is read from (pread, from offset 0), or
// -1 with the errno of its opening; or a held text, with its first reading when it was done.
// The observer given to WriteSection is then the one that saw that reading, or it sees it now.
struct SectionText {
  int fd = -1;
  int openError = 0;
  const HeldText* held = nullptr;
  const CountedText* counted = nullptr;  // only with `held`
  // How many threads may encode it: 2 where a processor is free for a second one (a long text
  // then goes in two parts, each on its own thread); the section is the same.
  int encoders = 1;
};

// Reads the text twice and writes its section to `out` from `sectionOffset` on, the CodeTable
// last. A source that cannot be opened or read, or is too long for any book, is encoded as the
// empty text, so that the section is still well formed.
SectionWriteResult WriteSection(const SectionText& text, int out, uint64_t sectionOffset,
                                EncodedTextObserver* observer = nullptr);
// The same for the text file at `sourcePath`.
SectionWriteResult WriteSection(const std::string& sourcePath, int out, uint64_t sectionOffset,
                                EncodedTextObserver* observer = nullptr);

}  // namespace tavolin
