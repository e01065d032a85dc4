// Where a program writes the file the user named as its output, and whether two names are one
// file. A regular file is replaced whole (a new file renamed over it), but a terminal, /dev/null
// or a fifo must stay what it is and only receive the bytes.
#pragma once

#include <string>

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
// ("cannot write OUTPUT: ...") for a block device (a book written over a disk helps nobody), a
// socket, or links that go round in a circle.
bool ResolveOutputTarget(const std::string& output, OutputTarget& target,
                         std::string* failure = nullptr);

// Opens a kStream or kStdout target for writing; -1 with errno on failure. A kStdout target
// gives STDOUT_FILENO, which the caller leaves open.
int OpenOutputStream(const OutputTarget& target);

// Whether `a` and `b` name one existing file (the same device and inode, symbolic links and
// hard links included).
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace tavolin
