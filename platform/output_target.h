// The one way a program writes a file the user named as its output. A regular file (or a new
// name) is replaced whole: the bytes go into a hidden temporary file ".NAME.XXXXXX" in the same
// folder, which is flushed to the disk and renamed over NAME, and then the folder is flushed,
// so that NAME is either the old file or the complete new one, even after a crash. The file
// being replaced keeps its permission bits; a new file gets 0666 less the umask. A terminal,
// /dev/null or a fifo must stay what it is and only receive the bytes, and "-" is standard
// output.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace tavolin {

struct OutputTarget {
  enum class Kind {
    kReplace,  // a regular file or a new name: write beside `path`, then rename over it
    kStream,   // a character device or a fifo: open `path` and write into it
    kStdout,   // "-": standard output
  };
  Kind kind = Kind::kReplace;
  // With symbolic links followed, so that a link stays a link and its target gets the bytes.
  std::string path;
};

// Decides how `output` is written, without opening it. False with the reason in *failure
// ("cannot write OUTPUT: ...") for a directory, a block device (a book written over a disk
// helps nobody), a socket, or links that go round in a circle.
bool ResolveOutputTarget(const std::string& output, OutputTarget& target,
                         std::string* failure = nullptr);

// Opens a kStream or kStdout target for writing; -1 with errno on failure. A kStdout target
// gives STDOUT_FILENO, which the caller leaves open.
int OpenOutputStream(const OutputTarget& target);

// Whether `a` and `b` name one existing file (the same device and inode, symbolic links and
// hard links included).
bool IsSameFile(const std::string& a, const std::string& b);

// The mode a new file of this process gets: 0666 less the umask (read without changing it).
mode_t NewFileMode();

// Told of every temporary name an output writer makes, so that whoever handles stop signals
// can remove it; the rename that completes one runs under the same lock, so that a stop finds
// either the partial file (and removes it) or the finished output.
class PartialFileGuard {
 public:
  virtual ~PartialFileGuard() = default;
  // mkstemp of `pattern` (ending in XXXXXX), or mkdtemp when `directory`, registered in the
  // same step. The descriptor (0 for a directory), or -1 with errno set.
  virtual int CreatePartial(std::string& pattern, bool directory) = 0;
  // rename(from, to); `from` is no longer registered when it succeeded. 0 or the errno.
  virtual int CompletePartial(const std::string& from, const std::string& to) = 0;
  // `path` is no longer registered (it has been removed).
  virtual void ForgetPartial(const std::string& path) = 0;
};

struct OutputOptions {
  PartialFileGuard* guard = nullptr;
  // Whether the user named this output: only then is a device or fifo at the path written
  // into. A default or derived name that turns out to be one is refused.
  bool streamAllowed = true;
  // The name that messages give the output, when not the path written (a staged file).
  std::string shownAs;
  // Whether missing parent folders are created (for default places such as font/).
  bool createParents = false;
  // A file staged in an OutputBatch's private folder: the batch flushes the whole folder once
  // and moves it into place, so the file is not flushed on its own (one fsync a page made a
  // thousand pages take seconds).
  bool staged = false;
};

// One output being written. Open, Write as often as needed, then Commit; an output that is
// destroyed without a Commit leaves the file it replaces untouched and no temporary behind.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Abandon(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False with "cannot write OUTPUT: ..." in *failure.
  bool Open(const std::string& output, const OutputOptions& options = {},
            std::string* failure = nullptr);
  // The descriptor to write into (for writers that want one, such as a stdio stream on a dup).
  int Descriptor() const { return fd_; }
  bool Write(std::string_view bytes, std::string* failure = nullptr);
  // Flushes, closes and renames into place (a stream is only closed). Any failure removes the
  // temporary file and leaves the old output as it was.
  bool Commit(std::string* failure = nullptr);
  // Drops what was written: the temporary file is removed; nothing happens to the output.
  void Abandon();

  const OutputTarget& Target() const { return target_; }

 private:
  bool Failed(int error, std::string* failure);

  std::string output_;  // as the user named it, for messages
  OutputTarget target_;
  OutputOptions options_;
  std::string partial_;  // the temporary file of a kReplace target
  int fd_ = -1;
  mode_t mode_ = 0;  // the mode the output ends with
};

// Opens, writes and commits `bytes` as `output`.
bool WriteOutputFile(const std::string& output, std::string_view bytes,
                     const OutputOptions& options = {}, std::string* failure = nullptr);

// Puts `built`, a finished file of this process that may be moved, at `output`: renamed into
// place when both lie on one file system, else copied through an OutputFile; a stream target
// gets a copy. `built` is gone afterwards when this succeeds, and left where it was when not.
bool MoveToOutput(const std::string& built, const std::string& output,
                  const OutputOptions& options = {}, std::string* failure = nullptr);

// Several outputs in one folder that appear together or not at all (the pictures of several
// pages): each is written into a private folder ".tvl-pages.XXXXXX" beside them, and Commit
// moves them all into place. Without a Commit the private folder goes with everything in it.
class OutputBatch {
 public:
  OutputBatch() = default;
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  // Makes the private folder in `folder`.
  bool Open(const std::string& folder, PartialFileGuard* guard, std::string* failure = nullptr);
  // Checks that `output` (a file in the folder) can be replaced, and gives the path to write it
  // under in the private folder. A device, a fifo or a directory there is refused.
  bool Add(const std::string& output, std::string& staged, std::string* failure = nullptr);
  bool Commit(std::string* failure = nullptr);

 private:
  struct Entry {
    std::string output, target, staged;
  };
  void RemovePrivateFolder();

  PartialFileGuard* guard_ = nullptr;
  std::string folder_, private_;
  std::vector<Entry> entries_;
};

}  // namespace tavolin
