#include "book/book_file.h"

#include <fcntl.h>

#include <cstring>

#include "book/binary_file.h"
#include "book/file_region_stream.h"
#include "book/huffman_reader.h"

namespace tavolin {

std::optional<CBookFile> CBookFile::Open(const std::string& path, std::string& error) {
  int err = 0;
  UniqueFd fd = OpenFile(path, O_RDONLY, err);
  if (!fd.IsOpen()) {
    error = "cannot open " + path + ": " + ErrorText(err);
    return std::nullopt;
  }
  int64_t size = FileLength(fd.Get(), err);
  std::string bytes;
  if (size >= 0) {
    bytes.resize(static_cast<size_t>(size));
    if (ReadAt(fd.Get(), 0, bytes.data(), bytes.size(), err) != size) size = -1;
  }
  if (size < 0) {
    error = "cannot read " + path + ": " + ErrorText(err ? err : EIO);
    return std::nullopt;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  auto cutShort = [&] {
    error = path + " is cut short";
    return std::nullopt;
  };

  CBookFile book;
  book.path_ = path;
  BookFileInfo& info = book.info_;
  info.fileSize = bytes.size();
  if (bytes.size() < kBookHeaderSize || std::memcmp(p, kBookMagic, 8) != 0) {
    error = path + " is not a book file";
    return std::nullopt;
  }
  info.version = p[8];
  uint64_t at = kBookHeaderSize;
  if (static_cast<int8_t>(info.version) >= 2) {
    std::string* names[2] = {&info.fontFamily, &info.fontName};
    for (std::string* name : names) {
      if (at + 2 > bytes.size()) return cutShort();
      uint16_t length = GetLe16(p + at);
      if (at + 2 + length > bytes.size()) return cutShort();
      name->assign(bytes, at + 2, length);
      at += 2 + length;
    }
  }
  if (at + kNameFieldSize > bytes.size()) return cutShort();
  info.bookName.assign(reinterpret_cast<const char*>(p + at),
                       strnlen(reinterpret_cast<const char*>(p + at), kBookNameField));
  info.sectionLength = GetLe32(p + at + kBookNameField);
  info.sectionOffset = static_cast<uint32_t>(at + kNameFieldSize);
  uint64_t table = info.sectionOffset;
  if (table + kCodeTableSize > bytes.size()) return cutShort();
  info.textLength = GetLe32(p + table);
  info.validBits = p[table + 8];
  uint64_t block = table + info.sectionLength;
  if (block + kBookmarkBlockSize > bytes.size()) return cutShort();
  info.codePage = GetLe16(p + block);
  info.status = GetLe16(p + block + 2);
  info.pageCount = GetLe16(p + block + 4);
  uint64_t index = block + kBookmarkBlockSize;
  for (uint32_t k = 0; k <= info.pageCount && index + 4 * (k + 1) <= bytes.size(); ++k)
    info.pageIndex.push_back(GetLe32(p + index + 4 * k));
  return book;
}

PagePosition CBookFile::TextEnd() const {
  if (info_.validBits == 8) return kNoPosition;
  return MakePagePosition(8u - info_.validBits, info_.sectionOffset + info_.sectionLength - 1);
}

bool CBookFile::PagesHoldWholeText() const {
  return info_.pageIndex.size() == info_.pageCount + 1u && info_.pageIndex.back() == TextEnd();
}

bool CBookFile::ReadPage(uint32_t page, std::string& text, std::string& error) const {
  text.clear();
  if (page >= info_.pageCount || page + 1 >= info_.pageIndex.size()) {
    error = "the book has no page " + std::to_string(page + 1) + " (it has " +
            std::to_string(info_.pageCount) + ")";
    return false;
  }
  int err = 0;
  UniqueFd fd = OpenFile(path_, O_RDONLY, err);
  if (!fd.IsOpen()) {
    error = "cannot open " + path_ + ": " + ErrorText(err);
    return false;
  }
  auto region = CFileRegionStream::Create(fd.Get(), info_.sectionOffset, info_.sectionLength);
  auto reader = region ? CHuffmanReader::Create(*region) : nullptr;
  if (!reader) {
    error = "the compressed text of " + path_ + " is damaged";
    return false;
  }
  PagePosition end = info_.pageIndex[page + 1];
  if (reader->Seek(info_.pageIndex[page]) != kSeekOk) {
    error = "page " + std::to_string(page + 1) + " starts outside the compressed text";
    return false;
  }
  // One byte at a time until the reader reaches the next page's start (or the text's end).
  uint8_t byte;
  while (reader->Compare(reader->Tell(), end) < 0 && reader->Read(&byte, 1) == 1)
    text += static_cast<char>(byte);
  return true;
}

}  // namespace tavolin
