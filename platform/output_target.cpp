#include "platform/output_target.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/binary_file.h"
#include "platform/failure.h"
#include "platform/temp_file.h"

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

// `name` in `folder`, with one "/" between them however the folder was written.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A folder as messages name it: with one trailing "/".
std::string FolderShown(const std::string& folder) {
  return JoinPath(folder, "");
}

struct PathParts {
  std::string folder, name;
};

PathParts SplitPath(const std::string& path) {
  const fs::path p(path);
  return {p.has_parent_path() ? p.parent_path().string() : ".", p.filename().string()};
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

// The cause of a failure to make or rename a file in `folder`: a folder that forbids new files
// says so, since the file itself may well be writable.
std::string Cause(int error, const std::string& folder) {
  if (error != EACCES) return ErrorText(error ? error : EIO);
  const std::string where = folder == "." ? "the current folder" : "the folder " + folder;
  return "Permission denied: " + where + " does not let this user make files in it";
}

// fsync, where the file system has one: a file system without it (EINVAL) has nothing to flush.
int Sync(int fd) {
  return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
}

// A descriptor of `folder` that may be read (for fsync and syncfs), from one that may not.
UniqueFd ReadableFolder(int folder) {
  int error = 0;
  return OpenFileAt(folder, ".", O_RDONLY | O_DIRECTORY, error);
}

// Makes a rename in `folder` last: 0 or the errno of an I/O error.
int SyncFolder(int folder) {
  const UniqueFd fd = ReadableFolder(folder);
  if (!fd.IsOpen()) return 0;  // a folder we may write but not read: the rename stands all the same
  return Sync(fd.Get()) == EIO ? EIO : 0;
}

UniqueFd OpenFolder(const std::string& folder, int& error) {
  return OpenFile(folder, O_PATH | O_DIRECTORY, error);
}

// Gives the new file `name` in `folder` the owner and group of `replaced`, where this process
// may: root gives both, a user one of their groups; otherwise the file stays this process's.
void KeepOwner(int folder, const std::string& name, const struct stat& replaced) {
  struct stat now {};
  if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      (now.st_uid == replaced.st_uid && now.st_gid == replaced.st_gid))
    return;
  if (::fchownat(folder, name.c_str(), replaced.st_uid, replaced.st_gid, AT_SYMLINK_NOFOLLOW) != 0)
    ::fchownat(folder, name.c_str(), static_cast<uid_t>(-1), replaced.st_gid, AT_SYMLINK_NOFOLLOW);
}

// Owner, group and permission bits of the file that `name` in `folder` replaces, put on `fd`
// (the new file, `name` being what it replaces). 0 or the errno.
int TakeOver(int fd, int folder, const std::string& name) {
  struct stat replaced {};
  if (::fstatat(folder, name.c_str(), &replaced, 0) != 0) {
    if (errno != ENOENT) return errno;
    return ::fchmod(fd, NewFileMode()) == 0 ? 0 : errno;
  }
  struct stat now {};
  if (::fstat(fd, &now) == 0 && (now.st_uid != replaced.st_uid || now.st_gid != replaced.st_gid) &&
      ::fchown(fd, replaced.st_uid, replaced.st_gid) != 0)
    ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
  return ::fchmod(fd, replaced.st_mode & 0777) == 0 ? 0 : errno;
}

// Copies the file `from` into `out` through its Write.
bool CopyInto(const std::string& from, OutputFile& out, std::string* failure) {
  int error = 0;
  const UniqueFd in = OpenFile(from, O_RDONLY, error);
  if (!in.IsOpen()) return Fail(failure, "cannot read " + from + ": " + ErrorText(error));
  std::string chunk(1 << 16, '\0');
  for (;;) {
    const int64_t got = ReadFull(in.Get(), chunk.data(), chunk.size(), error);
    if (got < 0) return Fail(failure, "cannot read " + from + ": " + ErrorText(error));
    if (got == 0) return true;
    if (!out.Write(std::string_view(chunk.data(), static_cast<size_t>(got)), failure)) return false;
  }
}

bool Resolve(const std::string& output, const std::string& shown, OutputTarget& target,
             std::string* failure) {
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
      return Fail(failure, CannotWrite(shown, ErrorText(ec ? ec.value() : ELOOP)));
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
  if (S_ISDIR(st.st_mode)) return Fail(failure, CannotWrite(shown, ErrorText(EISDIR)));
  return Fail(failure,
              CannotWrite(shown, S_ISBLK(st.st_mode) ? "it is a block device; a book or font is "
                                                       "never written over one"
                                                     : "not a regular file"));
}

bool NoInput(const std::string& output, const std::string& shown,
             const std::vector<std::string>& inputs, std::string* failure) {
  struct stat out {};
  const bool exists =
      output == "-" ? ::fstat(STDOUT_FILENO, &out) == 0 : ::stat(output.c_str(), &out) == 0;
  if (!exists) return true;
  for (const std::string& input : inputs) {
    struct stat in {};
    if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      return Fail(failure, (output == "-" ? std::string("standard output") : shown) +
                               " is the INPUT itself; give another OUTPUT");
  }
  return true;
}

// Renames `built` onto the kReplace target `path`, giving it what the file it replaces had.
// 0, or the errno (EXDEV when the two lie on different file systems).
int RenameBuilt(const std::string& built, const std::string& path, bool createParents,
                std::string& folderShown) {
  const PathParts parts = SplitPath(path);
  folderShown = parts.folder;
  if (createParents) {
    std::error_code ec;
    fs::create_directories(parts.folder, ec);
  }
  int error = 0;
  const UniqueFd folder = OpenFolder(parts.folder, error);
  if (!folder.IsOpen()) return error;
  UniqueFd in = OpenFile(built, O_RDONLY, error);
  if (!in.IsOpen()) return error;
  error = TakeOver(in.Get(), folder.Get(), parts.name);
  if (error == 0) error = Sync(in.Get());
  if (const int closed = in.Reset(); error == 0) error = closed;
  if (error == 0) error = RenameTemporaryPath(built, folder.Get(), parts.name);
  return error == 0 ? SyncFolder(folder.Get()) : error;
}

}  // namespace

bool ResolveOutputTarget(const std::string& output, OutputTarget& target, std::string* failure) {
  return Resolve(output, output, target, failure);
}

std::string OutputFolder(const std::string& output) {
  std::error_code ec;
  if (output != "-" && fs::is_directory(output, ec)) return output;
  OutputTarget target;
  if (!Resolve(output, output, target, nullptr) || target.kind != OutputTarget::Kind::kReplace)
    return "";
  return SplitPath(target.path).folder;
}

bool OutputIsNoInput(const std::string& output, const std::vector<std::string>& inputs,
                     std::string* failure) {
  return NoInput(output, output, inputs, failure);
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
  return Fail(failure, CannotWrite(output_, ErrorText(error ? error : EIO)));
}

bool OutputFile::Open(const std::string& output, const OutputOptions& options,
                      std::string* failure) {
  Abandon();
  output_ = options.shownAs.empty() ? output : options.shownAs;
  options_ = options;
  if (!Resolve(output, output_, target_, failure) ||
      !NoInput(output, output_, options.inputs, failure))
    return false;
  if (target_.kind == OutputTarget::Kind::kStream) {
    struct stat st {};
    ::stat(target_.path.c_str(), &st);
    if (!options.streamAllowed)
      return Fail(failure, CannotWrite(output_, "it is " + KindWords(st.st_mode) +
                                                    ", which is written into only when it is "
                                                    "named as the output"));
  }
  if (target_.kind != OutputTarget::Kind::kReplace) {
    fd_ = OpenOutputStream(target_);
    return fd_ >= 0 || Failed(errno, failure);
  }
  return OpenReplacement(failure);
}

bool OutputFile::OpenReplacement(std::string* failure) {
  const PathParts parts = SplitPath(target_.path);
  if (options_.createParents) {
    std::error_code ec;
    fs::create_directories(parts.folder, ec);
  }
  int error = 0;
  folder_ = OpenFolder(parts.folder, error);
  if (!folder_.IsOpen()) return Failed(error, failure);
  name_ = parts.name;
  if (options_.staged) {
    // Made while no stop is being handled, so that the stop's removal of the private folder
    // finds every file that will be in it.
    HoldingStops([&] {
      fd_ = OpenFileAt(folder_.Get(), name_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, error, 0600)
                .Release();
      return 0;
    });
    if (fd_ < 0) return Failed(error, failure);
    staged_ = name_;
    return true;
  }
  const std::string stem = "." + name_.substr(0, kMaxPartialStem) + ".";
  const NewTemporary made =
      CreateTemporary(folder_.Get(), stem, false, JoinPath(parts.folder, stem));
  if (made.id == 0) {
    const std::string cause = Cause(errno, parts.folder);
    Abandon();
    return Fail(failure, CannotWrite(output_, cause));
  }
  partial_ = made.id;
  fd_ = made.fd;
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
  // A staged file takes what its output replaces when its batch commits, and is flushed by it.
  const bool staged = options_.staged;
  int error = staged ? 0 : TakeOver(fd_, folder_.Get(), name_);
  // The data on the disk before the name points at it; then the name itself.
  if (error == 0 && !staged) error = Sync(fd_);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && !staged) error = RenameTemporary(partial_, folder_.Get(), name_);
  if (error != 0) {
    const std::string cause = Cause(error, SplitPath(target_.path).folder);
    Abandon();
    return Fail(failure, CannotWrite(output_, cause));
  }
  partial_ = 0;
  staged_.clear();
  if (staged) return true;
  error = SyncFolder(folder_.Get());
  return error == 0 || Fail(failure, CannotWrite(output_, ErrorText(error)));
}

void OutputFile::Abandon() {
  if (fd_ >= 0 && target_.kind != OutputTarget::Kind::kStdout) ::close(fd_);
  fd_ = -1;
  if (partial_ != 0) RemoveTemporary(partial_);
  partial_ = 0;
  if (!staged_.empty()) ::unlinkat(folder_.Get(), staged_.c_str(), 0);
  staged_.clear();
}

bool WriteOutputFile(const std::string& output, std::string_view bytes,
                     const OutputOptions& options, std::string* failure) {
  OutputFile file;
  return file.Open(output, options, failure) && file.Write(bytes, failure) && file.Commit(failure);
}

bool MoveToOutput(const std::string& built, const std::string& output, const OutputOptions& options,
                  std::string* failure) {
  const std::string shown = options.shownAs.empty() ? output : options.shownAs;
  OutputTarget target;
  if (!Resolve(output, shown, target, failure) || !NoInput(output, shown, options.inputs, failure))
    return false;
  if (target.kind == OutputTarget::Kind::kReplace) {
    std::string folder;
    const int error = RenameBuilt(built, target.path, options.createParents, folder);
    if (error != EXDEV)
      return error == 0 || Fail(failure, CannotWrite(shown, Cause(error, folder)));
    // On another file system: copied into a new file beside the output.
  }
  OutputFile out;
  if (!out.Open(output, options, failure) || !CopyInto(built, out, failure) || !out.Commit(failure))
    return false;
  RemoveTempFile(built);
  return true;
}

OutputBatch::~OutputBatch() {
  RemovePrivateFolders();
}

void OutputBatch::RemovePrivateFolders() {
  for (const Private& p : privates_) RemoveTemporary(p.id);
  privates_.clear();
}

bool OutputBatch::Open(const std::string& folder, const std::vector<std::string>& inputs,
                       std::string* failure) {
  RemovePrivateFolders();
  entries_.clear();
  folder_ = folder.empty() ? "." : folder;
  inputs_ = inputs;
  return PrivateFor(folder_, failure) != nullptr;
}

OutputBatch::Private* OutputBatch::PrivateFor(const std::string& folder, std::string* failure) {
  int error = 0;
  UniqueFd dir = OpenFolder(folder, error);
  struct stat st {};
  if (dir.IsOpen() && ::fstat(dir.Get(), &st) != 0) error = errno;
  if (error != 0) {
    Fail(failure, CannotWrite(FolderShown(folder), ErrorText(error)));
    return nullptr;
  }
  for (Private& p : privates_) {
    if (p.device == st.st_dev && p.inode == st.st_ino) return &p;
  }
  const std::string stem = ".tvl-pages.";
  const NewTemporary made = CreateTemporary(dir.Get(), stem, true, JoinPath(folder, stem));
  if (made.id == 0) {
    Fail(failure, CannotWrite(FolderShown(folder), Cause(errno, folder)));
    return nullptr;
  }
  Private p;
  p.own = OpenFileAt(dir.Get(), made.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, error);
  p.folder = std::move(dir);
  p.shownFolder = folder;
  p.path = JoinPath(folder, made.name);
  p.id = made.id;
  p.device = st.st_dev;
  p.inode = st.st_ino;
  if (!p.own.IsOpen()) {
    RemoveTemporary(p.id);
    Fail(failure, CannotWrite(FolderShown(folder), ErrorText(error)));
    return nullptr;
  }
  privates_.push_back(std::move(p));
  return &privates_.back();
}

bool OutputBatch::Add(const std::string& output, std::string& staged, std::string* failure) {
  OutputTarget target;
  if (!Resolve(output, output, target, failure) || !NoInput(output, output, inputs_, failure))
    return false;
  if (target.kind != OutputTarget::Kind::kReplace) {
    struct stat st {};
    ::stat(target.path.c_str(), &st);
    return Fail(failure, CannotWrite(output, "it is " + KindWords(st.st_mode) +
                                                 "; each page is written as a file of its own"));
  }
  const PathParts parts = SplitPath(target.path);
  const Private* p = PrivateFor(parts.folder, failure);
  if (!p) return false;
  Entry entry;
  entry.output = output;
  entry.name = parts.name;
  entry.staged = std::to_string(entries_.size());
  entry.where = static_cast<size_t>(p - privates_.data());
  staged = JoinPath(p->path, entry.staged);
  entries_.push_back(std::move(entry));
  return true;
}

bool OutputBatch::PrepareEntries(std::string* failure) {
  const mode_t newMode = NewFileMode();
  for (const Entry& e : entries_) {
    const Private& p = privates_[e.where];
    struct stat st {};
    const bool replacing = ::fstatat(p.folder.Get(), e.name.c_str(), &st, 0) == 0;
    if (!replacing && errno != ENOENT)
      return Fail(failure, CannotWrite(e.output, ErrorText(errno)));
    if (replacing && !S_ISREG(st.st_mode))
      return Fail(failure,
                  CannotWrite(e.output, "it is " + KindWords(st.st_mode) +
                                            "; each page is written as a file of its own"));
    if (replacing) KeepOwner(p.own.Get(), e.staged, st);
    if (::fchmodat(p.own.Get(), e.staged.c_str(), replacing ? st.st_mode & 0777 : newMode, 0) != 0)
      return Fail(failure, CannotWrite(e.output, ErrorText(errno)));
  }
  // The staged files on the disk before any name points at them: one flush of each file
  // system instead of one for each file.
  for (const Private& p : privates_) {
    if (::syncfs(p.own.Get()) != 0)
      return Fail(failure, CannotWrite(FolderShown(p.shownFolder), ErrorText(errno)));
  }
  return true;
}

// Exchanges the staged file with the output it replaces, so that the old one waits in the
// private folder until all are in place; where the file system cannot exchange, the old one is
// kept as a second link there instead.
OutputBatch::Moved OutputBatch::MoveOne(size_t index, int& error) {
  const Entry& e = entries_[index];
  const int own = privates_[e.where].own.Get(), folder = privates_[e.where].folder.Get();
  const char* staged = e.staged.c_str();
  const char* name = e.name.c_str();
  error = 0;
  if (::renameat2(own, staged, folder, name, RENAME_EXCHANGE) == 0) return Moved::kExchanged;
  if (errno == ENOENT) {  // no file there yet
    if (::renameat2(own, staged, folder, name, RENAME_NOREPLACE) != 0 &&
        ((errno != EINVAL && errno != ENOSYS) || ::renameat(own, staged, folder, name) != 0))
      error = errno;
    return Moved::kNew;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    error = errno;
    return Moved::kNew;
  }
  const std::string old = "old-" + e.staged;
  const bool kept = ::linkat(folder, name, own, old.c_str(), 0) == 0;
  const bool absent = !kept && errno == ENOENT;
  if (::renameat(own, staged, folder, name) != 0) {
    error = errno;
    if (kept) ::unlinkat(own, old.c_str(), 0);
  }
  return kept ? Moved::kBackedUp : absent ? Moved::kNew : Moved::kForGood;
}

void OutputBatch::PutBack(size_t index, Moved moved) {
  const Entry& e = entries_[index];
  const int own = privates_[e.where].own.Get(), folder = privates_[e.where].folder.Get();
  const std::string old = "old-" + e.staged;
  switch (moved) {
    case Moved::kNew:
      ::renameat(folder, e.name.c_str(), own, e.staged.c_str());
      break;
    case Moved::kExchanged:
      ::renameat2(own, e.staged.c_str(), folder, e.name.c_str(), RENAME_EXCHANGE);
      break;
    case Moved::kBackedUp:
      ::renameat(own, old.c_str(), folder, e.name.c_str());
      break;
    case Moved::kForGood:
      break;  // the file system kept no way back
  }
}

bool OutputBatch::MoveAll(std::string* failure) {
  std::vector<Moved> done;
  for (size_t i = 0; i < entries_.size(); ++i) {
    int error = 0;
    const Moved moved = MoveOne(i, error);
    if (error == 0) {
      done.push_back(moved);
      continue;
    }
    for (size_t j = done.size(); j-- > 0;) PutBack(j, done[j]);
    const Entry& e = entries_[i];
    return Fail(failure, CannotWrite(e.output, Cause(error, privates_[e.where].shownFolder)));
  }
  return true;
}

bool OutputBatch::Commit(std::string* failure) {
  if (!PrepareEntries(failure)) return false;
  // Every move while a stop waits: it finds all outputs in place or none of them.
  bool moved = false;
  HoldingStops([&] {
    moved = MoveAll(failure);
    return 0;
  });
  if (!moved) return false;
  for (const Private& p : privates_) {
    if (const int error = SyncFolder(p.folder.Get()); error != 0)
      return Fail(failure, CannotWrite(FolderShown(p.shownFolder), ErrorText(error)));
  }
  RemovePrivateFolders();
  return true;
}

}  // namespace tavolin
