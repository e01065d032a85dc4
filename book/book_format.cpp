#include "book/book_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "book/section_writer.h"
#include "platform/binary_file.h"
#include "platform/temp_file.h"

namespace tavolin {
namespace {

// Each name's length is stored in 16 bits, so a longer one would have its length truncated and
// shift everything behind it.
bool NamesFit(const std::string& fontFamily, const std::string& fontName) {
  return fontFamily.size() <= kMaxFontNameLength && fontName.size() <= kMaxFontNameLength;
}

void AppendLe16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

}  // namespace

std::string BookTooLargeReason(uint64_t size) {
  return "the book file would be at least " + std::to_string(size) +
         " bytes; a book file must stay below " + std::to_string(kBookFileSizeLimit) + " bytes (" +
         std::to_string(kBookFileSizeLimit >> 20) + " MiB)";
}

BookHead ReadBookHead(int fd) {
  using Status = BookHead::Status;
  BookHead head;
  // Reads `count` bytes at `offset`; false, with the status set, when they are not all there.
  auto readAt = [&](uint64_t offset, void* out, size_t count, Status whenShort) {
    const int64_t got = ReadAt(fd, offset, out, count, head.error);
    // A short count means the file ended and takes the caller's status; a negative one is a failed
    // read, with its cause already in head.error.
    if (got == static_cast<int64_t>(count)) return true;
    head.status = got < 0 ? Status::kReadFailed : whenShort;
    return false;
  };
  uint8_t header[kBookHeaderSize];
  if (!readAt(0, header, sizeof header, Status::kHeaderShort)) return head;
  if (std::memcmp(header, kBookMagic, 8) != 0) {
    head.status = Status::kNotBook;
    return head;
  }
  head.version = header[8];
  uint64_t at = kBookHeaderSize;
  // The comparison is signed, so version bytes 0x80 to 0xFF count as negative and are read without
  // FontNames, like version 1.
  if (static_cast<int8_t>(head.version) >= 2) {
    for (std::string* name : {&head.fontFamily, &head.fontName}) {
      uint8_t length[2];
      if (!readAt(at, length, 2, Status::kCutShort)) return head;
      name->resize(GetLe16(length));
      if (!readAt(at + 2, name->data(), name->size(), Status::kCutShort)) return head;
      at += 2 + name->size();
    }
  }
  uint8_t nameField[kNameFieldSize];
  if (!readAt(at, nameField, sizeof nameField, Status::kCutShort)) return head;
  // strnlen stops at 19 bytes, so a name field without a terminator is not read past its end.
  head.bookName.assign(reinterpret_cast<const char*>(nameField),
                       strnlen(reinterpret_cast<const char*>(nameField), kBookNameField));
  head.sectionLength = GetLe32(nameField + kBookNameField);
  // With F = 5 and N = 7, `at` is 13 + 7 + 9 = 29 here and T is 52, which is 40 + F + N.
  head.sectionOffset = static_cast<uint32_t>(at + kNameFieldSize);
  return head;
}

uint8_t BookVersion(const std::string& fontFamily, const std::string& fontName) {
  return !fontFamily.empty() && !fontName.empty() && NamesFit(fontFamily, fontName) ? 2 : 1;
}

std::string NameFieldText(const std::string& bookName) {
  const std::string name = bookName.empty() ? std::string(kDefaultBookName) : bookName;
  // ReadBookHead stops at the first zero of the field.
  return name.substr(0, std::min(name.find('\0'), kBookNameMax));
}

std::string BookHeadBytes(const std::string& bookName, const std::string& fontFamily,
                          const std::string& fontName, uint32_t sectionLength) {
  std::string head(kBookMagic, 8);
  uint8_t version = BookVersion(fontFamily, fontName);
  head += static_cast<char>(version);
  head += ".00";
  head += '\0';
  if (version == 2) {
    AppendLe16(head, static_cast<uint16_t>(fontFamily.size()));
    head += fontFamily;
    AppendLe16(head, static_cast<uint16_t>(fontName.size()));
    head += fontName;
  }
  uint8_t nameField[kNameFieldSize] = {};
  const std::string name = bookName.empty() ? std::string(kDefaultBookName) : bookName;
  // The field is zero-filled and one byte longer than the longest name, so it stays terminated.
  std::memcpy(nameField, name.data(),  // NOLINT(bugprone-not-null-terminated-result)
              std::min(name.size(), kBookNameMax));
  PutLe32(nameField + kBookNameField, sectionLength);
  head.append(reinterpret_cast<const char*>(nameField), sizeof nameField);
  return head;
}

std::string BookmarkBlockBytes(CodePage codePage, uint16_t status, uint16_t pageCount) {
  std::string block(kBookmarkBlockSize, '\0');
  auto* p = reinterpret_cast<uint8_t*>(block.data());
  PutLe16(p, static_cast<uint16_t>(codePage));
  PutLe16(p + 2, status);
  PutLe16(p + 4, pageCount);
  // The bookmarks start after the three 16-bit fields; the ninth begins at 6 + 8 * 29 = 238 and
  // ends at 267, the block's size. Its label is copied with the terminator, and the rest stays
  // zero.
  for (int i = 0; i < kBookmarkCount; ++i) {
    uint8_t* mark = p + 6 + i * kBookmarkSize;
    PutLe16(mark, kUnusedBookmark);
    std::memcpy(mark + 2, kUnusedBookmarkLabel, sizeof kUnusedBookmarkLabel);
  }
  return block;
}

BookHeadResult WriteBookHead(const std::string& sourcePath, std::string& builtPath,
                             const std::string& bookName, const std::string& fontFamily,
                             const std::string& fontName, EncodedTextObserver* observer) {
  SectionText text;
  const UniqueFd source = OpenRegularFileForReading(sourcePath, text.openError);
  text.fd = source.Get();
  return WriteBookHead(text, builtPath, bookName, fontFamily, fontName, observer);
}

BookHeadResult WriteBookHead(SectionText text, std::string& builtPath, const std::string& bookName,
                             const std::string& fontFamily, const std::string& fontName,
                             EncodedTextObserver* observer) {
  using Status = BookHeadResult::Status;
  BookHeadResult result;
  builtPath.clear();

  TempFile built = CreateTempFile();
  if (built.path.empty()) {
    result.status = Status::kNoTempFile;
    result.error = built.error;
    return result;
  }
  builtPath = built.path;
  int error = 0;
  UniqueFd out = OpenFile(builtPath, O_WRONLY | O_TRUNC, error);
  if (!out.IsOpen()) {
    result.status = Status::kWriteFailed;
    result.error = error;
    return result;
  }

  // The head's length does not depend on C, which is known once the section is written.
  const size_t sectionOffset = BookHeadBytes(bookName, fontFamily, fontName, 0).size();
  const SectionWriteResult section = WriteSection(
      text, out.Get(), sectionOffset, NamesFit(fontFamily, fontName) ? observer : nullptr);
  switch (section.status) {
    case SectionWriteStatus::kOk:
      break;
    case SectionWriteStatus::kSourceUnreadable:
    case SectionWriteStatus::kSourceChanged:
      result.status = Status::kSourceUnreadable;
      result.error = section.error;
      break;
    case SectionWriteStatus::kSourceTooLarge:
      result.status = Status::kTextTooLarge;
      result.sourceBytes = section.sourceBytes;
      break;
    case SectionWriteStatus::kOutputFailed:
      result.status = Status::kWriteFailed;
      result.error = section.error;
      break;
  }
  if (result.status == Status::kOk && !NamesFit(fontFamily, fontName))
    result.status = Status::kFontNameTooLong;

  const std::string head = BookHeadBytes(bookName, fontFamily, fontName, section.sectionLength);
  bool ok = WriteAt(out.Get(), 0, head.data(), head.size(), error);
  if (ok) {
    error = out.Reset();
    ok = error == 0;
  }
  if (!ok && result.status != Status::kSourceUnreadable && result.status != Status::kTextTooLarge &&
      result.status != Status::kWriteFailed) {
    result.status = Status::kWriteFailed;
    result.error = error;
  }
  return result;
}

}  // namespace tavolin
