#include "platform/binary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavolin {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

int UniqueFd::Reset() {
  if (fd_ < 0) return 0;
  int rc = close(fd_);
  fd_ = -1;
  return rc == 0 ? 0 : errno;
}

UniqueFd OpenFile(const std::string& path, int flags, int& error, unsigned mode) {
  return OpenFileAt(AT_FDCWD, path, flags, error, mode);
}

UniqueFd OpenFileAt(int folder, const std::string& name, int flags, int& error, unsigned mode) {
  int fd;
  do {
    fd = ::openat(folder, name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  error = fd < 0 ? errno : 0;
  return UniqueFd(fd);
}

int OpenRegularFile(const std::string& path, int& error) {
  UniqueFd fd = OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, error);
  if (!fd.IsOpen()) return -1;
  struct stat st {};
  error = ::fstat(fd.Get(), &st) != 0 ? errno
          : S_ISREG(st.st_mode)       ? 0
          : S_ISDIR(st.st_mode)       ? EISDIR
                                      : kNotRegularFile;
  if (error != 0) return -1;
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd.Release();
}

UniqueFd OpenRegularFileForReading(const std::string& path, int& error) {
  return UniqueFd(OpenRegularFile(path, error));
}

namespace {

// Reads until `size` bytes or the end through `once(out, left, done)`, one read(2) or pread(2).
template <typename Once>
int64_t ReadLoop(void* buffer, size_t size, int& error, Once once) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = once(out + done, size - done, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

template <typename Once>
bool WriteLoop(const void* data, size_t size, int& error, Once once) {
  const auto* in = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = once(in + done, size - done, done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ssize_t ReadSome(int fd, void* buffer, size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t WriteSome(int fd, const void* data, size_t size) {
  ssize_t n;
  do {
    n = ::write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

int64_t ReadFull(int fd, void* buffer, size_t size, int& error) {
  return ReadLoop(buffer, size, error,
                  [fd](uint8_t* out, size_t left, size_t) { return ::read(fd, out, left); });
}

bool WriteAll(int fd, const void* data, size_t size, int& error) {
  return WriteLoop(data, size, error,
                   [fd](const uint8_t* in, size_t left, size_t) { return ::write(fd, in, left); });
}

int64_t ReadAt(int fd, uint64_t offset, void* buffer, size_t size, int& error) {
  return ReadLoop(buffer, size, error, [fd, offset](uint8_t* out, size_t left, size_t done) {
    return ::pread(fd, out, left, static_cast<off_t>(offset + done));
  });
}

bool WriteAt(int fd, uint64_t offset, const void* data, size_t size, int& error) {
  return WriteLoop(data, size, error, [fd, offset](const uint8_t* in, size_t left, size_t done) {
    return ::pwrite(fd, in, left, static_cast<off_t>(offset + done));
  });
}

int64_t FileLength(int fd, int& error) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error = errno;
    return -1;
  }
  return st.st_size;
}

std::string ErrorText(int error) {
  if (error == kNotRegularFile) return "not a regular file";
  return std::strerror(error);
}

BufferedReader::BufferedReader(int fd, size_t bufferSize) : fd_(fd), buffer_(bufferSize) {}

void BufferedReader::Rewind() {
  begin_ = end_ = 0;
  fileOffset_ = 0;
  error_ = 0;
}

bool BufferedReader::Refill() {
  if (error_ != 0) return false;
  int64_t n = ReadAt(fd_, fileOffset_, buffer_.data(), buffer_.size(), error_);
  if (n <= 0) return false;
  begin_ = 0;
  end_ = static_cast<size_t>(n);
  fileOffset_ += static_cast<uint64_t>(n);
  return true;
}

size_t BufferedReader::Read(uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    if (begin_ == end_ && !Refill()) break;
    size_t take = std::min(size - done, end_ - begin_);
    std::memcpy(out + done, buffer_.data() + begin_, take);
    begin_ += take;
    done += take;
  }
  return done;
}

BufferedWriter::BufferedWriter(int fd, uint64_t startOffset, size_t bufferSize)
    : fd_(fd), buffer_(bufferSize), offset_(startOffset) {}

void BufferedWriter::Write(const void* data, size_t size) {
  const auto* in = static_cast<const uint8_t*>(data);
  while (size > 0) {
    if (used_ == buffer_.size()) Flush();
    size_t take = std::min(size, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, in, take);
    used_ += take;
    in += take;
    size -= take;
  }
}

bool BufferedWriter::Flush() {
  if (used_ > 0 && error_ == 0) WriteAt(fd_, offset_, buffer_.data(), used_, error_);
  offset_ += used_;
  used_ = 0;
  return error_ == 0;
}

}  // namespace tavolin
