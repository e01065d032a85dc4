// Font files: opening one by name (working directory first, then the font directory) and
// listing the files of the font directory that a font class can open.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "font/glyph_font.h"

namespace tavolin {

// An open file descriptor, closed with the object. Reads use pread, so that nothing is
// buffered between the file and the font: each read sees the file as it is.
class FileStream {
 public:
  FileStream() = default;
  explicit FileStream(int fd) : fd_(fd) {}
  FileStream(FileStream&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileStream& operator=(FileStream&& other) noexcept;
  ~FileStream();
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  explicit operator bool() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// An opened font file, or a directory (no stream) under the name asked for.
struct FontFileRef {
  FileStream stream;  // closed (false) when `path` names a directory
  std::string path;   // the path as opened, one trailing '/' removed
};

// The longest font file name: the handheld and the name buffers of the listing hold 35 bytes.
inline constexpr size_t kMaxFontFileName = 35;

// Opens `name` as given (relative to the working directory), else under the font directory.
// Only regular files get a stream; a directory gives a reference without one; anything else
// (fifo, device, socket) is treated as absent so that opening it can neither block nor
// consume a device.
std::optional<FontFileRef> OpenFontFile(const std::string& name);

// The name of the next file of the font directory, in byte-wise name order, that `fontClass`
// can open; the first one for nullopt. A previous name that is not among those files ends the
// enumeration.
std::optional<std::string> NextFontFile(const FontClass& fontClass,
                                        const std::optional<std::string>& previous);

// While an object of this class lives, NextFontFile on the same thread lists the font directory
// once and walks that one listing on every later call, instead of listing the whole directory
// again for each name: enumerating n fonts then costs one listing rather than n. The files are
// still opened on every call, and a change of the font directory's path lists it anew. A file
// added or removed during the snapshot's life is not seen by it. Snapshots may nest; the
// outermost one decides.
class FontDirectorySnapshot {
 public:
  FontDirectorySnapshot();
  ~FontDirectorySnapshot();
  FontDirectorySnapshot(const FontDirectorySnapshot&) = delete;
  FontDirectorySnapshot& operator=(const FontDirectorySnapshot&) = delete;
};

// Reads exactly `out.size()` bytes at `offset`; false on a failed or short read.
bool ReadFontFileAt(const FontFileRef& file, uint64_t offset, std::span<uint8_t> out);
// The length of the opened file, or nullopt when it cannot be told.
std::optional<uint64_t> FontFileLength(const FontFileRef& file);

}  // namespace tavolin
