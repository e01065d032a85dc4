#include "model/name_charset.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "font/code_page.h"
#include "font/unicode_text.h"
#include "platform/text_codec.h"

namespace tavolin {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

std::string LanguageOf(const std::string& locale) {
  std::string language = locale.substr(0, locale.find_first_of("_.@"));
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return language;
}

// The code page row whose set a charset name stands for where that set is not iconv's table
// of the name: "GB2312" is the GB2312 rows of CP936. Any case.
const CodePageInfo* RowNaming(const std::string& name) {
  for (const CodePageInfo& row : CodePages()) {
    if (strcasecmp(row.charsetName, name.c_str()) == 0 &&
        std::strcmp(row.charsetName, row.windowsCodePage) != 0)
      return &row;
  }
  return nullptr;
}

const char* EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

CNameCharset::CNameCharset(std::string name, bool raw) : name_(std::move(name)), raw_(raw) {
  const CodePageInfo* row = RowNaming(name_);
  table_ = row ? row->windowsCodePage : name_;
  if (row) framer_ = row->framer;
}

CNameCharset CNameCharset::FromEnvironment() {
  if (const char* named = EnvironmentValue("TAVOLIN_NAME_CHARSET")) {
    CNameCharset charset = Named(named);
    charset.override_ = true;
    return charset;
  }
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* locale = EnvironmentValue(variable)) return ForLocale(locale);
  }
  return ForLocale("");
}

CNameCharset CNameCharset::ForLocale(const std::string& locale) {
  const std::string language = LanguageOf(locale);
  for (const CodePageInfo& row : CodePages()) {
    for (const char* candidate : row.nameLanguages) {
      if (language == candidate) return ForCodePage(row.value);
    }
  }
  return ForCodePage(kLatin1);  // every other language, C and POSIX
}

CNameCharset CNameCharset::Named(const std::string& name) {
  if (name == "raw") return CNameCharset("raw", true);
  const CodePageInfo* row = RowNaming(name);
  return CNameCharset(row ? std::string(row->charsetName) : name, false);
}

CNameCharset CNameCharset::ForCodePage(CodePage codePage) {
  const CodePageInfo* row = FindCodePage(codePage);
  return CNameCharset((row ? row : FindCodePage(kLatin1))->charsetName, false);
}

std::string CNameCharset::RefusalOf(const std::string& name) {
  if (name == "raw") return std::string();
  const CNameCharset charset = Named(name);
  TextCodec cd = TextCodec::Encoder(charset.table_);
  if (!cd.IsOpen()) return "iconv does not know the character set " + name;
  // Every character of the BMP alone: one byte, or two of which neither is 0x00 or "/"; a
  // charset with shift states or a byte-order mark gives more.
  std::string unit;
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (IsHighSurrogate(c) || IsLowSurrogate(c)) continue;
    if (!cd.EncodeOne(c, unit)) continue;
    const bool bad = unit.empty() || unit.size() > 2 ||
                     (unit.size() == 2 && (unit.find('\0') != std::string::npos ||
                                           unit.find('/') != std::string::npos)) ||
                     (unit == "/") != (c == '/') || unit[0] == '\0';
    if (bad) {
      return name +
             " is no charset for names: it gives names bytes of 0x00 or \"/\", or more "
             "than two bytes a character (one byte a character, or two without 0x00 and "
             "\"/\", as CP1252, KOI8-R or GBK)";
    }
  }
  return std::string();
}

std::string CNameCharset::RefusalOfEnvironment() {
  const char* named = EnvironmentValue("TAVOLIN_NAME_CHARSET");
  if (!named) return std::string();
  const std::string refusal = RefusalOf(named);
  return refusal.empty() ? refusal : "TAVOLIN_NAME_CHARSET: " + refusal;
}

std::string CNameCharset::Convert(const std::string& name, size_t& localEnd) const {
  if (raw_) {
    localEnd = std::min(name.size(), kHandheldNameMax);
    return name.substr(0, localEnd);
  }
  if (!IsValidUtf8(name)) {
    // Bytes of a legacy charset are kept, never cutting a pair.
    size_t end = 0;
    while (end < name.size()) {
      const size_t length = framer_.Length(static_cast<uint8_t>(name[end]));
      if (end + length > kHandheldNameMax) break;
      end = std::min(end + length, name.size());
    }
    localEnd = end;
    return name.substr(0, end);
  }

  TextCodec cd(table_, "UTF-8", TextCodec::Unheld::kTransliterate);
  std::string out;
  std::string unit;
  size_t i = 0;
  while (i < name.size()) {
    const size_t length = Utf8SequenceAt(name, i);
    if (!cd.IsOpen()) {
      unit.assign(name, i, length);  // a charset iconv does not know: the name as it is
    } else if (!cd.ConvertAll(std::string_view(name).substr(i, length), unit) || !InSet(unit)) {
      unit = "?";
    }
    // The name becomes a file name on the handheld: nothing in it may leave the folder.
    const bool unsafe = std::any_of(unit.begin(), unit.end(), [](char byte) {
      const auto b = static_cast<unsigned char>(byte);
      return b < 0x20 || b == 0x7F || b == '/';
    });
    if (unsafe) unit = "_";
    if (out.size() + unit.size() > kHandheldNameMax) break;
    out += unit;
    i += length;
  }
  localEnd = i;
  return out;
}

bool CNameCharset::InSet(const std::string& unit) const {
  if (!framer_.HasPairs()) return true;
  for (size_t k = 0; k < unit.size();) {
    const FramedChar ch = framer_.At(unit, k);
    if (!ch.valid) return false;
    k += ch.length;
  }
  return true;
}

bool CNameCharset::Holds(const std::string& name) const {
  if (raw_) return true;
  if (!IsValidUtf8(name)) return false;
  TextCodec cd(table_, "UTF-8");
  if (!cd.IsOpen()) return false;
  std::string unit;
  for (size_t i = 0; i < name.size();) {
    const size_t length = Utf8SequenceAt(name, i);
    if (!cd.ConvertAll(std::string_view(name).substr(i, length), unit) || !InSet(unit))
      return false;
    i += length;
  }
  return true;
}

std::string CNameCharset::ToHandheld(const std::string& name) const {
  size_t localEnd = 0;
  return Convert(name, localEnd);
}

std::string CNameCharset::FitLocal(const std::string& name) const {
  size_t localEnd = 0;
  Convert(name, localEnd);
  return name.substr(0, localEnd);
}

std::string CNameCharset::ToUtf8(const std::string& handheld) const {
  if (raw_) return handheld;
  TextCodec cd("UTF-8", table_);
  if (!cd.IsOpen()) return handheld;
  if (!framer_.HasPairs()) return cd.ConvertReplacing(handheld, kReplacement);
  std::string out;
  std::string unit;
  for (size_t i = 0; i < handheld.size();) {
    // Cut as the handheld reads a name: a lead byte takes the byte after it.
    const FramedChar ch = framer_.At(handheld, i);
    if (ch.valid && cd.ConvertAll(std::string_view(handheld).substr(i, ch.length), unit)) {
      out += unit;
    } else {
      out += kReplacement;
    }
    i += ch.length;
  }
  return out;
}

}  // namespace tavolin

namespace tavolin {
namespace {

// How many marks of a name read in the wrong charset a UTF-8 name shows: a letter of Latin,
// Cyrillic or Greek directly after one of another of them ("Cafй"), an uppercase letter directly
// after a lowercase one ("ódŸ"), and a character beyond ASCII that is no letter next to a letter
// ("£ó", "Ã÷Ê"). A name as typed rarely has any; a misread one of a few letters mostly has.
int MisreadingMarks(const std::string& utf8) {
  int marks = 0;
  LetterScript previousScript = LetterScript::kNone;
  LetterCase previousCase = LetterCase::kNone;
  bool previousLetter = false;
  bool previousStray = false;  // a character beyond ASCII that is no letter
  for (size_t i = 0; i < utf8.size();) {
    const size_t length = std::max<size_t>(1, Utf8SequenceAt(utf8, i));
    const char32_t c = DecodeUtf8Sequence(utf8, i, length);
    i += length;
    LetterScript script = ScriptOfLetter(c);
    const LetterCase letterCase = CaseOfLetter(c);
    const bool letter = script != LetterScript::kNone || letterCase != LetterCase::kNone;
    const bool stray = !letter && c >= 0x80 && c != 0xA0;  // a no-break space is a space
    if (script != LetterScript::kLatin && script != LetterScript::kCyrillic &&
        script != LetterScript::kGreek)
      script = LetterScript::kNone;
    if (script != LetterScript::kNone && previousScript != LetterScript::kNone &&
        script != previousScript)
      ++marks;
    if (letterCase == LetterCase::kUpper && previousCase == LetterCase::kLower) ++marks;
    if ((stray && previousLetter) || (letter && previousStray)) ++marks;
    previousScript = script;
    previousCase = letterCase;
    previousLetter = letter;
    previousStray = stray;
  }
  return marks;
}

// Whether a UTF-8 name holds a Han character that GB2312 lacks.
bool HasUnheldHan(const std::string& name) {
  const CNameCharset gb2312 = CNameCharset::ForCodePage(kGb2312);
  for (size_t i = 0; i < name.size();) {
    const size_t length = std::max<size_t>(1, Utf8SequenceAt(name, i));
    const char32_t c = length >= 3 ? DecodeUtf8Sequence(name, i, length) : 0;
    if (IsHanCharacter(c) && !gb2312.Holds(name.substr(i, length))) return true;
    i += length;
  }
  return false;
}

// The characters of a UTF-8 name, each as the bytes of its sequence (enough to tell them apart).
std::u32string Characters(const std::string& name) {
  std::u32string chars;
  for (size_t i = 0; i < name.size();) {
    const size_t length = std::max<size_t>(1, Utf8SequenceAt(name, i));
    char32_t c = 0;
    for (size_t k = 0; k < length; ++k) c = c << 8 | static_cast<unsigned char>(name[i + k]);
    chars += c;
    i += length;
  }
  return chars;
}

// The simplified form of a name, counting the characters that changed.
std::string Simplified(const std::string& name, uint64_t& changed) {
  std::unique_ptr<CHanSimplifier> simplifier = CHanSimplifier::Create();
  std::string out;
  if (!simplifier || !simplifier->Convert(name, out) || !IsValidUtf8(out)) return name;
  changed = CountChangedCharacters(Characters(name), Characters(out));
  return out;
}

}  // namespace

HandheldBookName BookNameForHandheld(const std::string& name, CodePage codePage,
                                     SimplifiedChinese mode) {
  HandheldBookName result;
  CNameCharset charset = CNameCharset::FromEnvironment();
  std::string text = name;
  const bool simplify = mode != SimplifiedChinese::kNever && IsValidUtf8(name);
  if (!charset.IsOverride() && !charset.Holds(name)) {
    const CNameCharset own = CNameCharset::ForCodePage(codePage);
    uint64_t changed = 0;
    const std::string candidate =
        own.Name() == "GB2312" && simplify && HasUnheldHan(name) ? Simplified(name, changed) : name;
    if (own.Name() != charset.Name() && own.Holds(candidate)) {
      charset = own;
      text = candidate;
      result.inCodePage = true;
      result.simplified = changed;
    }
  }
  if (!result.inCodePage && charset.Name() == "GB2312" && simplify && HasUnheldHan(text))
    text = Simplified(text, result.simplified);
  result.bytes = charset.ToHandheld(text);
  result.cut = charset.FitLocal(text).size() < text.size();
  result.charset = charset.Name();
  return result;
}

std::string BookNameToUtf8(const std::string& field, CodePage codePage) {
  const CNameCharset locale = CNameCharset::FromEnvironment();
  const std::string asLocale = locale.ToUtf8(field);
  if (locale.IsOverride() || locale.IsRaw()) return asLocale;
  const CNameCharset own = CNameCharset::ForCodePage(codePage);
  if (own.Name() == locale.Name()) return asLocale;
  bool high = false;
  for (char c : field) high = high || static_cast<unsigned char>(c) >= 0x80;
  if (!high) return asLocale;
  // The name was written in the code page's charset only if the locale's could not hold it.
  const std::string asOwn = own.ToUtf8(field);
  if (asOwn.find(kReplacement) != std::string::npos || locale.Holds(asOwn)) return asLocale;
  if (asLocale.find(kReplacement) != std::string::npos) return asOwn;
  // Both readings can be: the one that does not look misread wins ("£ódŸ" loses to "Łódź").
  const int localeMarks = MisreadingMarks(asLocale);
  const int ownMarks = MisreadingMarks(asOwn);
  if (localeMarks != ownMarks) return localeMarks < ownMarks ? asLocale : asOwn;
  // Still both: a Chinese or Cyrillic book most likely has a name in its script, while a Latin
  // book under a Chinese or Cyrillic locale most likely has one in the user's.
  const bool ownIsLatin = codePage == kLatin1 || codePage == kLatin2;
  const bool localeIsLatin = locale.Name() == "CP1252" || locale.Name() == "CP1250";
  return ownIsLatin && !localeIsLatin ? asLocale : asOwn;
}

std::string SafeHandheldFileName(const std::string& name) {
  std::string safe = name;
  for (char& c : safe) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || b == '/') c = '_';
  }
  return safe;
}

namespace {

bool IsFileNameMark(char c) {
  return c != '\0' && std::strchr("\\*?:<>|", c) != nullptr;
}

// Whether every byte below 0x80 of a name in `charset` is a character of its own: so in the
// four charsets the names are written in by default (GB2312's bytes are all 0xA1 or above),
// not in a double-byte charset TAVOLIN_NAME_CHARSET may name, whose second bytes can be ASCII.
bool AsciiBytesAreCharacters(const std::string& charset) {
  return charset == "GB2312" || charset == "CP1250" || charset == "CP1251" || charset == "CP1252";
}

}  // namespace

HandheldBookName HandheldFileName(const std::string& name, CodePage codePage,
                                  SimplifiedChinese mode) {
  if (CNameCharset::FromEnvironment().IsRaw()) {
    HandheldBookName file = BookNameForHandheld(name, codePage, mode);
    file.bytes = SafeHandheldFileName(file.bytes);
    return file;
  }
  // In valid UTF-8 an ASCII byte is a whole character, and "-" takes one byte in every charset,
  // so the name is cut where it would have been.
  std::string marked = name;
  if (IsValidUtf8(name)) std::replace_if(marked.begin(), marked.end(), IsFileNameMark, '-');
  HandheldBookName file = BookNameForHandheld(marked, codePage, mode);
  file.bytes = SafeHandheldFileName(file.bytes);
  if (AsciiBytesAreCharacters(file.charset))
    std::replace_if(file.bytes.begin(), file.bytes.end(), IsFileNameMark, '-');
  return file;
}

}  // namespace tavolin
