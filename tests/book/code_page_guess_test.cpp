// The code page that "auto" chooses: by the script of the text's letters, and for a legacy text
// by the encoding the detector names, converted from it unless it is the code page's own.
#include "book/code_page_guess.h"

#include <gtest/gtest.h>

#include <string>

#include "book/source_examination.h"
#include "tests/support/recode.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::ReadFile;
using test::TempDir;

std::string Fixture(const std::string& name) {
  return ReadFile(std::string(TAVOLIN_SOURCE_DIR) + "/tests/book/texts/" + name);
}

// The guess of the examination where the file enters.
CodePageGuess GuessCodePage(const std::string& path, const std::string& inputEncoding) {
  return ExamineSource(path, inputEncoding, true).guess.value_or(CodePageGuess{});
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(ScriptRule, TheScriptOfTheLettersChoosesTheCodePage) {
  const std::string english = Repeat("The quick brown fox jumps over the lazy dog. ", 20);
  const std::string greek = "\xCE\x93\xCE\xBB\xCF\x8E\xCF\x83\xCF\x83\xCE\xB1 ";  // Γλώσσα
  const std::string russian = "\xD0\xA0\xD1\x83\xD1\x81\xD1\x8C ";                // Русь
  const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87";                         // 中文
  const struct {
    const char* name;
    std::string text;  // UTF-8
    CodePage codePage;
    const char* said;
    const char* lostScript;
  } cases[] = {
      {"English", english, kLatin1, "an ASCII text", ""},
      {"French", Fixture("latin1.utf8.txt"), kLatin1, "Latin letters", ""},
      {"Czech", Fixture("latin2.utf8.txt"), kLatin2, "more of which Latin2 holds", ""},
      {"Polish", Fixture("polish.utf8.txt"), kLatin2, "more of which Latin2 holds", ""},
      {"German: Latin1 holds as many",
       Repeat("Gr\xC3\xB6\xC3\x9F"
              "e \xC3\xBC"
              "ber ",
              30),
       kLatin1, "Latin letters", ""},
      {"no letters", "1234 \xE2\x80\x94 5678\n", kLatin1, "no letters", ""},
      {"Russian", Fixture("cyrillic.utf8.txt"), kCyrillic, "Cyrillic letters", ""},
      {"Chinese manual page full of option names", Fixture("gb2312.utf8.txt"), kGb2312,
       "Chinese characters", ""},
      {"traditional Chinese", Fixture("big5.utf8.txt"), kGb2312, "Chinese characters", ""},
      {"Japanese", Fixture("japanese.utf8.txt"), kGb2312, "Japanese characters", ""},
      // Japanese from 5 % kana among the letters on: 1 in 21 is Chinese, 1 in 20 Japanese.
      {"Chinese quoting a kana", Repeat(chinese, 10) + "\xE3\x81\xAE", kGb2312,
       "Chinese characters", ""},
      {"a twentieth kana", Repeat(chinese, 9) + chinese.substr(0, 3) + "\xE3\x81\xAE", kGb2312,
       "Japanese characters", ""},
      {"Greek", Repeat(greek, 30), kGb2312, "Greek letters", ""},
      {"Korean", Fixture("korean.utf8.txt"), kLatin1, "Hangul letters", "Hangul"},
      {"Arabic", Repeat("\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A ", 20), kLatin1, "Arabic letters",
       "Arabic"},
      // A tenth of the letters decides; below it the text stays Latin.
      {"English poem with a Greek epigraph", greek + english, kLatin1, "Latin letters", ""},
      {"a tenth exactly", Repeat("abcdefghi", 4) + Repeat(russian.substr(0, 2), 4), kCyrillic,
       "Cyrillic letters", ""},
      {"just below a tenth", Repeat("abcdefghij", 4) + Repeat(russian.substr(0, 2), 4), kLatin1,
       "Latin letters", ""},
      // Ties between scripts: Cyrillic, Greek, CJK, then any other.
      {"Cyrillic and Greek tie", Repeat(russian.substr(0, 2) + "\xCE\xB1", 10), kCyrillic,
       "Cyrillic letters", ""},
      {"Greek and Chinese tie", Repeat("\xCE\xB1" + chinese.substr(0, 3), 10), kGb2312,
       "Greek letters", ""},
      {"Chinese and Hangul tie", Repeat(chinese.substr(0, 3) + "\xEA\xB0\x80", 10), kGb2312,
       "Chinese characters", ""},
      // Decomposed accents count as the letters they make.
      {"Czech in NFD",
       Repeat("r\xCC\x8C"
              "e\xCC\x8C"
              "u\xCC\x8A ",
              20),
       kLatin2, "Latin2", ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CodePageGuess guess = GuessCodePage(dir.Write("text.txt", c.text), "auto");
    EXPECT_TRUE(guess.readable);
    EXPECT_EQ(guess.codePage, c.codePage) << guess.reason;
    EXPECT_NE(guess.reason.find(c.said), std::string::npos) << guess.reason;
    EXPECT_EQ(guess.lostScript, c.lostScript);
    EXPECT_EQ(guess.inputEncoding, "auto");
  }
}

TEST(ScriptRule, AnotherScriptGetsTheCodePageHoldingMostOfItsLetters) {
  // Hangul with Hanja: GB2312 holds the Han characters, traditional ones once made simplified.
  const std::string hanja = "\xE5\x9C\x8B\xE8\xAA\x9E";  // 國語: neither is in GB2312
  const std::string hangul = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 ";
  TempDir dir;
  CodePageGuess guess = GuessCodePage(dir.Write("k.txt", Repeat(hangul + hanja + " ", 10)), "auto");
  EXPECT_EQ(guess.codePage, kGb2312) << guess.reason;
  EXPECT_EQ(guess.lostScript, "Hangul");
  // Hebrew with a few Latin letters of 0x80 and above: Latin1 holds them.
  guess = GuessCodePage(
      dir.Write("h.txt", Repeat("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ", 20) + "caf\xC3\xA9"), "auto");
  EXPECT_EQ(guess.codePage, kLatin1) << guess.reason;
  EXPECT_EQ(guess.lostScript, "Hebrew");
}

TEST(LegacyText, EachEncodingTheDetectorNamesIsConvertedFromIt) {
  const struct {
    const char* fixture;
    const char* encoding;  // the text is written in it
    const char* detected;  // what the detector names
    CodePage codePage;
    const char* readAs = nullptr;  // what it is converted from, when not `detected`
  } cases[] = {
      {"latin2", "IBM852", "IBM852", kLatin2},
      {"latin2", "MAC-CENTRALEUROPE", "MAC-CENTRALEUROPE", kLatin2},
      {"latin2", "ISO-8859-2", "ISO-8859-2", kLatin2},
      {"polish", "ISO-8859-16", "ISO-8859-16", kLatin2},
      {"polish", "ISO-8859-13", "ISO-8859-13", kLatin2},
      {"polish", "IBM852", "IBM852", kLatin2},
      // KOI8-R is read as KOI8-RU, which has the Ukrainian and Belarusian letters too.
      {"cyrillic", "KOI8-R", "KOI8-R", kCyrillic, "KOI8-RU"},
      {"cyrillic", "IBM866", "IBM866", kCyrillic},
      {"japanese", "EUC-JP", "EUC-JP", kGb2312},
      {"japanese", "SHIFT_JIS", "SHIFT_JIS", kGb2312},
      {"big5", "BIG5", "BIG5", kGb2312},
      {"big5", "EUC-TW", "EUC-TW", kGb2312},
      // GBK with pairs beyond the GB2312 rows is read as GB18030, its superset.
      {"big5", "GBK", "GB18030", kGb2312},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " in " + c.encoding);
    const std::string path =
        dir.Write("legacy.txt",
                  test::Recode(Fixture(std::string(c.fixture) + ".utf8.txt"), "UTF-8", c.encoding));
    const CodePageGuess converted = GuessCodePage(path, "auto");
    EXPECT_EQ(converted.detected, c.detected);
    EXPECT_EQ(converted.inputEncoding, c.readAs ? c.readAs : c.detected);
    EXPECT_EQ(converted.codePage, c.codePage) << converted.reason;
    EXPECT_NE(converted.reason.find("converted from it"), std::string::npos) << converted.reason;
    EXPECT_FALSE(converted.uncertain);
    // With raw the code page is still chosen, and nothing is converted.
    const CodePageGuess raw = GuessCodePage(path, "raw");
    EXPECT_EQ(raw.codePage, c.codePage);
    EXPECT_EQ(raw.inputEncoding, "raw");
    EXPECT_NE(raw.reason.find("taken as it is"), std::string::npos) << raw.reason;
  }
}

TEST(LegacyText, UkrainianInKoi8KeepsItsLetters) {
  // The detector may name KOI8-R for KOI8-U; read as KOI8-R, і ї є ґ would be box drawings.
  const std::string ukrainian = Repeat(
      "\xD0\xA3\xD0\xBA\xD1\x80\xD0\xB0\xD1\x97\xD0\xBD\xD0\xB0 \xD1\x96 \xD1\x97\xD0\xB6\xD0\xB0"
      "\xD0\xBA, \xD2\x91\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xBA, "
      "\xD0\x84\xD0\xB2\xD0\xB3\xD0\xB5\xD0\xBD "
      "\xD0\xBF\xD0\xB8\xD1\x88\xD0\xB5 \xD0\xBB\xD0\xB8\xD1\x81\xD1\x82\xD0\xB8.\n",
      40);  // Україна і їжак, ґанок, Євген пише листи.
  TempDir dir;
  const std::string koi8u = test::Recode(ukrainian, "UTF-8", "KOI8-U");
  const CodePageGuess guess = GuessCodePage(dir.Write("uk.txt", koi8u), "auto");
  EXPECT_EQ(guess.codePage, kCyrillic) << guess.reason;
  ASSERT_NE(guess.inputEncoding, "auto") << guess.reason;
  EXPECT_EQ(test::Recode(koi8u, guess.inputEncoding.c_str(), "UTF-8"), ukrainian);
}

TEST(LegacyText, TheCodePagesOwnEncodingIsTakenAsItIs) {
  const struct {
    const char* name;
    std::string text;
    CodePage codePage;
    const char* said;
    bool uncertain;
  } cases[] = {
      {"CP1252", Fixture("latin1.cp.txt"), kLatin1, "WINDOWS-1252, taken as it is", false},
      {"CP1251", Fixture("cyrillic.cp.txt"), kCyrillic, "WINDOWS-1251, taken as it is", false},
      {"CP1250", Fixture("latin2.cp.txt"), kLatin2, "WINDOWS-1250, taken as it is", false},
      // The detector calls this ISO-8859-2, whose 0x9A, 0x9E and 0x9D (CP1250's š, ž, ť) are
      // control codes: converted from it, each became "?".
      {"CP1250 with š, ž and ť",
       "P\xF8\xEDli\x9A \x9Elu\x9D"
       "e\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1"
       "belsk\xE9 \xF3"
       "dy. Le\xE8n\xE1\xE8"
       "ek je mal\xFD.\r\n",
       kLatin2, "WINDOWS-1250, taken as it is", false},
      {"GB2312 rows only", Fixture("gb2312.cp.txt"), kGb2312, "taken as it is", false},
      {"ASCII", "Plain words.\n", kLatin1, "an ASCII text", false},
      {"UTF-8 that is broken", "caf\xC3\xA9 na\xC3\xAFve \xC3 r\xC3\xA9sum\xC3\xA9 \xC3\xA0 la\n",
       kLatin1, "taken as it is", true},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CodePageGuess guess = GuessCodePage(dir.Write("own.txt", c.text), "auto");
    EXPECT_EQ(guess.codePage, c.codePage) << guess.reason;
    EXPECT_EQ(guess.inputEncoding, "auto");
    EXPECT_NE(guess.reason.find(c.said), std::string::npos) << guess.reason;
    EXPECT_EQ(guess.uncertain, c.uncertain) << guess.reason;
  }
}

}  // namespace
}  // namespace tavolin
