#include "font/font_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "font/font_registry.h"
#include "platform/binary_file.h"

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

// An entry of the font directory that may be listed.
struct Candidate {
  std::string name;
  unsigned char type;  // d_type; DT_UNKNOWN when the file system does not tell
  size_t folder = 0;   // the index of its folder in the list
};

// Byte-wise by name, and of two entries of one name the earlier folder's first.
bool Before(const Candidate& a, const Candidate& b) {
  const int order = a.name.compare(b.name);
  return order < 0 || (order == 0 && a.folder < b.folder);
}

// The font folders, each without its trailing "/".
std::vector<std::string> FolderPaths() {
  std::vector<std::string> dirs;
  for (const FontDirectoryPlace& place : FontDirectoryList()) {
    std::string dir = place.path;
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    dirs.push_back(std::move(dir));
  }
  return dirs;
}

// Reads every folder's entries that `keep` takes. False when no folder could be read.
template <typename Keep>
bool ListFolders(const std::vector<std::string>& dirs, std::vector<Candidate>& out, Keep keep) {
  bool opened = false;
  for (size_t i = 0; i < dirs.size(); ++i) {
    std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dirs[i].c_str()), &::closedir);
    if (!handle) continue;
    opened = true;
    while (const dirent* entry = ::readdir(handle.get())) {
      if (std::strlen(entry->d_name) > kMaxFontFileName) continue;  // never listed
      Candidate candidate{entry->d_name, entry->d_type, i};
      if (keep(candidate)) out.push_back(std::move(candidate));
    }
  }
  return opened;
}

bool IsDirectoryEntry(const std::string& dir, const Candidate& entry) {
  if (entry.type == DT_DIR) return true;
  if (entry.type == DT_REG) return false;
  return IsDirectory(dir + "/" + entry.name);  // symbolic links and unknown types
}

// Whether an entry is one that NextFontFile reports for `fontClass`.
bool IsListedFont(const FontClass& fontClass, const std::vector<std::string>& dirs,
                  const Candidate& entry) {
  // Longer names fit neither the listing's buffers nor the handheld: skipped.
  if (entry.name.size() > kMaxFontFileName || !IsFontFileName(entry.name)) return false;
  if (IsDirectoryEntry(dirs[entry.folder], entry)) return false;
  // Opened by the bare name, as a book names its font: the working directory comes first.
  return fontClass.OpenFont(entry.name) != nullptr;
}

// The listing of a FontDirectorySnapshot: the entries that may be listed, one per name (the
// first folder's), in byte-wise order.
struct SnapshotListing {
  int depth = 0;  // snapshots alive on this thread
  bool listed = false;
  bool opened = false;  // a folder could be read
  std::vector<std::string> dirs;
  std::vector<Candidate> entries;
};
thread_local SnapshotListing t_snapshot;

const SnapshotListing& SnapshotOf(const std::vector<std::string>& dirs) {
  SnapshotListing& s = t_snapshot;
  if (s.listed && s.dirs == dirs) return s;
  s.listed = true;
  s.dirs = dirs;
  s.entries.clear();
  s.opened = ListFolders(dirs, s.entries, [](const Candidate&) { return true; });
  std::sort(s.entries.begin(), s.entries.end(), Before);
  s.entries.erase(
      std::unique(s.entries.begin(), s.entries.end(),
                  [](const Candidate& a, const Candidate& b) { return a.name == b.name; }),
      s.entries.end());
  return s;
}

// NextFontFile over the snapshot's listing: the same walk, without reading the folders.
std::optional<std::string> NextInSnapshot(const FontClass& fontClass,
                                          const std::vector<std::string>& dirs,
                                          const std::optional<std::string>& previous) {
  const SnapshotListing& s = SnapshotOf(dirs);
  if (!s.opened) return std::nullopt;
  auto next = s.entries.begin();
  if (previous) {
    if (previous->find('\0') != std::string::npos) return std::nullopt;
    next = std::lower_bound(
        s.entries.begin(), s.entries.end(), *previous,
        [](const Candidate& entry, const std::string& name) { return entry.name < name; });
    if (next == s.entries.end() || next->name != *previous) return std::nullopt;
    if (!IsListedFont(fontClass, dirs, *next)) return std::nullopt;
    ++next;
  }
  for (; next != s.entries.end(); ++next) {
    if (IsListedFont(fontClass, dirs, *next)) return next->name;
  }
  return std::nullopt;
}

}  // namespace

std::vector<FontDirectoryPlace> FontDirectoryPlaces(const FontDirectorySearch& search) {
  auto slashed = [](std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
  };
  std::vector<FontDirectoryPlace> places;
  if (!search.workingDirectory.empty()) {
    places.push_back(
        {FontDirectoryOrigin::kWorkingDirectory, slashed(search.workingDirectory) + "font/"});
  }
  // The base directory rules: a relative XDG_DATA_HOME is invalid and ignored.
  if (!search.xdgDataHome.empty() && search.xdgDataHome.front() == '/') {
    places.push_back(
        {FontDirectoryOrigin::kDataHome, slashed(search.xdgDataHome) + "tavolin/font/"});
  } else if (!search.home.empty() && search.home.front() == '/') {
    places.push_back(
        {FontDirectoryOrigin::kDataHome, slashed(search.home) + ".local/share/tavolin/font/"});
  }
  // PREFIX/bin/tvl -> PREFIX/share/tavolin/font/, wherever PREFIX was installed or unpacked.
  const size_t binSlash = search.executable.rfind('/');
  if (binSlash != std::string::npos && binSlash > 0) {
    const size_t prefixSlash = search.executable.rfind('/', binSlash - 1);
    if (prefixSlash != std::string::npos) {
      places.push_back({FontDirectoryOrigin::kInstallation,
                        search.executable.substr(0, prefixSlash + 1) + "share/tavolin/font/"});
    }
  }
  return places;
}

FontDirectoryPlace ChooseFontDirectory(const std::vector<FontDirectoryPlace>& places) {
  for (const FontDirectoryPlace& place : places) {
    if (IsDirectory(place.path)) return place;
  }
  for (const FontDirectoryPlace& place : places) {
    if (place.origin == FontDirectoryOrigin::kWorkingDirectory)
      return {FontDirectoryOrigin::kNone, place.path};
  }
  // Without a known working directory the path stays relative to it.
  return {FontDirectoryOrigin::kNone, "font/"};
}

std::vector<FontDirectoryPlace> ExistingFontDirectories(
    const std::vector<FontDirectoryPlace>& places) {
  std::vector<FontDirectoryPlace> existing;
  for (const FontDirectoryPlace& place : places) {
    if (IsDirectory(place.path)) existing.push_back(place);
  }
  return existing;
}

FontDirectorySearch CurrentFontDirectorySearch() {
  FontDirectorySearch search;
  std::array<char, 4096> buffer;
  if (::getcwd(buffer.data(), buffer.size())) search.workingDirectory = buffer.data();
  if (const char* data = std::getenv("XDG_DATA_HOME")) search.xdgDataHome = data;
  if (const char* home = std::getenv("HOME")) search.home = home;
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n > 0 && static_cast<size_t>(n) < buffer.size() - 1) {
    search.executable.assign(buffer.data(), static_cast<size_t>(n));
  }
  return search;
}

FontDirectorySnapshot::FontDirectorySnapshot() {
  if (t_snapshot.depth++ == 0) t_snapshot.listed = false;
}

FontDirectorySnapshot::~FontDirectorySnapshot() {
  if (--t_snapshot.depth == 0) {
    t_snapshot.listed = false;
    t_snapshot.entries = {};
  }
}

bool IsFontFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         sizeof kRemoteFontDirectory - 1 + name.size() <= kMaxRemotePath;
}

std::optional<FontFileRef> OpenFontFile(const std::string& name) {
  if (auto ref = TryOpen(name)) return ref;
  for (const FontDirectoryPlace& folder : FontDirectoryList()) {
    if (auto ref = TryOpen(folder.path + name)) return ref;
  }
  return std::nullopt;
}

// The listing order is the entries sorted byte-wise by name; the enumeration continues after
// the previous name among the openable files, and a previous name that is not one of them ends
// it. Rather than walking the sorted listing from its start and opening every earlier file on
// each call, one pass over the directory finds the previous entry and collects the names after
// it, which are then taken in order from a heap until one opens: the same results, at a cost
// per call that grows linearly with the directory. Every entry takes part: the count of entries
// is not cut to 16 bits, which would hide all but a remainder of a very large directory.
std::optional<std::string> NextFontFile(const FontClass& fontClass,
                                        const std::optional<std::string>& previous) {
  const std::vector<std::string> dirs = FolderPaths();
  if (t_snapshot.depth > 0) return NextInSnapshot(fontClass, dirs, previous);
  // A previous name with an embedded NUL matches no entry.
  if (previous && previous->find('\0') != std::string::npos) return std::nullopt;

  std::vector<Candidate> entries;  // the previous name and the names after it
  auto keep = [&](const Candidate& c) { return !previous || c.name.compare(*previous) >= 0; };
  if (!ListFolders(dirs, entries, keep)) return std::nullopt;

  // Taken from a heap in listing order; of several entries of one name only the first, which
  // is the earliest folder's.
  auto later = [](const Candidate& a, const Candidate& b) { return Before(b, a); };
  std::make_heap(entries.begin(), entries.end(), later);
  bool previousSeen = !previous;
  std::string last;
  for (bool first = true; !entries.empty(); first = false) {
    std::pop_heap(entries.begin(), entries.end(), later);
    Candidate entry = std::move(entries.back());
    entries.pop_back();
    if (!first && entry.name == last) continue;
    last = entry.name;
    if (previous && entry.name == *previous) {
      if (!IsListedFont(fontClass, dirs, entry)) return std::nullopt;
      previousSeen = true;
      continue;
    }
    if (!previousSeen) return std::nullopt;  // the previous name is not in the listing
    if (IsListedFont(fontClass, dirs, entry)) return entry.name;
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
  if (offset > static_cast<uint64_t>(INT64_MAX) - out.size()) return false;
  int error = 0;
  return ReadAt(file.stream.fd(), offset, out.data(), out.size(), error) ==
         static_cast<int64_t>(out.size());
}

std::optional<uint64_t> FontFileLength(const FontFileRef& file) {
  if (!file.stream) return std::nullopt;
  struct stat st;
  if (::fstat(file.stream.fd(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace tavolin
