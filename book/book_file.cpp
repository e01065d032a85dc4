#include "book/book_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "book/file_region_stream.h"
#include "book/huffman_reader.h"
#include "platform/binary_file.h"
#include "platform/failure.h"

namespace tavolin {

std::optional<CBookFile> CBookFile::Open(const std::string& path, std::string* failure) {
  int err = 0;
  UniqueFd fd = OpenRegularFileForReading(path, err);
  if (!fd.IsOpen()) {
    Fail(failure, "cannot open " + path + ": " + ErrorText(err));
    return std::nullopt;
  }
  int64_t size = FileLength(fd.Get(), err);
  if (size < 0) {
    Fail(failure, "cannot read " + path + ": " + ErrorText(err));
    return std::nullopt;
  }
  CBookFile book;
  book.path_ = path;
  BookFileInfo& info = book.info_;
  info.fileSize = static_cast<uint64_t>(size);
  // Reads `count` bytes at `offset`; false when the file ends before them or a read fails.
  // Only the fields are read, never the compressed text.
  bool readFailed = false;
  // A range past the file's end leaves readFailed unset, which cutShort reports as a short file; a
  // failed read sets it and is reported with its errno.
  auto readAt = [&](uint64_t offset, void* out, size_t count) {
    if (offset + count > info.fileSize) return false;
    if (ReadAt(fd.Get(), offset, out, count, err) != static_cast<int64_t>(count)) {
      readFailed = true;
      return false;
    }
    return true;
  };
  auto cutShort = [&] {
    // A read that came back short without an errno is reported as EIO.
    Fail(failure, readFailed ? "cannot read " + path + ": " + ErrorText(err ? err : EIO)
                             : path + " is cut short");
    return std::nullopt;
  };

  const BookHead head = ReadBookHead(fd.Get());
  switch (head.status) {
    case BookHead::Status::kOk:
      break;
    case BookHead::Status::kHeaderShort:
    case BookHead::Status::kNotBook:
      Fail(failure, path + " is not a book file");
      return std::nullopt;
    case BookHead::Status::kCutShort:
      return cutShort();
    case BookHead::Status::kReadFailed:
      err = head.error;
      readFailed = true;
      return cutShort();
  }
  info.version = head.version;
  info.fontFamily = head.fontFamily;
  info.fontName = head.fontName;
  info.bookName = head.bookName;
  info.sectionLength = head.sectionLength;
  info.sectionOffset = head.sectionOffset;
  uint8_t table[9];
  // Only nine bytes are needed, but the whole table must fit in the file.
  if (!readAt(info.sectionOffset, table, sizeof table) ||
      info.sectionOffset + uint64_t{kCodeTableSize} > info.fileSize)
    return cutShort();
  info.textLength = GetLe32(table);
  info.validBits = table[8];
  // The bookmark block follows the compressed section directly; the sum is made in 64 bits.
  uint64_t block = uint64_t{info.sectionOffset} + info.sectionLength;
  uint8_t blockHead[6];
  if (!readAt(block, blockHead, sizeof blockHead) || block + kBookmarkBlockSize > info.fileSize)
    return cutShort();
  info.codePage = GetLe16(blockHead);
  info.status = GetLe16(blockHead + 2);
  info.pageCount = GetLe16(blockHead + 4);
  // The index as far as the file holds it (a failed build may have written none).
  uint64_t index = block + kBookmarkBlockSize;
  // One entry more than pages, since each page ends where the next entry points. With 10 pages and
  // 20 bytes left, min(11, 5) keeps 5 entries. The check above ensures the subtraction cannot go
  // below zero.
  uint64_t entries = std::min<uint64_t>(info.pageCount + 1u, (info.fileSize - index) / 4);
  std::vector<uint8_t> raw(4 * entries);
  if (!raw.empty() && !readAt(index, raw.data(), raw.size())) return cutShort();
  for (uint64_t k = 0; k < entries; ++k) info.pageIndex.push_back(GetLe32(raw.data() + 4 * k));
  return book;
}

PagePosition CBookFile::TextEnd() const {
  if (info_.validBits == 8) return kNoPosition;
  // With validBits 3, section offset 1000 and length 200, this is bit value 5 in byte 1199.
  return MakePagePosition(8u - info_.validBits, info_.sectionOffset + info_.sectionLength - 1);
}

bool CBookFile::PagesHoldWholeText() const {
  // The count is compared first, which also ensures that back() has an entry to return.
  return info_.pageIndex.size() == info_.pageCount + 1u && info_.pageIndex.back() == TextEnd();
}

std::string MissingPageText(const BookFileInfo& info, uint32_t page) {
  if (page >= info.pageCount) {
    return "the book has no page " + std::to_string(page + 1) + " (it has " +
           std::to_string(info.pageCount) + ")";
  }
  // Page k needs entries k and k + 1: three entries serve pages 0 and 1, and page 2 is refused.
  // Messages count pages from 1.
  if (page + 1 >= info.pageIndex.size()) {
    return "the page index is cut short: " + std::to_string(info.pageIndex.size()) + " of " +
           std::to_string(info.pageCount + 1) + " entries";
  }
  return "";
}

bool CBookFile::ReadPage(uint32_t page, std::string& text, std::string* failure) const {
  // Cleared before any check, so a failure leaves no text of an earlier page behind.
  text.clear();
  if (const std::string missing = MissingPageText(info_, page); !missing.empty()) {
    return Fail(failure, missing);
  }
  int err = 0;
  UniqueFd fd = OpenRegularFileForReading(path_, err);
  if (!fd.IsOpen()) {
    return Fail(failure, "cannot open " + path_ + ": " + ErrorText(err));
  }
  // The region limits the decoder to the compressed section and borrows the descriptor, so fd must
  // stay open until the loop below is done.
  auto region = CFileRegionStream::Create(fd.Get(), info_.sectionOffset, info_.sectionLength);
  auto reader = region ? CHuffmanReader::Create(*region) : nullptr;
  if (!reader) {
    return Fail(failure, "the compressed text of " + path_ + " is damaged");
  }
  PagePosition end = info_.pageIndex[page + 1];
  // Positions in the index come from the file, so one outside the section is reported here as a
  // failure.
  if (reader->Seek(info_.pageIndex[page]) != kSeekOk) {
    return Fail(failure,
                "page " + std::to_string(page + 1) + " starts outside the compressed text");
  }
  // One byte at a time until the reader reaches the next page's start (or the text's end).
  uint8_t byte;
  while (reader->Compare(reader->Tell(), end) < 0 && reader->Read(&byte, 1) == 1)
    text += static_cast<char>(byte);
  return true;
}

}  // namespace tavolin
