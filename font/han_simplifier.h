// Traditional Chinese made simplified, so that a GB2312 book holds it: OpenCC's t2s
// conversion (phrases first, then characters: 乾隆 stays, 乾燥 becomes 干燥), by our own pass
// over its compiled-in dictionaries (font/han_dictionary).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tavolin {

// How a GB2312 book's text and name are made simplified.
enum class SimplifiedChinese {
  kAuto,    // when they hold a Han character that GB2312 lacks
  kAlways,  // whenever the book is GB2312
  kNever,   // never: such characters become stand-ins
};

// "auto", "always", "never"; and back (nothing for another word).
const char* SimplifiedChineseWord(SimplifiedChinese mode);
bool ParseSimplifiedChinese(std::string_view word, SimplifiedChinese& mode);

// Whether `c` is a Han character (the unified ideographs, their extensions and the
// compatibility ideographs).
inline bool IsHanCharacter(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

class HanDictionary;

class CHanSimplifier {
 public:
  // Nothing, with the reason in *failure, when the t2s dictionaries do not read. Cheap: the
  // dictionaries are read once for the whole program.
  static std::unique_ptr<CHanSimplifier> Create(std::string* failure = nullptr);
  CHanSimplifier(const CHanSimplifier&) = delete;
  CHanSimplifier& operator=(const CHanSimplifier&) = delete;

  // The simplified form of UTF-8 text; false when it is not valid UTF-8. A phrase is only
  // recognised whole within one call, so callers cut texts at line ends.
  bool Convert(std::string_view utf8, std::string& out) const;

 private:
  explicit CHanSimplifier(const HanDictionary& dictionary) : dictionary_(dictionary) {}
  const HanDictionary& dictionary_;
};

// How many characters differ between a text and its simplified form (t2s keeps a text's
// length in characters; where it does not, the difference in length counts too).
uint64_t CountChangedCharacters(const std::u32string& before, const std::u32string& after);

}  // namespace tavolin
