#include "book/file_region_stream.h"

#include "platform/binary_file.h"

namespace tavolin {

std::unique_ptr<CFileRegionStream> CFileRegionStream::Create(int fd, uint32_t start,
                                                             uint32_t length) {
  // Summed in 64 bits, since 0xFFFFFFF0 + 0x20 would wrap to 0x10; later 32-bit sums of start_ and
  // length_ rely on this.
  if (uint64_t{start} + length > 0xFFFFFFFF) return nullptr;
  int error = 0;
  int64_t fileLength = FileLength(fd, error);
  if (fileLength < 0 || static_cast<uint64_t>(fileLength) < uint64_t{start} + length)
    return nullptr;
  return std::unique_ptr<CFileRegionStream>(new CFileRegionStream(fd, start, length));
}

int CFileRegionStream::Seek(uint32_t position) {
  if (position == 0xFFFFFFFF) {
    current_ = start_ + length_;
    return kSeekOk;
  }
  // Position length_ itself is refused; the end is reached through 0xFFFFFFFF or by reading.
  if (position >= length_) return kSeekOutside;
  current_ = start_ + position;
  return kSeekOk;
}

uint16_t CFileRegionStream::Read(uint8_t* buffer, uint16_t count) {
  if (current_ < start_ || current_ - start_ >= length_) return 0;
  uint32_t left = start_ + length_ - current_;
  uint16_t n = count > left ? static_cast<uint16_t>(left) : count;
  int error = 0;
  int64_t got = ReadAt(fd_, current_, buffer, n, error);
  if (got <= 0) return 0;
  // Advances by the bytes obtained, so a short read resumes correctly.
  current_ += static_cast<uint32_t>(got);
  return static_cast<uint16_t>(got);
}

}  // namespace tavolin
