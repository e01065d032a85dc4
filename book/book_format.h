// The TVL book file, byte by byte, and WriteBookHead, which writes a new book file up to the
// end of its compressed text.
//
// All integers are little-endian. Sections, in order, with nothing between them:
//   BookHeader         13 bytes  "TVL VER ", version (1, or 2 when FontNames follow), ".00", 0
//   FontNames          version 2 only: u16 F, family name, u16 N, font name (no terminators)
//   NameField          23 bytes  book name (at most 18 bytes, zero-filled to 19), u32 C
//   CompressedSection  C bytes   1029-byte CodeTable, then the Huffman bit stream
//   BookmarkBlock      267 bytes u16 code page, u16 status, u16 page count P, 9 bookmarks
//   PageIndex          4 * (P + 1) bytes of PagePosition
// T, the offset of the CompressedSection, is 36 in a version-1 file and 40 + F + N otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "font/code_page.h"
#include "platform/failure.h"

namespace tavolin {

inline constexpr char kBookMagic[] = "TVL VER ";  // 8 bytes, ending in a blank
inline constexpr size_t kBookHeaderSize = 13;
inline constexpr size_t kNameFieldSize = 23;
inline constexpr size_t kBookNameField = 19;  // name bytes and terminator
inline constexpr size_t kBookNameMax = 18;
inline constexpr char kDefaultBookName[] = "Book";
inline constexpr size_t kMaxFontNameLength = 0xFFFF;
// T of a version-1 file: BookHeader and NameField, no FontNames.
inline constexpr size_t kVersion1SectionOffset = kBookHeaderSize + kNameFieldSize;

// CodeTable: u32 text length, u32 C, u8 valid bits of the last stream byte (1..8, 0 for an
// empty text), then 255 node records (u16 left, u16 right) for the internal nodes 256..510.
// Leaves 0..255 stand for the byte values; node 510 is the root; a 0 bit goes left.
inline constexpr size_t kCodeTableSize = 1029;
inline constexpr size_t kNodeRecordsOffset = 9;
inline constexpr int kLeafCount = 256;
inline constexpr int kNodeCount = 511;
inline constexpr int kRootNode = 510;

// BookmarkBlock.
inline constexpr size_t kBookmarkBlockSize = 267;
inline constexpr size_t kBookmarkSize = 29;
inline constexpr int kBookmarkCount = 9;
inline constexpr uint16_t kUnusedBookmark = 0xFFFF;
inline constexpr char kUnusedBookmarkLabel[] = "Unused book mark";
inline constexpr uint16_t kStatusComplete = 0;
inline constexpr uint16_t kStatusFailed = 0xFFFF;

// A PagePosition is a bit position in the stream: bits 24..31 count the unread bits of the
// current byte (8 at its most significant bit, down to 1), bits 0..23 give that byte's offset
// in the book file. 0xFFFFFFFF means none (the stream is used up). A value whose top byte is 0
// is read as the byte after the one named, with 8 unread bits; writers never produce it.
using PagePosition = uint32_t;
inline constexpr PagePosition kNoPosition = 0xFFFFFFFF;

constexpr PagePosition MakePagePosition(uint32_t unreadBits, uint32_t offset) {
  return (unreadBits << 24) | (offset & 0xFFFFFF);
}
constexpr uint32_t PositionOffset(PagePosition p) {
  return p & 0xFFFFFF;
}
constexpr uint32_t PositionUnreadBits(PagePosition p) {
  return p >> 24;
}
// Turns the top-byte-0 form into the ordinary one.
constexpr PagePosition NormalizePosition(PagePosition p) {
  return (p >> 24) == 0 ? ((p + 1) & 0xFFFFFF) + 0x08000000 : p;
}

// Limits of the field widths: a PagePosition holds 24 bits of offset and P has 16 bits.
inline constexpr uint64_t kBookFileSizeLimit = uint64_t{1} << 24;  // files stay below this
inline constexpr uint32_t kMaxPageCount = 0xFFFF;

inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t GetLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// "the book file would be at least SIZE bytes; a book file must stay below ... bytes (16 MiB)".
std::string BookTooLargeReason(uint64_t size);

// 2 when both names are non-empty (and fit their 16-bit lengths), else 1.
uint8_t BookVersion(const std::string& fontFamily, const std::string& fontName);
// The book name as ReadBookHead gives it back from the NameField: the default name for none,
// cut to kBookNameMax bytes and before a zero byte.
std::string NameFieldText(const std::string& bookName);
// BookHeader, FontNames and NameField for a CompressedSection of `sectionLength` bytes; its
// size is T.
std::string BookHeadBytes(const std::string& bookName, const std::string& fontFamily,
                          const std::string& fontName, uint32_t sectionLength);
// A BookmarkBlock image with nine unused bookmarks.
std::string BookmarkBlockBytes(CodePage codePage, uint16_t status, uint16_t pageCount);

enum class BookHeadWriteStatus {
  kOk,
  kNoTempFile,        // nothing was created; builtPath is empty
  kSourceUnreadable,  // the book file holds the section of an empty text
  kTextTooLarge,      // too long for any book file; the section of an empty text
  kFontNameTooLong,   // written as version 1, without the names
  kWriteFailed,       // the book file is short or wrong
};

struct BookHeadResult : StatusResult<BookHeadWriteStatus> {
  using Status = BookHeadWriteStatus;
  uint64_t sourceBytes = 0;  // with kTextTooLarge: the length of the source
};

// The head of a book file as it lies on disk: BookHeader, FontNames and NameField.
enum class BookHeadReadStatus {
  kOk,
  kHeaderShort,  // the file ends inside the BookHeader
  kNotBook,      // the BookHeader lacks the magic
  kCutShort,     // the file ends inside the FontNames or the NameField
  kReadFailed,   // a read failed; `error` holds errno
};

struct BookHead : StatusResult<BookHeadReadStatus> {
  using Status = BookHeadReadStatus;
  uint8_t version = 0;
  std::string fontFamily, fontName;  // empty in a version-1 file
  std::string bookName;
  uint32_t sectionOffset = 0;  // T
  uint32_t sectionLength = 0;  // C, from the NameField
};

// Reads and checks the head of the book file open on `fd`.
BookHead ReadBookHead(int fd);

class EncodedTextObserver;
struct SectionText;

// Writes a new book file in the temporary directory: BookHeader, FontNames (version 2),
// NameField and CompressedSection. `builtPath` receives the new file's path; it is empty only
// with kNoTempFile. `observer`, when given, sees both readings of the text (not when the font
// names do not fit).
BookHeadResult WriteBookHead(const std::string& sourcePath, std::string& builtPath,
                             const std::string& bookName, const std::string& fontFamily,
                             const std::string& fontName, EncodedTextObserver* observer = nullptr);
// The same for a text open on a descriptor (book/section_writer.h).
BookHeadResult WriteBookHead(SectionText text, std::string& builtPath, const std::string& bookName,
                             const std::string& fontFamily, const std::string& fontName,
                             EncodedTextObserver* observer = nullptr);

}  // namespace tavolin
