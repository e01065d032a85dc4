// Font files: opening one by name (working directory first, then the font directory) and
// listing the files of the font directory that a font class can open.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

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

// Where the one font directory came from.
enum class FontDirectoryOrigin {
  kGiven,             // fixed by the caller (tvl --font-dir)
  kWorkingDirectory,  // ./font of the working directory at start-up
  kDataHome,          // $XDG_DATA_HOME/tavolin/font, ~/.local/share/tavolin/font by default
  kInstallation,      // share/tavolin/font of the installation, beside the executable's bin/
  kNone,              // none of the places exists: ./font of the working directory, as named
};

// What the search for the font directory starts from; an empty field leaves its place out.
struct FontDirectorySearch {
  std::string workingDirectory;  // absolute
  std::string xdgDataHome;       // $XDG_DATA_HOME as set; used only when absolute
  std::string home;              // $HOME, for ~/.local/share when XDG_DATA_HOME is not usable
  std::string executable;        // the running program's absolute path
};

struct FontDirectoryPlace {
  FontDirectoryOrigin origin;
  std::string path;  // ends with '/'
};

// The places in the order they are tried: working directory, data home, installation.
std::vector<FontDirectoryPlace> FontDirectoryPlaces(const FontDirectorySearch& search);
// The first place that is a directory; the working directory's place, marked kNone, when
// none is (so that messages and `tvl gb2312-font` name the place a user would expect).
FontDirectoryPlace ChooseFontDirectory(const std::vector<FontDirectoryPlace>& places);
// The places that are directories, in order.
std::vector<FontDirectoryPlace> ExistingFontDirectories(
    const std::vector<FontDirectoryPlace>& places);
// The search inputs of this process: its working directory, environment and executable.
FontDirectorySearch CurrentFontDirectorySearch();

// The longest font file name: the handheld and the name buffers of the listing hold 35 bytes.
inline constexpr size_t kMaxFontFileName = 35;

// Where an external font goes on the handheld: this directory followed by the font's name.
inline constexpr char kRemoteFontDirectory[] = "/system/font/";
// The longest path the handheld takes.
inline constexpr size_t kMaxRemotePath = 255;
// Whether `name` can name a font file that is sent to the handheld: not empty, no "/" (which
// would reach outside the font directory here and under kRemoteFontDirectory there), and
// kRemoteFontDirectory + name at most kMaxRemotePath bytes. Family names follow the same rule.
bool IsFontFileName(const std::string& name);

// Opens `name` as given (relative to the working directory), else in the first font folder
// that holds it (FontDirectoryList).
// Only regular files get a stream; a directory gives a reference without one; anything else
// (fifo, device, socket) is treated as absent so that opening it can neither block nor
// consume a device.
std::optional<FontFileRef> OpenFontFile(const std::string& name);

// The name of the next file of the font folders (their union by name, the first folder's file
// for a name that several hold), in byte-wise name order, that `fontClass` can open; the first
// one for nullopt. A previous name that is not among those files ends the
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
