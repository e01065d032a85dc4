// Unicode properties that the conversion of texts and names needs: composition (NFC), the
// first character of a canonical decomposition, and the script of a letter. Backed by ICU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavolin {

// Composes text into NFC, skipping the work where the text is composed already.
class CComposer {
 public:
  CComposer();
  CComposer(const CComposer&) = delete;
  CComposer& operator=(const CComposer&) = delete;

  // Whether `c` needs no look at its neighbours: it is its own NFC, never combines with the
  // character before it, and is not reordered. A run of such characters is NFC as it stands.
  bool IsStable(char32_t c) const {
    return c < 0x300 || (c < 0x10000 && (stable_[c >> 6] >> (c & 63) & 1) != 0);
  }
  // Whether `text` holds a character that is not stable.
  bool NeedsWork(const char32_t* text, size_t count) const;
  // The NFC form of `text`; `text` itself when ICU fails.
  std::u32string Compose(const std::u32string& text) const;
  // How many characters at the end of `text` may still combine with what follows: from the
  // last stable character on (the whole text when it holds none).
  static size_t OpenTail(const CComposer& composer, const char32_t* text, size_t count);

 private:
  const void* nfc_ = nullptr;  // ICU's UNormalizer2, owned by ICU
  uint64_t stable_[0x10000 / 64] = {};
};

// The first characters of the canonical decomposition of `c`, one level after the other:
// U+1EBF (e with circumflex and acute) gives U+00EA, then "e"; U+03AC gives U+03B1. Empty
// when `c` has none.
std::vector<char32_t> DecompositionStarts(char32_t c);

// Scripts that decide a book's code page; every other script is kOther.
enum class LetterScript { kNone, kLatin, kCyrillic, kGreek, kCjk, kOther };

// Whether `c` is a letter (general category L) and of which script; Han, Hiragana, Katakana
// and Bopomofo count as one, CJK. `scriptCode` receives ICU's script code for kOther letters.
LetterScript ScriptOfLetter(char32_t c, int* scriptCode = nullptr);

// Whether `c` is a kana: hiragana and katakana, their phonetic extensions and the half-width
// katakana.
inline bool IsKana(char32_t c) {
  return (c >= 0x3041 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
         (c >= 0xFF66 && c <= 0xFF9D);
}

// A text whose letters are at least 5 % kana is Japanese: its kanji are not traditional Chinese
// to be made simplified.
inline bool IsJapaneseByKana(uint64_t letters, uint64_t kana) {
  return kana > 0 && kana * 20 >= letters;
}

enum class LetterCase { kNone, kUpper, kLower };

// Whether `c` is an uppercase (or titlecase) letter, a lowercase letter, or neither (no letter,
// or one without case: a Han character, "ª").
LetterCase CaseOfLetter(char32_t c);

// The simple lowercase mapping of `c` (itself when it has none).
char32_t LowerCase(char32_t c);

// The English name of an ICU script code ("Hangul", "Arabic"); "unknown" when it has none.
std::string ScriptName(int scriptCode);

}  // namespace tavolin
