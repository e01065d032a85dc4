#include "font/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

#include <vector>

namespace tavolin {
namespace {

const UNormalizer2* Nfc(const void* nfc) {
  return static_cast<const UNormalizer2*>(nfc);
}

}  // namespace

CComposer::CComposer() {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return;  // every character then counts as stable: nothing is composed
  nfc_ = nfc;
  // A character is stable when NFC keeps it and nothing before it combines with it: combining
  // class 0 and the quick check "yes". A run of them is its own NFC, since a character that
  // composes with the one before it has the quick check "maybe".
  for (char32_t c = 0; c < 0x10000; ++c) {
    const auto ch = static_cast<UChar32>(c);
    const bool stable =
        c < 0x300 || (u_getCombiningClass(ch) == 0 &&
                      u_getIntPropertyValue(ch, UCHAR_NFC_QUICK_CHECK) == UNORM_YES);
    if (stable) stable_[c >> 6] |= uint64_t{1} << (c & 63);
  }
}

bool CComposer::NeedsWork(const char32_t* text, size_t count) const {
  if (!nfc_) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!IsStable(text[i])) return true;
  }
  return false;
}

std::u32string CComposer::Compose(const std::u32string& text) const {
  if (!nfc_ || text.empty()) return text;
  // ICU works in UTF-16.
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF32(nullptr, 0, &length, reinterpret_cast<const UChar32*>(text.data()),
                 static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return text;
  std::vector<UChar> in(static_cast<size_t>(length));
  status = U_ZERO_ERROR;
  u_strFromUTF32(in.data(), length, nullptr, reinterpret_cast<const UChar32*>(text.data()),
                 static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return text;
  // NFC never makes a text longer than three times its length.
  std::vector<UChar> out(in.size() * 3 + 1);
  status = U_ZERO_ERROR;
  const int32_t composed = unorm2_normalize(Nfc(nfc_), in.data(), length, out.data(),
                                            static_cast<int32_t>(out.size()), &status);
  if (U_FAILURE(status)) return text;
  std::u32string result(static_cast<size_t>(composed), U'\0');
  int32_t chars = 0;
  status = U_ZERO_ERROR;
  u_strToUTF32(reinterpret_cast<UChar32*>(result.data()), static_cast<int32_t>(result.size()),
               &chars, out.data(), composed, &status);
  if (U_FAILURE(status)) return text;
  result.resize(static_cast<size_t>(chars));
  return result;
}

size_t CComposer::OpenTail(const CComposer& composer, const char32_t* text, size_t count) {
  for (size_t i = count; i > 0; --i) {
    if (composer.IsStable(text[i - 1])) return count - (i - 1);
  }
  return count;
}

std::vector<char32_t> DecompositionStarts(char32_t c) {
  std::vector<char32_t> starts;
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  if (U_FAILURE(status)) return starts;
  // The raw decomposition of NFD is the one-level canonical mapping; a character has at most
  // a few levels (U+1E69: U+1E63, then "s").
  for (UChar32 at = static_cast<UChar32>(c); starts.size() < 8;) {
    UChar buffer[32];
    status = U_ZERO_ERROR;
    const int32_t length = unorm2_getRawDecomposition(nfd, at, buffer, 32, &status);
    if (U_FAILURE(status) || length <= 0) break;
    int32_t i = 0;
    U16_NEXT(buffer, i, length, at);
    starts.push_back(static_cast<char32_t>(at));
  }
  return starts;
}

char32_t LowerCase(char32_t c) {
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

LetterScript ScriptOfLetter(char32_t c, int* scriptCode) {
  if (c < 0x80) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? LetterScript::kLatin
                                                            : LetterScript::kNone;
  }
  const auto ch = static_cast<UChar32>(c);
  if ((U_GET_GC_MASK(ch) & U_GC_L_MASK) == 0) return LetterScript::kNone;
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(ch, &status);
  if (U_FAILURE(status)) return LetterScript::kNone;
  switch (script) {
    case USCRIPT_LATIN:
      return LetterScript::kLatin;
    case USCRIPT_CYRILLIC:
      return LetterScript::kCyrillic;
    case USCRIPT_GREEK:
      return LetterScript::kGreek;
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_BOPOMOFO:
      return LetterScript::kCjk;
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
      // A letter shared by scripts (the prolonged sound mark, modifier letters) tells none.
      return LetterScript::kNone;
    default:
      if (scriptCode) *scriptCode = script;
      return LetterScript::kOther;
  }
}

LetterCase CaseOfLetter(char32_t c) {
  const uint32_t category = U_GET_GC_MASK(static_cast<UChar32>(c));
  if (category & (U_GC_LU_MASK | U_GC_LT_MASK)) return LetterCase::kUpper;
  if (category & U_GC_LL_MASK) return LetterCase::kLower;
  return LetterCase::kNone;
}

std::string ScriptName(int scriptCode) {
  const char* name = uscript_getName(static_cast<UScriptCode>(scriptCode));
  return name ? name : "unknown";
}

}  // namespace tavolin
