// Composition, decomposition starts and letter scripts, against what NFC and the Unicode
// tables say for characters that each rule hinges on.
#include "font/unicode_text.h"

#include <gtest/gtest.h>

namespace tavolin {
namespace {

TEST(Composer, StableCharactersNeedNoWorkAndOthersCompose) {
  const CComposer composer;
  const struct {
    const char* name;
    std::u32string text;
    bool needsWork;
    std::u32string composed;
  } cases[] = {
      {"ASCII and Latin-1", U"caf\u00E9 na\u00EFve", false, U"caf\u00E9 na\u00EFve"},
      {"Han and kana", U"\u4E2D\u6587\u304B", false, U"\u4E2D\u6587\u304B"},
      {"decomposed acute", U"cafe\u0301", true, U"caf\u00E9"},
      {"kana with a voicing mark", U"\u304B\u3099", true, U"\u304C"},
      {"Hangul jamo", U"\u1100\u1161", true, U"\uAC00"},
      {"singleton ohm sign", U"\u2126", true, U"\u03A9"},
      {"compatibility ideograph", U"\uF900", true, U"\u8C48"},
      {"marks out of order", U"a\u0301\u0323", true, U"\u1EA1\u0301"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(composer.NeedsWork(c.text.data(), c.text.size()), c.needsWork);
    EXPECT_TRUE(composer.Compose(c.text) == c.composed);
  }
  // What may still combine with the next piece: from the last stable character on.
  const std::u32string tail = U"abe\u0301\u0323";
  EXPECT_EQ(CComposer::OpenTail(composer, tail.data(), tail.size()), 3u);
  const std::u32string marks = U"\u0301\u0301";
  EXPECT_EQ(CComposer::OpenTail(composer, marks.data(), marks.size()), 2u);
}

TEST(UnicodeText, DecompositionStartsAndScriptsOfLetters) {
  const struct {
    char32_t c;
    std::vector<char32_t> starts;
  } decompositions[] = {
      {0x00E9, {U'e'}},
      {0x03AC, {0x03B1}},
      {0x1EBF, {0x00EA, U'e'}},  // e with circumflex and acute: ê, then e
      {0x1E69, {0x1E63, U's'}},  // s with dot below and dot above
      {0x0142, {}},              // ł has none
      {0x2126, {0x03A9}},        // the ohm sign's singleton
  };
  for (const auto& d : decompositions)
    EXPECT_TRUE(DecompositionStarts(d.c) == d.starts) << std::hex << static_cast<uint32_t>(d.c);
  const struct {
    char32_t c;
    LetterScript script;
  } letters[] = {
      {U'a', LetterScript::kLatin},      {0x0151, LetterScript::kLatin},
      {0x0416, LetterScript::kCyrillic}, {0x03B1, LetterScript::kGreek},
      {0x4E2D, LetterScript::kCjk},      {0x3042, LetterScript::kCjk},
      {0x30AB, LetterScript::kCjk},      {0x3105, LetterScript::kCjk},
      {0xAC00, LetterScript::kOther},    {0x05D0, LetterScript::kOther},
      {U'1', LetterScript::kNone},       {0x0301, LetterScript::kNone},
      {0x3002, LetterScript::kNone},     {0x00B7, LetterScript::kNone},
  };
  for (const auto& l : letters)
    EXPECT_EQ(ScriptOfLetter(l.c), l.script) << std::hex << static_cast<uint32_t>(l.c);
  int code = 0;
  ScriptOfLetter(0xAC00, &code);
  EXPECT_EQ(ScriptName(code), "Hangul");
}

}  // namespace
}  // namespace tavolin
