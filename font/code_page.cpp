#include "font/code_page.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace tavolin {

namespace {

// Neither decoder holds state, so one instance of each serves every caller.
const SingleByteDecoder kSingleByteDecoder;
const Gb2312Decoder kGb2312Decoder;

constexpr LetterScript kLatin[] = {LetterScript::kLatin};
constexpr LetterScript kCyrillicScript[] = {LetterScript::kCyrillic};
// GB2312 holds the Greek alphabet and the kana besides the Han characters.
constexpr LetterScript kGb2312Scripts[] = {LetterScript::kGreek, LetterScript::kCjk};

constexpr const char* kLatin1Own[] = {"WINDOWS-1252", "ISO-8859-1"};
constexpr const char* kCyrillicOwn[] = {"WINDOWS-1251"};
// GBK and GB18030 texts that keep to the GB2312 rows are GB2312 texts.
constexpr const char* kGb2312Own[] = {"GB2312", "GBK", "GB18030"};
constexpr const char* kLatin2Own[] = {"WINDOWS-1250"};

constexpr const char* kCyrillicOthers[] = {"KOI8-R",     "KOI8-U",       "IBM866",
                                           "ISO-8859-5", "MAC-CYRILLIC", "IBM855"};
constexpr const char* kGb2312Others[] = {"BIG5", "EUC-TW"};
constexpr const char* kLatin2Others[] = {"ISO-8859-2", "IBM852", "MAC-CENTRALEUROPE"};

constexpr const char* kCyrillicLanguages[] = {"ru", "uk", "be", "bg", "sr", "mk", "kk"};
constexpr const char* kGb2312Languages[] = {"zh"};
constexpr const char* kLatin2Languages[] = {"cs", "sk", "pl", "hu", "sl", "hr", "ro", "bs", "sq"};

// Romanian's comma-below letters: Latin2 has only their older cedilla forms.
constexpr FixedStandIn kLatin2StandIns[] = {
    {0x0218, 0x015E}, {0x0219, 0x015F}, {0x021A, 0x0162}, {0x021B, 0x0163}};

// In value order; every lookup scans it, and a value that is not here yields nothing.
const CodePageInfo kCodePages[] = {
    {.value = kLatin1,
     .decoder = &kSingleByteDecoder,
     .framer = CharFramer(),
     .name = "Latin1",
     .word = "latin1",
     .windowsCodePage = "CP1252",
     .charsetName = "CP1252",
     .defaultFamily = "QZInternal",
     .defaultFont = "normal",
     .scripts = kLatin,
     .ownEncodings = kLatin1Own,
     .scriptEncodings = {},
     .nameLanguages = {},
     .fixedStandIns = {}},
    {.value = kCyrillic,
     .decoder = &kSingleByteDecoder,
     .framer = CharFramer(),
     .name = "Cyrillic",
     .word = "cyrillic",
     .windowsCodePage = "CP1251",
     .charsetName = "CP1251",
     .defaultFamily = "Rom",
     .defaultFont = "cyrillicNormal",
     .scripts = kCyrillicScript,
     .ownEncodings = kCyrillicOwn,
     .scriptEncodings = kCyrillicOthers,
     .nameLanguages = kCyrillicLanguages,
     .fixedStandIns = {}},
    {.value = kGb2312,
     .decoder = &kGb2312Decoder,
     .framer = kGb2312Framer,
     .name = "GB2312",
     .word = "gb2312",
     .windowsCodePage = "CP936",
     .charsetName = "GB2312",
     .defaultFamily = "GB2312X16",
     .defaultFont = "GB2312X16.fft",
     .scripts = kGb2312Scripts,
     .ownEncodings = kGb2312Own,
     .scriptEncodings = kGb2312Others,
     .nameLanguages = kGb2312Languages,
     .fixedStandIns = {}},
    {.value = kLatin2,
     .decoder = &kSingleByteDecoder,
     .framer = CharFramer(),
     .name = "Latin2",
     .word = "latin2",
     .windowsCodePage = "CP1250",
     .charsetName = "CP1250",
     .defaultFamily = "Rom",
     .defaultFont = "latin2Normal",
     .scripts = kLatin,
     .ownEncodings = kLatin2Own,
     .scriptEncodings = kLatin2Others,
     .nameLanguages = kLatin2Languages,
     .fixedStandIns = kLatin2StandIns},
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

std::optional<CodePage> ParseCodePage(std::string_view text) {
  if (const CodePageInfo* row = FindCodePageWord(text)) return row->value;
  for (const CodePageInfo& row : kCodePages) {
    if (text == std::to_string(row.value)) return row.value;
  }
  return std::nullopt;
}

std::optional<CodePageArgument> ParseCodePageArgument(std::string_view text) {
  if (text.size() == 4 && strncasecmp(text.data(), "auto", 4) == 0)
    return CodePageArgument{true, kLatin1};
  if (std::optional<CodePage> codePage = ParseCodePage(text))
    return CodePageArgument{false, *codePage};
  return std::nullopt;
}

std::string CodePageArgumentWords() {
  std::string words;
  for (const CodePageInfo& row : kCodePages) words += std::string(row.word) + ", ";
  return words + "auto, or " + std::to_string(CodePages().front().value) + " to " +
         std::to_string(CodePages().back().value);
}

const CharDecoder* GetDecoder(CodePage codePage) {
  const CodePageInfo* row = FindCodePage(codePage);
  return row ? row->decoder : nullptr;
}

const char* GetCodePageName(CodePage codePage) {
  const CodePageInfo* row = FindCodePage(codePage);
  return row ? row->name : nullptr;
}

CharFramer FramerFor(CodePage codePage) {
  const CodePageInfo* row = FindCodePage(codePage);
  return row ? row->framer : CharFramer();
}

std::vector<CodePage> CodePagesForScript(LetterScript script) {
  std::vector<CodePage> found;
  for (const CodePageInfo& row : kCodePages) {
    for (LetterScript named : row.scripts) {
      if (named == script) found.push_back(row.value);
    }
  }
  return found;
}

}  // namespace tavolin
