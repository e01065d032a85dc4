// Opening a file that must be a regular file (a source text, a book, a file to send) without
// ever waiting: a fifo with no writer, or a device, would block an ordinary open for ever.
#pragma once

#include <string>

namespace tavolin {

// The error of OpenRegularFile for a file that exists but is neither a regular file nor a
// directory. Negative, so that it is no errno value.
inline constexpr int kNotRegularFile = -1;

// Opens `path` read-only with O_NONBLOCK and O_NOCTTY, checks with fstat that it is a regular
// file and clears O_NONBLOCK again. Returns the descriptor (O_CLOEXEC), or -1 with `error`
// set: the errno of the open, EISDIR for a directory, kNotRegularFile for anything else.
int OpenRegularFile(const std::string& path, int& error);

// strerror's text, and "not a regular file" for kNotRegularFile.
std::string OpenErrorText(int error);

}  // namespace tavolin
