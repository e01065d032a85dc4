// The two stream interfaces through which the page builder reads a book's text back: raw
// bytes of a bounded region, and decoded text bytes addressed by PagePosition.
#pragma once

#include <cstdint>

#include "book/book_format.h"

namespace tavolin {

// Results of Seek.
inline constexpr int kSeekOk = 0;
inline constexpr int kSeekUnreadable = 4;  // the byte at the position could not be read
inline constexpr int kSeekOutside = 9;     // outside the region, or not a position

// Bytes of a region of a file; positions count from the region's start.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Absolute file offset of the region's first byte.
  virtual uint32_t Start() const = 0;
  virtual uint32_t Tell() const = 0;
  // 0xFFFFFFFF moves to the end of the region.
  virtual int Seek(uint32_t position) = 0;
  virtual uint16_t Read(uint8_t* buffer, uint16_t count) = 0;
};

// Decoded text; positions are PagePosition values.
class DecodedStream {
 public:
  virtual ~DecodedStream() = default;
  // kNoPosition once the stream is used up.
  virtual PagePosition Tell() = 0;
  virtual int Seek(PagePosition position) = 0;
  virtual uint16_t Read(uint8_t* buffer, uint16_t count) = 0;
  // -1, 0 or 1 as `a` lies before, at or after `b`.
  virtual int Compare(PagePosition a, PagePosition b) const = 0;
};

}  // namespace tavolin
