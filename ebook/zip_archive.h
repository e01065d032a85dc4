// Reading the entries of a zip container (an EPUB, a zipped FB2) within fixed limits. Entries
// are found through the central directory, never by scanning the local headers, and each is
// inflated piece by piece with its size counted as it grows, so that an entry that claims a
// small size but inflates without end (a zip bomb) fails the read at the limit instead of
// filling memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct zip;

namespace tavolin {

struct ZipLimits {
  uint64_t entryBytes = uint64_t{64} << 20;   // inflated bytes from one entry
  uint64_t totalBytes = uint64_t{256} << 20;  // inflated bytes from the whole archive
  uint64_t entries = 10000;                   // entries in the central directory
};

class CZipArchive {
 public:
  // Opens the archive at `path` and reads its central directory. Null with one line in
  // *failure ("... is not a zip archive: ...") when the file cannot be read, is cut off or
  // damaged, or holds more entries than the limit.
  static std::unique_ptr<CZipArchive> Open(const std::string& path, std::string* failure,
                                           const ZipLimits& limits = {});
  ~CZipArchive();
  CZipArchive(const CZipArchive&) = delete;
  CZipArchive& operator=(const CZipArchive&) = delete;

  // The entry names in central-directory order.
  const std::vector<std::string>& Names() const { return names_; }
  // Whether an entry of exactly this name exists (else one that differs only in case). The
  // names are indexed once, so that a book that looks up many missing ones stays quick.
  bool Has(const std::string& name) const;

  // Inflates the entry `name` into `data`. False with one line in *failure when it is missing,
  // damaged (its checksum included), encrypted, compressed by a method this system's libzip
  // cannot inflate, or passes a limit; `data` is then empty.
  bool Read(const std::string& name, std::string& data, std::string* failure);

 private:
  CZipArchive(zip* archive, std::string path, const ZipLimits& limits);
  int64_t Locate(const std::string& name) const;

  zip* archive_;
  std::string path_;
  ZipLimits limits_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, uint64_t> exact_;  // the first entry of each name
  std::unordered_map<std::string, uint64_t> lower_;  // ... and of each name in lower case
  uint64_t totalRead_ = 0;
};

// Whether an entry is a Macintosh archiver's companion of another ("__MACOSX/...", "._NAME"):
// resource forks, never part of the book.
bool IsMacCompanion(const std::string& name);

// Whether the file starts as a zip archive does (a local header, or the end record of an empty
// archive).
bool LooksLikeZip(const std::string& head);

}  // namespace tavolin
