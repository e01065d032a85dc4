#include "font/font_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "font/font_registry.h"

namespace tavolin {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One attempt of OpenFontFile on a single path.
std::optional<FontFileRef> TryOpen(const std::string& path) {
  std::string copy = path;
  if (!copy.empty() && copy.back() == '/') copy.pop_back();

  // O_NONBLOCK keeps a fifo from blocking the open; it is cleared again for regular files.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      return FontFileRef{FileStream(fd), std::move(copy)};
    }
    ::close(fd);
  }
  if (IsDirectory(copy)) return FontFileRef{FileStream(), std::move(copy)};
  return std::nullopt;
}

// The names of the font directory's entries, sorted byte-wise (the listing order), or nullopt
// when the directory cannot be listed.
std::optional<std::vector<std::string>> ListFontDirectory(const std::string& dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.c_str()), &::closedir);
  if (!handle) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(handle.get())) names.emplace_back(entry->d_name);
  // std::string compares its chars as unsigned bytes.
  std::sort(names.begin(), names.end());
  return names;
}

// Whether an entry of the listing is one that NextFontFile reports for `fontClass`.
bool IsListedFont(const FontClass& fontClass, const std::string& dir, const std::string& name) {
  // Longer names fit neither the listing's buffers nor the handheld: skipped.
  if (name.size() > kMaxFontFileName) return false;
  if (IsDirectory(dir + "/" + name)) return false;
  // Opened by the bare name, as a book names its font: the working directory comes first.
  return fontClass.OpenFont(name) != nullptr;
}

}  // namespace

std::optional<FontFileRef> OpenFontFile(const std::string& name) {
  if (auto ref = TryOpen(name)) return ref;
  if (auto ref = TryOpen(FontDirectory() + name)) return ref;
  return std::nullopt;
}

// The enumeration continues after the previous name among the openable files. Rather than
// walking the listing from its start and opening every earlier file on each call, it lists the
// directory once, finds the previous name by binary search and checks that it is itself
// listed, which gives the same results at a cost that grows linearly with the directory.
std::optional<std::string> NextFontFile(const FontClass& fontClass,
                                        const std::optional<std::string>& previous) {
  std::string dir = FontDirectory();
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  auto names = ListFontDirectory(dir);
  if (!names) return std::nullopt;

  size_t start = 0;
  if (previous) {
    auto it = std::lower_bound(names->begin(), names->end(), *previous);
    if (it == names->end() || *it != *previous) return std::nullopt;
    if (!IsListedFont(fontClass, dir, *it)) return std::nullopt;
    start = static_cast<size_t>(it - names->begin()) + 1;
  }
  for (size_t i = start; i < names->size(); ++i) {
    if (IsListedFont(fontClass, dir, (*names)[i])) return (*names)[i];
  }
  return std::nullopt;
}

FileStream& FileStream::operator=(FileStream&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReadFontFileAt(const FontFileRef& file, uint64_t offset, std::span<uint8_t> out) {
  if (!file.stream) return false;
  size_t done = 0;
  while (done < out.size()) {
    const uint64_t at = offset + done;
    if (at > static_cast<uint64_t>(INT64_MAX)) return false;
    ssize_t n =
        ::pread(file.stream.fd(), out.data() + done, out.size() - done, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::optional<uint64_t> FontFileLength(const FontFileRef& file) {
  if (!file.stream) return std::nullopt;
  struct stat st;
  if (::fstat(file.stream.fd(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace tavolin
