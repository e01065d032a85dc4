#include "platform/output_target.h"

#include "platform/binary_file.h"
#include "platform/failure.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tavolin {
namespace {

namespace fs = std::filesystem;

// As many links as the kernel follows in one path lookup.
constexpr int kMaxLinks = 40;
// Keeps ".NAME.XXXXXX" within the 255 bytes a file name may have.
constexpr size_t kMaxPartialStem = 200;

std::string CannotWrite(const std::string& output, const std::string& why) {
  return "cannot write " + output + ": " + why;
}

std::string FolderOf(const std::string& path) {
  const fs::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : ".";
}

// ".NAME.XXXXXX" in the folder of `path`: hidden, and on the same file system as the output.
std::string PartialPattern(const std::string& path) {
  const fs::path p(path);
  std::string stem = p.filename().string().substr(0, kMaxPartialStem);
  return FolderOf(path) + "/." + stem + ".XXXXXX";
}

// What a path that cannot take the bytes is, in words.
std::string KindWords(mode_t mode) {
  if (S_ISFIFO(mode)) return "a fifo";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// fsync, where the file system has one: a file system without it (EINVAL) has nothing to flush.
int Sync(int fd) {
  return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
}

// Flushes the file system that holds `folder`: 0 or the errno of an I/O error.
int SyncFileSystemOf(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::syncfs(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

// Makes a rename in `folder` last: 0 or the errno of an I/O error.
int SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;  // a folder we may write but not read: the rename stands all the same
  const int error = Sync(fd);
  ::close(fd);
  return error == EIO ? EIO : 0;
}

// The permission bits the output ends with: those of the file it replaces, else a new file's.
bool OutputMode(const std::string& path, mode_t& mode, int& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 0777;
    return true;
  }
  if (errno != ENOENT) {
    error = errno;
    return false;
  }
  mode = NewFileMode();
  return true;
}

int CreatePartialFile(std::string& pattern, PartialFileGuard* guard) {
  if (guard) return guard->CreatePartial(pattern, false);
  return ::mkostemp(pattern.data(), O_CLOEXEC);
}

int RenamePartial(const std::string& from, const std::string& to, PartialFileGuard* guard) {
  if (guard) return guard->CompletePartial(from, to);
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Copies the file `from` into `out` through its Write.
bool CopyInto(const std::string& from, OutputFile& out, std::string* failure) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return Fail(failure, "cannot read " + from + ": " + std::strerror(errno));
  std::string chunk(1 << 16, '\0');
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const size_t got = static_cast<size_t>(in.gcount());
    if (got > 0 && !out.Write(std::string_view(chunk.data(), got), failure)) return false;
  }
  if (in.bad()) return Fail(failure, "cannot read " + from + ": " + std::strerror(EIO));
  return true;
}

}  // namespace

bool ResolveOutputTarget(const std::string& output, OutputTarget& target, std::string* failure) {
  if (output == "-") {
    target = {OutputTarget::Kind::kStdout, output};
    return true;
  }
  // Follows the links by hand: a dangling link names the file to create, and that file is
  // where the bytes go, not a new file put in the link's place.
  fs::path path(output);
  struct stat st {};
  int links = 0;
  while (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    fs::path next = fs::read_symlink(path, ec);
    if (ec || ++links > kMaxLinks)
      return Fail(failure, CannotWrite(output, std::strerror(ec ? ec.value() : ELOOP)));
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  target.path = path.string();
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
    // New names and regular files; a path that cannot be made says why when it is created.
    target.kind = OutputTarget::Kind::kReplace;
    return true;
  }
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
    target.kind = OutputTarget::Kind::kStream;
    return true;
  }
  if (S_ISDIR(st.st_mode)) return Fail(failure, CannotWrite(output, std::strerror(EISDIR)));
  return Fail(failure,
              CannotWrite(output, S_ISBLK(st.st_mode) ? "it is a block device; a book or font is "
                                                        "never written over one"
                                                      : "not a regular file"));
}

int OpenOutputStream(const OutputTarget& target) {
  if (target.kind == OutputTarget::Kind::kStdout) return STDOUT_FILENO;
  // No O_TRUNC: a device or fifo has nothing to cut; O_NOCTTY keeps a terminal from becoming
  // ours.
  int error = 0;
  UniqueFd fd = OpenFile(target.path, O_WRONLY | O_NOCTTY, error);
  errno = error;
  return fd.Release();
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

mode_t NewFileMode() {
  // The kernel's own line for this process: reading it changes nothing that another thread
  // could see, where umask(0) would for a moment.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0)
      return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

bool OutputFile::Failed(int error, std::string* failure) {
  Abandon();
  return Fail(failure, CannotWrite(output_, std::strerror(error ? error : EIO)));
}

bool OutputFile::Open(const std::string& output, const OutputOptions& options,
                      std::string* failure) {
  Abandon();
  output_ = options.shownAs.empty() ? output : options.shownAs;
  options_ = options;
  if (!ResolveOutputTarget(output, target_, failure)) return false;
  if (target_.kind == OutputTarget::Kind::kStream) {
    struct stat st {};
    ::stat(target_.path.c_str(), &st);
    if (!options.streamAllowed)
      return Fail(failure, CannotWrite(output, "it is " + KindWords(st.st_mode) +
                                                   ", which is written into only when it is "
                                                   "named as the output"));
  }
  if (target_.kind != OutputTarget::Kind::kReplace) {
    fd_ = OpenOutputStream(target_);
    return fd_ >= 0 || Failed(errno, failure);
  }
  if (options.createParents) {
    std::error_code ec;
    fs::create_directories(FolderOf(target_.path), ec);
  }
  int error = 0;
  if (!OutputMode(target_.path, mode_, error)) return Failed(error, failure);
  std::string pattern = PartialPattern(target_.path);
  fd_ = CreatePartialFile(pattern, options.guard);
  if (fd_ < 0) return Failed(errno, failure);
  partial_ = pattern;
  return true;
}

bool OutputFile::Write(std::string_view bytes, std::string* failure) {
  if (fd_ < 0) return Failed(EBADF, failure);
  int error = 0;
  return WriteAll(fd_, bytes.data(), bytes.size(), error) || Failed(error, failure);
}

bool OutputFile::Commit(std::string* failure) {
  if (fd_ < 0) return Failed(EBADF, failure);
  if (target_.kind == OutputTarget::Kind::kStdout) {
    fd_ = -1;  // standard output stays open; its final close is checked by the program
    return true;
  }
  if (target_.kind == OutputTarget::Kind::kStream) {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || Failed(errno, failure);
  }
  // The data on the disk before the name points at it; then the name itself. A staged file is
  // flushed by its batch.
  int error = ::fchmod(fd_, mode_) != 0 ? errno : options_.staged ? 0 : Sync(fd_);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) error = RenamePartial(partial_, target_.path, options_.guard);
  if (error != 0) return Failed(error, failure);
  partial_.clear();
  if (options_.staged) return true;
  error = SyncFolder(FolderOf(target_.path));
  return error == 0 || Fail(failure, CannotWrite(output_, std::strerror(error)));
}

void OutputFile::Abandon() {
  if (fd_ >= 0 && target_.kind != OutputTarget::Kind::kStdout) ::close(fd_);
  fd_ = -1;
  if (!partial_.empty()) {
    ::unlink(partial_.c_str());
    if (options_.guard) options_.guard->ForgetPartial(partial_);
    partial_.clear();
  }
}

bool WriteOutputFile(const std::string& output, std::string_view bytes,
                     const OutputOptions& options, std::string* failure) {
  OutputFile file;
  return file.Open(output, options, failure) && file.Write(bytes, failure) && file.Commit(failure);
}

bool MoveToOutput(const std::string& built, const std::string& output, const OutputOptions& options,
                  std::string* failure) {
  OutputTarget target;
  if (!ResolveOutputTarget(output, target, failure)) return false;
  if (target.kind == OutputTarget::Kind::kReplace) {
    mode_t mode = 0;
    int error = 0;
    const int fd = ::open(built.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(failure, "cannot read " + built + ": " + std::strerror(errno));
    if (!OutputMode(target.path, mode, error) || ::fchmod(fd, mode) != 0)
      error = error ? error : errno;
    if (error == 0) error = Sync(fd);
    ::close(fd);
    if (error == 0 && ::rename(built.c_str(), target.path.c_str()) == 0)
      error = SyncFolder(FolderOf(target.path));
    else if (error == 0)
      error = errno;
    if (error != EXDEV)
      return error == 0 || Fail(failure, CannotWrite(output, std::strerror(error)));
    // On another file system: copied into a new file beside the output.
  }
  OutputFile out;
  if (!out.Open(output, options, failure) || !CopyInto(built, out, failure) || !out.Commit(failure))
    return false;
  ::unlink(built.c_str());
  return true;
}

OutputBatch::~OutputBatch() {
  RemovePrivateFolder();
}

void OutputBatch::RemovePrivateFolder() {
  if (private_.empty()) return;
  std::error_code ec;
  fs::remove_all(private_, ec);
  if (guard_) guard_->ForgetPartial(private_);
  private_.clear();
}

bool OutputBatch::Open(const std::string& folder, PartialFileGuard* guard, std::string* failure) {
  RemovePrivateFolder();
  entries_.clear();
  guard_ = guard;
  folder_ = folder.empty() ? "." : folder;
  std::string pattern = folder_ + "/.tvl-pages.XXXXXX";
  const int made =
      guard ? guard->CreatePartial(pattern, true) : (::mkdtemp(pattern.data()) ? 0 : -1);
  if (made < 0) return Fail(failure, CannotWrite(folder_ + "/", std::strerror(errno)));
  private_ = pattern;
  return true;
}

bool OutputBatch::Add(const std::string& output, std::string& staged, std::string* failure) {
  OutputTarget target;
  if (!ResolveOutputTarget(output, target, failure)) return false;
  if (target.kind != OutputTarget::Kind::kReplace) {
    struct stat st {};
    ::stat(target.path.c_str(), &st);
    return Fail(failure, CannotWrite(output, "it is " + KindWords(st.st_mode) +
                                                 "; each page is written as a file of its own"));
  }
  staged = private_ + "/" + std::to_string(entries_.size());
  entries_.push_back({output, target.path, staged});
  return true;
}

bool OutputBatch::Commit(std::string* failure) {
  // Every mode first, so that a failure there leaves all outputs as they were.
  for (const Entry& entry : entries_) {
    mode_t mode = 0;
    int error = 0;
    if (!OutputMode(entry.target, mode, error) ||
        (::chmod(entry.staged.c_str(), mode) != 0 && (error = errno) != 0))
      return Fail(failure, CannotWrite(entry.output, std::strerror(error)));
  }
  // The staged files on the disk before any name points at them: one flush of their file
  // system instead of one for each file.
  if (const int error = SyncFileSystemOf(private_); error != 0)
    return Fail(failure, CannotWrite(folder_ + "/", std::strerror(error)));
  for (const Entry& entry : entries_) {
    if (::rename(entry.staged.c_str(), entry.target.c_str()) != 0)
      return Fail(failure, CannotWrite(entry.output, std::strerror(errno)));
  }
  const int error = SyncFolder(folder_);
  RemovePrivateFolder();
  return error == 0 || Fail(failure, CannotWrite(folder_ + "/", std::strerror(error)));
}

}  // namespace tavolin
