#include "book/text_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/temp_file.h"

namespace tavolin {

TextStore::~TextStore() {
  file_.Reset();
  if (!path_.empty()) RemoveTempFile(path_);
}

std::string TextStore::Where() const {
  return memoryFailed_ ? std::string("memory") : "a temporary file in " + TempDirectory();
}

// As much of `bytes` as the memory takes, which it drops from their front.
bool TextStore::WriteToMemory(std::string_view& bytes) {
  while (!bytes.empty() && size_ < kHeldInMemory) {
    const size_t block = static_cast<size_t>(size_ / kBlock);
    const size_t within = static_cast<size_t>(size_ % kBlock);
    if (block == blocks_.size()) {
      blocks_.emplace_back(new (std::nothrow) uint8_t[kBlock]);
      if (!blocks_.back()) {
        blocks_.pop_back();
        memoryFailed_ = true;
        error_ = ENOMEM;
        return false;
      }
    }
    const size_t n = std::min(bytes.size(), kBlock - within);
    std::memcpy(blocks_[block].get() + within, bytes.data(), n);
    size_ += n;
    bytes.remove_prefix(n);
  }
  return true;
}

// The bytes past the memory go to the temporary file, made when the first of them comes.
bool TextStore::WriteToFile(std::string_view bytes) {
  if (!file_.IsOpen()) {
    if (path_.empty()) {
      TempFile temp = CreateTempFile();
      if (temp.path.empty()) {
        error_ = temp.error ? temp.error : EIO;
        return false;
      }
      path_ = temp.path;
    }
    file_ = OpenFile(path_, O_RDWR | O_TRUNC, error_);
    if (!file_.IsOpen()) return false;
  }
  if (!WriteAt(file_.Get(), size_ - kHeldInMemory, bytes.data(), bytes.size(), error_))
    return false;
  size_ += bytes.size();
  return true;
}

bool TextStore::Write(std::string_view bytes) {
  if (error_ != 0) return false;
  if (!WriteToMemory(bytes)) return false;
  return bytes.empty() || WriteToFile(bytes);
}

bool TextStore::Clear() {
  if (error_ != 0) return false;
  if (file_.IsOpen() && ftruncate(file_.Get(), 0) != 0) {
    error_ = errno;
    return false;
  }
  size_ = 0;
  return true;
}

std::span<const uint8_t> TextStore::Piece(uint64_t offset, size_t most, uint8_t* buffer,
                                          int& error) const {
  if (offset >= size_ || most == 0) return {};
  const auto left = static_cast<size_t>(std::min<uint64_t>(most, size_ - offset));
  if (offset < kHeldInMemory) {
    const size_t within = static_cast<size_t>(offset % kBlock);
    return {blocks_[static_cast<size_t>(offset / kBlock)].get() + within,
            std::min(left, kBlock - within)};
  }
  const int64_t n = ReadAt(file_.Get(), offset - kHeldInMemory, buffer, left, error);
  if (n <= 0) {
    if (n == 0) error = EIO;  // the file is shorter than what was written to it
    return {};
  }
  return {buffer, static_cast<size_t>(n)};
}

bool TextStore::CopyTo(const std::function<bool(std::string_view)>& take) const {
  std::vector<uint8_t> buffer(1 << 16);
  for (uint64_t at = 0; at < size_;) {
    int error = 0;
    const std::span<const uint8_t> piece = Piece(at, buffer.size(), buffer.data(), error);
    if (piece.empty()) return false;
    if (!take(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size())))
      return false;
    at += piece.size();
  }
  return true;
}

}  // namespace tavolin
