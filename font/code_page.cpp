/*
 * Ties each code page to its decoder, display name and iconv character set through one constant
 * table, which the three public lookups share.
 */
#include "font/code_page.h"

namespace tavolin {

namespace {

// Neither decoder holds state, so one instance of each serves every caller.
const SingleByteDecoder kSingleByteDecoder;
const Gb2312Decoder kGb2312Decoder;

struct CodePageRow {
  CodePage value;
  const CharDecoder* decoder;
  const char* name;
  // For GB2312 this differs from WindowsCodePageFor, which names CP936.
  const char* iconvCharset;
};

// In value order; every lookup scans it, and a value that is not here yields nothing.
const CodePageRow kCodePages[] = {
    {kLatin1, &kSingleByteDecoder, "Latin1", "CP1252"},
    {kCyrillic, &kSingleByteDecoder, "Cyrillic", "CP1251"},
    {kGb2312, &kGb2312Decoder, "GB2312", "GB2312"},
    {kLatin2, &kSingleByteDecoder, "Latin2", "CP1250"},
};

// Compares the full signed value without narrowing, so -1 or 65536 finds no row instead of
// wrapping to a valid one.
const CodePageRow* FindRow(CodePage codePage) {
  for (const CodePageRow& row : kCodePages) {
    if (row.value == codePage) return &row;
  }
  return nullptr;
}

}  // namespace

const CharDecoder* GetDecoder(CodePage codePage) {
  const CodePageRow* row = FindRow(codePage);
  return row ? row->decoder : nullptr;
}

const char* GetCodePageName(CodePage codePage) {
  const CodePageRow* row = FindRow(codePage);
  return row ? row->name : nullptr;
}

const char* IconvCharsetFor(CodePage codePage) {
  const CodePageRow* row = FindRow(codePage);
  return row ? row->iconvCharset : nullptr;
}

}  // namespace tavolin
