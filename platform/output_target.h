// The one way a program writes a file the user named as its output. A regular file (or a new
// name) is replaced whole: the bytes go into a hidden temporary file ".NAME.XXXXXX" in the same
// folder, which is flushed to the disk and renamed over NAME, and then the folder is flushed,
// so that NAME is either the old file or the complete new one, even after a crash. The file
// being replaced keeps its permission bits, and its owner and group where this process may give
// them (root replacing a user's book); a new file gets 0666 less the umask. A terminal,
// /dev/null or a fifo must stay what it is and only receive the bytes, and "-" is standard
// output. No output may be a file the command reads.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/binary_file.h"
#include "platform/temporary_files.h"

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

// The folder that a file written as `output` lies in, links followed ("." for a bare name), or
// `output` itself when it is a directory (the pages of tvl render); empty for standard output,
// a device or a fifo.
std::string OutputFolder(const std::string& output);

// Opens a kStream or kStdout target for writing; -1 with errno on failure. A kStdout target
// gives STDOUT_FILENO, which the caller leaves open.
int OpenOutputStream(const OutputTarget& target);

// The mode a new file of this process gets: 0666 less the umask (read without changing it).
mode_t NewFileMode();

// Whether `output` names one of the files the command reads (the same file: another spelling,
// a hard link, a symbolic link; "-" when standard output is one): false, with "OUTPUT is the
// INPUT itself; give another OUTPUT" in *failure, when it does. Writing it would destroy the
// input before it is read, or in its place.
bool OutputIsNoInput(const std::string& output, const std::vector<std::string>& inputs,
                     std::string* failure = nullptr);

struct OutputOptions {
  // The files the command reads, which the output must not be (OutputIsNoInput).
  std::vector<std::string> inputs;
  // Whether the user named this output: only then is a device or fifo at the path written
  // into. A default or derived name that turns out to be one is refused.
  bool streamAllowed = true;
  // The name that messages give the output, when not the path written (a staged file).
  std::string shownAs;
  // Whether missing parent folders are created (for default places such as font/).
  bool createParents = false;
  // A file staged in an OutputBatch's private folder: it is written under its own name there
  // (the folder is hidden and the batch's), and the batch flushes the whole folder once and
  // moves it into place, so the file is not flushed on its own (one fsync a page made a
  // thousand pages take seconds).
  bool staged = false;
};

// One output being written. Open, Write as often as needed, then Commit; an output that is
// destroyed without a Commit leaves the file it replaces untouched and no temporary behind. The
// hidden file is registered when made (platform/temporary_files.h) and named through the
// descriptor of its folder, so that a stop signal, or an Abandon after the folder was renamed,
// still removes it.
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
  // Flushes, closes and renames into place (a stream is only closed). The output keeps the
  // permission bits of the file it replaces, and its owner and group where this process may
  // give them. Any failure removes the temporary file and leaves the old output as it was.
  bool Commit(std::string* failure = nullptr);
  // Drops what was written: the temporary file is removed; nothing happens to the output.
  void Abandon();

 private:
  bool Failed(int error, std::string* failure);
  bool OpenReplacement(std::string* failure);

  std::string output_;  // as the user named it, for messages
  OutputTarget target_;
  OutputOptions options_;
  UniqueFd folder_;   // the folder of a kReplace target (O_PATH)
  std::string name_;  // the target's name in it
  TemporaryId partial_ = 0;
  std::string staged_;  // the name of a staged file in folder_, until committed
  int fd_ = -1;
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
// pages): each is written into a private folder ".tvl-pages.XXXXXX" beside it (one in each
// folder that the outputs, links followed, lie in, so that every move is a rename on one file
// system), and Commit moves them all into place while a stop signal waits: a failure part-way
// puts back the files already moved, so that the old outputs stay as they were. Without a Commit
// the private folders go with everything in them.
class OutputBatch {
 public:
  OutputBatch() = default;
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  // Makes the private folder in `folder`; `inputs` are the files the command reads, which no
  // output may be.
  bool Open(const std::string& folder, const std::vector<std::string>& inputs = {},
            std::string* failure = nullptr);
  // Checks that `output` (a file in the folder) can be replaced, and gives the path to write it
  // under in a private folder, with OutputOptions::staged. A device, a fifo or a directory there
  // is refused.
  bool Add(const std::string& output, std::string& staged, std::string* failure = nullptr);
  bool Commit(std::string* failure = nullptr);

 private:
  struct Private {
    UniqueFd folder;  // the folder the outputs go to (O_PATH)
    UniqueFd own;     // the private folder in it
    std::string shownFolder, path;
    TemporaryId id = 0;
    dev_t device = 0;
    ino_t inode = 0;
  };
  struct Entry {
    std::string output, name, staged;  // `name` in the folder of privates_[where]
    size_t where = 0;
  };
  enum class Moved { kNew, kExchanged, kBackedUp, kForGood };

  Private* PrivateFor(const std::string& folder, std::string* failure);
  bool PrepareEntries(std::string* failure);
  bool MoveAll(std::string* failure);
  Moved MoveOne(size_t index, int& error);
  void PutBack(size_t index, Moved moved);
  void RemovePrivateFolders();

  std::string folder_;
  std::vector<std::string> inputs_;
  std::vector<Private> privates_;
  std::vector<Entry> entries_;
};

}  // namespace tavolin
