// File access for every part of the tree: an owned file descriptor, reads and writes that are
// tried again when a signal interrupts them, opening a file that must be a regular file without
// ever blocking, and buffered sequential reading and writing. Errors are results (errno values),
// never exceptions.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavolin {

// Closes its descriptor when it goes away.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release();
  // Closes the descriptor; returns 0 or the errno of a failed close.
  int Reset();

 private:
  int fd_ = -1;
};

// The error of OpenRegularFile for a file that exists but is neither a regular file nor a
// directory. Negative, so that it is no errno value.
inline constexpr int kNotRegularFile = -1;

// open(2) with O_CLOEXEC, tried again when a signal interrupts it; on failure the result is
// not open and `error` holds errno.
UniqueFd OpenFile(const std::string& path, int flags, int& error, unsigned mode = 0666);
// The same with openat(2): `name` in the folder `folder` (a descriptor, or AT_FDCWD).
UniqueFd OpenFileAt(int folder, const std::string& name, int flags, int& error,
                    unsigned mode = 0666);
// Opens `path` read-only with O_NONBLOCK and O_NOCTTY, so that a fifo with no writer or a
// device never blocks, checks with fstat that it is a regular file and clears O_NONBLOCK again.
// Returns the descriptor (O_CLOEXEC), or -1 with `error` set: the errno of the open, EISDIR for
// a directory, kNotRegularFile for anything else.
int OpenRegularFile(const std::string& path, int& error);
// The same, owned.
UniqueFd OpenRegularFileForReading(const std::string& path, int& error);

// One read(2) or write(2), tried again when a signal interrupts it before any byte moved: the
// count, or -1 with errno set (never EINTR). For descriptors that may be non-blocking, where
// the caller decides what EAGAIN means.
ssize_t ReadSome(int fd, void* buffer, size_t size);
ssize_t WriteSome(int fd, const void* data, size_t size);
// Reads up to `size` bytes from the descriptor's position (retrying short reads); returns the
// count, which is below `size` only at the end of the file, or -1 with errno in `error`.
int64_t ReadFull(int fd, void* buffer, size_t size, int& error);
// Writes all `size` bytes at the descriptor's position; false with errno in `error` otherwise
// (EIO for a write that takes nothing).
bool WriteAll(int fd, const void* data, size_t size, int& error);
// Reads up to `size` bytes at `offset` (retrying short reads); returns the count, which is
// below `size` only at the end of the file, or -1 with errno in `error`.
int64_t ReadAt(int fd, uint64_t offset, void* buffer, size_t size, int& error);
// Writes all `size` bytes at `offset`; false with errno in `error` otherwise.
bool WriteAt(int fd, uint64_t offset, const void* data, size_t size, int& error);
// The length of an open file, or -1 with errno in `error`.
int64_t FileLength(int fd, int& error);

// The text of an errno value ("No such file or directory"), or "not a regular file" for
// kNotRegularFile.
std::string ErrorText(int error);

// Reads a file front to back through a buffer. A read error stops the reading and is kept.
class BufferedReader {
 public:
  explicit BufferedReader(int fd, size_t bufferSize = 1 << 16);
  // Starts again at offset 0.
  void Rewind();
  // Up to `size` bytes; 0 at the end or after an error.
  size_t Read(uint8_t* out, size_t size);
  int Error() const { return error_; }

 private:
  bool Refill();

  int fd_;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0, end_ = 0;
  uint64_t fileOffset_ = 0;
  int error_ = 0;
};

// Writes a file sequentially through a buffer; the first error is kept and later writes are
// dropped, so the caller checks once at the end.
class BufferedWriter {
 public:
  explicit BufferedWriter(int fd, uint64_t startOffset = 0, size_t bufferSize = 1 << 16);
  void Write(const void* data, size_t size);
  void Put(uint8_t byte) {
    if (used_ == buffer_.size()) Flush();
    buffer_[used_++] = byte;
  }
  // Offset of the next byte written.
  uint64_t Position() const { return offset_ + used_; }
  // Writes what is buffered; false when any write so far failed.
  bool Flush();
  int Error() const { return error_; }

 private:
  int fd_;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
  uint64_t offset_;  // file offset of buffer_[0]
  int error_ = 0;
};

}  // namespace tavolin
