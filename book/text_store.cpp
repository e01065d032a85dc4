#include "book/text_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/temp_file.h"

namespace tavolin {

TextStore::~TextStore() {
  fd_.Reset();
  if (!path_.empty()) RemoveTempFile(path_);
}

std::string TextStore::Where() const {
  return inMemory_ ? std::string("memory") : "a temporary file in " + TempDirectory();
}

// A memory file when the system gives one, else the temporary file at once.
bool TextStore::Open() {
  const int memory = memfd_create("tavolin-text", MFD_CLOEXEC);
  if (memory >= 0) {
    fd_ = UniqueFd(memory);
    inMemory_ = true;
    return true;
  }
  return MoveToFile();
}

// The text so far goes into a new temporary file, which takes the rest.
bool TextStore::MoveToFile() {
  TempFile temp = CreateTempFile();
  inMemory_ = false;
  if (temp.path.empty()) {
    error_ = temp.error ? temp.error : EIO;
    return false;
  }
  path_ = temp.path;
  UniqueFd file = OpenFile(path_, O_RDWR | O_TRUNC, error_);
  if (!file.IsOpen()) return false;
  std::vector<char> piece(1 << 16);
  for (uint64_t at = 0; at < size_;) {
    const int64_t n = ReadAt(fd_.Get(), at, piece.data(), piece.size(), error_);
    if (n <= 0) {
      if (n == 0) error_ = EIO;
      return false;
    }
    if (!WriteAt(file.Get(), at, piece.data(), static_cast<size_t>(n), error_)) return false;
    at += static_cast<uint64_t>(n);
  }
  fd_ = std::move(file);
  return true;
}

bool TextStore::Write(std::string_view bytes) {
  if (error_ != 0) return false;
  if (bytes.empty()) return true;
  if (!fd_.IsOpen() && !Open()) return false;
  if (inMemory_ && size_ + bytes.size() > kHeldInMemory && !MoveToFile()) return false;
  if (!WriteAt(fd_.Get(), size_, bytes.data(), bytes.size(), error_)) return false;
  size_ += bytes.size();
  return true;
}

bool TextStore::Clear() {
  if (error_ != 0) return false;
  if (!fd_.IsOpen()) return Open();
  if (ftruncate(fd_.Get(), 0) != 0) {
    error_ = errno;
    return false;
  }
  size_ = 0;
  return true;
}

bool TextStore::CopyTo(const std::function<bool(std::string_view)>& take) const {
  std::vector<char> piece(1 << 16);
  for (uint64_t at = 0; at < size_;) {
    int error = 0;
    const int64_t n = ReadAt(fd_.Get(), at, piece.data(), piece.size(), error);
    if (n <= 0) return false;
    if (!take(std::string_view(piece.data(), static_cast<size_t>(n)))) return false;
    at += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace tavolin
