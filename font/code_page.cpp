#include "font/code_page.h"

#include <strings.h>

#include <cstring>

namespace tavolin {

namespace {

const SingleByteDecoder kSingleByteDecoder;
const Gb2312Decoder kGb2312Decoder;

// In value order; every lookup scans it, and a value that is not here yields nothing.
const CodePageInfo kCodePages[] = {
    {.value = kLatin1,
     .decoder = &kSingleByteDecoder,
     .name = "Latin1",
     .word = "latin1",
     .iconvCharset = "CP1252",
     .windowsCodePage = "CP1252",
     .glyphCharset = "CP1252",
     .defaultFamily = "QZInternal",
     .defaultFont = "normal"},
    {.value = kCyrillic,
     .decoder = &kSingleByteDecoder,
     .name = "Cyrillic",
     .word = "cyrillic",
     .iconvCharset = "CP1251",
     .windowsCodePage = "CP1251",
     .glyphCharset = "CP1251",
     .defaultFamily = "Rom",
     .defaultFont = "cyrillicNormal"},
    {.value = kGb2312,
     .decoder = &kGb2312Decoder,
     .name = "GB2312",
     .word = "gb2312",
     .iconvCharset = "GB2312",
     .windowsCodePage = "CP936",
     .glyphCharset = nullptr,
     .defaultFamily = "GB2312X16",
     .defaultFont = "GB2312X16.fft"},
    {.value = kLatin2,
     .decoder = &kSingleByteDecoder,
     .name = "Latin2",
     .word = "latin2",
     .iconvCharset = "CP1250",
     .windowsCodePage = "CP1250",
     .glyphCharset = "CP1250",
     .defaultFamily = "Rom",
     .defaultFont = "latin2Normal"},
};

}  // namespace

std::span<const CodePageInfo> CodePages() {
  return kCodePages;
}

const CodePageInfo* FindCodePage(CodePage codePage) {
  for (const CodePageInfo& row : kCodePages) {
    if (row.value == codePage) return &row;
  }
  return nullptr;
}

const CodePageInfo* FindCodePageWord(std::string_view word) {
  for (const CodePageInfo& row : kCodePages) {
    if (word.size() == std::strlen(row.word) &&
        strncasecmp(word.data(), row.word, word.size()) == 0)
      return &row;
  }
  return nullptr;
}

const CharDecoder* GetDecoder(CodePage codePage) {
  const CodePageInfo* row = FindCodePage(codePage);
  return row ? row->decoder : nullptr;
}

const char* GetCodePageName(CodePage codePage) {
  const CodePageInfo* row = FindCodePage(codePage);
  return row ? row->name : nullptr;
}

const char* IconvCharsetFor(CodePage codePage) {
  const CodePageInfo* row = FindCodePage(codePage);
  return row ? row->iconvCharset : nullptr;
}

}  // namespace tavolin
