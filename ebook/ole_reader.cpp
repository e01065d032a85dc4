#include "ebook/ole_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/binary_file.h"
#include "platform/failure.h"

namespace tavolin {
namespace {

constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr size_t kHeaderBytes = 512;
constexpr size_t kHeaderFatEntries = 109;     // the first FAT sectors, listed in the header
constexpr size_t kEntryBytes = 128;           // one directory entry
constexpr uint32_t kLastSector = 0xFFFFFFFA;  // numbers above are markers (end of chain, free)

uint32_t Le32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}
uint16_t Le16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The sectors of a compound file, read as they are asked for.
class CompoundFile {
 public:
  CompoundFile(int fd, uint64_t size) : fd_(fd), size_(size) {}

  bool ReadHeader() {
    if (!ReadAt(0, kHeaderBytes, header_) || header_.compare(0, 8, kSignature, 8) != 0)
      return false;
    const uint16_t shift = Le16(header_, 0x1E);
    if (shift != 9 && shift != 12) return false;
    sectorBytes_ = size_t{1} << shift;
    return true;
  }

  uint32_t FirstDirectorySector() const { return Le32(header_, 0x30); }

  bool Sector(uint32_t number, std::string& bytes) {
    return number <= kLastSector &&
           ReadAt((uint64_t{number} + 1) * sectorBytes_, sectorBytes_, bytes);
  }

  // The sector after `number` in its chain, from the allocation table; kLastSector + 1 or
  // more at the end or when the table cannot be read.
  uint32_t NextSector(uint32_t number) {
    const size_t perSector = sectorBytes_ / 4;
    const uint32_t fatSector = FatSector(number / perSector);
    std::string fat;
    if (!Sector(fatSector, fat)) return ~uint32_t{0};
    return Le32(fat, (number % perSector) * 4);
  }

  // Sectors a chain may have at most: more means a loop.
  uint64_t SectorCount() const { return size_ / sectorBytes_ + 1; }
  size_t SectorBytes() const { return sectorBytes_; }

 private:
  // The number of the index-th sector of the allocation table: the header lists the first
  // 109, a chain of further sectors (each ending with the next one's number) the others.
  uint32_t FatSector(uint64_t index) {
    if (index < kHeaderFatEntries) return Le32(header_, 0x4C + index * 4);
    index -= kHeaderFatEntries;
    const size_t perSector = sectorBytes_ / 4 - 1;
    uint32_t sector = Le32(header_, 0x44);
    std::string bytes;
    for (uint64_t step = 0; step < SectorCount(); ++step) {
      if (!Sector(sector, bytes)) return ~uint32_t{0};
      if (index < perSector) return Le32(bytes, index * 4);
      index -= perSector;
      sector = Le32(bytes, perSector * 4);
    }
    return ~uint32_t{0};
  }

  bool ReadAt(uint64_t offset, size_t length, std::string& bytes) {
    if (offset + length > size_) return false;
    bytes.assign(length, '\0');
    int error = 0;
    return tavolin::ReadAt(fd_, offset, bytes.data(), length, error) ==
           static_cast<int64_t>(length);
  }

  int fd_;
  uint64_t size_;
  std::string header_;
  size_t sectorBytes_ = 512;
};

bool Has(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool IsOleFile(std::string_view head) {
  return head.size() >= 8 && head.compare(0, 8, std::string_view(kSignature, 8)) == 0;
}

bool IsOleFile(const FormatProbe& probe) {
  return IsOleFile(probe.Head());
}

bool IsOleFileAt(const std::string& path) {
  int error = 0;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return false;
  std::string head(8, '\0');
  const int64_t n = ReadAt(fd, 0, head.data(), head.size(), error);
  close(fd);
  return n == static_cast<int64_t>(head.size()) && IsOleFile(head);
}

std::vector<std::string> OleEntryNames(const std::string& path) {
  std::vector<std::string> names;
  int error = 0;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return names;
  struct stat status {};
  if (fstat(fd, &status) == 0) {
    CompoundFile file(fd, static_cast<uint64_t>(status.st_size));
    std::string sector;
    uint32_t at = file.ReadHeader() ? file.FirstDirectorySector() : ~uint32_t{0};
    for (uint64_t step = 0; step < file.SectorCount() && file.Sector(at, sector); ++step) {
      for (size_t entry = 0; entry + kEntryBytes <= file.SectorBytes(); entry += kEntryBytes) {
        const size_t length = std::min<size_t>(Le16(sector, entry + 0x40), 64);
        if (sector[entry + 0x42] == 0 || length < 2) continue;  // an unused entry
        std::string name;
        for (size_t i = 0; i + 2 <= length - 2; i += 2) {
          const uint16_t c = Le16(sector, entry + i);
          name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        }
        names.push_back(std::move(name));
      }
      at = file.NextSector(at);
    }
  }
  close(fd);
  return names;
}

bool RefuseOleDocument(const std::string& path, std::string* failure) {
  const std::vector<std::string> names = OleEntryNames(path);
  if (Has(names, "EncryptedPackage"))
    return Fail(failure, path +
                             " is protected by a password, and its text cannot be read: open it "
                             "in your word processor, remove the password and save it as .docx");
  if (Has(names, "WordDocument"))
    return Fail(failure, path +
                             " is an old binary Word document (.doc), which is not read: open it "
                             "in your word processor and save it as .docx");
  return Fail(failure, path +
                           " is an old binary office document (an OLE compound file), which is "
                           "not read: save it as .docx, .odt or .rtf");
}

bool ReadOle(const std::string& path, const EbookReadOptions&, CTextWriter&, EbookInfo&, bool,
             std::string* failure) {
  return RefuseOleDocument(path, failure);
}

}  // namespace tavolin
