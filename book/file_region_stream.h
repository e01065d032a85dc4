// A region of an open file (the CompressedSection of a book file) as a ByteStream.
#pragma once

#include <cstdint>
#include <memory>

#include "book/streams.h"

namespace tavolin {

class CFileRegionStream : public ByteStream {
 public:
  // The region [start, start + length) of the open file `fd` (not owned). Nothing when the
  // file is shorter than start + length.
  static std::unique_ptr<CFileRegionStream> Create(int fd, uint32_t start, uint32_t length);

  uint32_t Start() const override { return start_; }
  uint32_t Tell() const override { return current_ - start_; }
  int Seek(uint32_t position) override;
  // Reads straight from the file; callers that read little at a time buffer themselves.
  uint16_t Read(uint8_t* buffer, uint16_t count) override;

  uint32_t Length() const { return length_; }

 private:
  CFileRegionStream(int fd, uint32_t start, uint32_t length)
      : fd_(fd), start_(start), current_(start), length_(length) {}

  int fd_;
  uint32_t start_;
  uint32_t current_;
  uint32_t length_;
};

}  // namespace tavolin
