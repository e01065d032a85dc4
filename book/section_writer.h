// Writes the CompressedSection of a text file into a book file: the text read twice, counted,
// then encoded, with a reader of the text (the page layout) fed both readings.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The text a section is written of: the descriptor it is read from (pread, from offset 0), or
// -1 with the errno of its opening.
struct SectionText {
  int fd = -1;
  int openError = 0;
};

// Reads the text twice and writes its section to `out` from `sectionOffset` on, the CodeTable
// last. A source that cannot be opened or read, or is too long for any book, is encoded as the
// empty text, so that the section is still well formed.
SectionWriteResult WriteSection(SectionText text, int out, uint64_t sectionOffset,
                                EncodedTextObserver* observer = nullptr);
// The same for the text file at `sourcePath`.
SectionWriteResult WriteSection(const std::string& sourcePath, int out, uint64_t sectionOffset,
                                EncodedTextObserver* observer = nullptr);

}  // namespace tavolin
