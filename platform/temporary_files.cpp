#include "platform/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/binary_file.h"

namespace tavolin {
namespace {

// As many names as mkstemp tries before it gives up.
constexpr int kNameTries = 100;

struct Entry {
  UniqueFd folder;  // not open: the name is a path (relative to the working directory)
  std::string name, shown;
  bool directory = false;
  pid_t owner = 0;

  int FolderFd() const { return folder.IsOpen() ? folder.Get() : AT_FDCWD; }
};

struct Registry {
  std::recursive_mutex mutex;
  std::map<TemporaryId, Entry> entries;  // ids grow, so the map keeps the order made
  TemporaryId last = 0;
};

void RemoveAtExit();

// Never destroyed: the stop thread and the exit handler may use it after main has returned.
Registry& TheRegistry() {
  static Registry* registry = [] {
    std::atexit(RemoveAtExit);
    return new Registry;
  }();
  return *registry;
}

std::string RandomLetters() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No random source: the clock and a count still give a name that O_EXCL checks.
    static unsigned count = 0;
    const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++count;
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> i * 5);
  }
  std::string letters;
  for (unsigned char b : bytes) letters += kLetters[b % (sizeof kLetters - 1)];
  return letters;
}

// Removes `name` in `folder`, and when it is a folder everything in it first.
void RemoveTree(int folder, const std::string& name) {
  if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) return;
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string child = e->d_name;
    if (child != "." && child != "..") names.push_back(child);
  }
  for (const std::string& child : names) RemoveTree(::dirfd(dir), child);
  ::closedir(dir);
  ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

void RemoveOwned(Registry& registry) {
  const pid_t self = ::getpid();
  for (auto& [id, entry] : registry.entries) {
    if (entry.owner == self) RemoveTree(entry.FolderFd(), entry.name);
  }
  registry.entries.clear();
}

void RemoveAtExit() {
  Registry& registry = TheRegistry();
  // Held from here to the end of the process: a thread still at work makes nothing more.
  registry.mutex.lock();
  RemoveOwned(registry);
}

// Makes the file or folder itself: the descriptor (0 for a folder), or -1 with errno.
int Make(int folder, const std::string& name, bool directory) {
  if (directory) return ::mkdirat(folder, name.c_str(), 0700) == 0 ? 0 : -1;
  int error = 0;
  UniqueFd fd = OpenFileAt(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, error, 0600);
  errno = error;
  return fd.Release();
}

Entry* Find(Registry& registry, TemporaryId id) {
  const auto it = registry.entries.find(id);
  return it == registry.entries.end() ? nullptr : &it->second;
}

TemporaryId FindPath(Registry& registry, const std::string& path) {
  for (const auto& [id, entry] : registry.entries) {
    if (!entry.folder.IsOpen() && entry.name == path) return id;
  }
  return 0;
}

}  // namespace

NewTemporary CreateTemporary(int folder, const std::string& stem, bool directory,
                             const std::string& shown) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  NewTemporary made;
  Entry entry;
  if (folder != AT_FDCWD) {
    entry.folder = UniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!entry.folder.IsOpen()) return made;
  }
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string letters = RandomLetters();
    const int fd = Make(folder, stem + letters, directory);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return made;
    made.id = ++registry.last;
    made.fd = directory ? -1 : fd;
    made.name = stem + letters;
    entry.name = made.name;
    entry.shown = shown + letters;
    entry.directory = directory;
    entry.owner = ::getpid();
    registry.entries.emplace(made.id, std::move(entry));
    return made;
  }
  errno = EEXIST;
  return made;
}

int RenameTemporary(TemporaryId id, int toFolder, const std::string& to) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Entry* entry = Find(registry, id);
  if (!entry) return ENOENT;
  if (::renameat(entry->FolderFd(), entry->name.c_str(), toFolder, to.c_str()) != 0) return errno;
  registry.entries.erase(id);
  return 0;
}

int RenameTemporaryPath(const std::string& path, int toFolder, const std::string& to) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (const TemporaryId id = FindPath(registry, path)) return RenameTemporary(id, toFolder, to);
  return ::renameat(AT_FDCWD, path.c_str(), toFolder, to.c_str()) == 0 ? 0 : errno;
}

void RemoveTemporary(TemporaryId id) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (Entry* entry = Find(registry, id)) {
    RemoveTree(entry->FolderFd(), entry->name);
    registry.entries.erase(id);
  }
}

void RemoveTemporaryPath(const std::string& path) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (const TemporaryId id = FindPath(registry, path)) {
    RemoveTemporary(id);
  } else {
    ::unlink(path.c_str());
  }
}

int HoldingStops(const std::function<int()>& work) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return work();
}

std::vector<std::string> RegisteredTemporaries() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  std::vector<std::string> paths;
  for (const auto& [id, entry] : registry.entries) paths.push_back(entry.shown);
  return paths;
}

void RemoveTemporariesForStop() {
  Registry& registry = TheRegistry();
  registry.mutex.lock();  // never unlocked: the process ends next
  RemoveOwned(registry);
}

}  // namespace tavolin
