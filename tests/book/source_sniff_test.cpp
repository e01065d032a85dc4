// What "auto" reads real texts as, in many encodings: Unicode is found (UTF-8, UTF-16 with few
// zero bytes when its text is Chinese, Japanese or Korean), a legacy text stays raw whatever its
// script, and a byte-order mark in front of UTF-8 is left out.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "book/source_examination.h"
#include "tests/support/recode.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::ReadFile;
using test::Recode;
using test::TempDir;

std::string Fixture(const std::string& name) {
  return ReadFile(std::string(TAVOLIN_SOURCE_DIR) + "/tests/book/texts/" + name);
}

// The text without its ASCII but its line ends: Chinese, Japanese or Korean with few spaces, whose
// UTF-16 has next to no zero bytes.
std::string Prose(const std::string& utf8) {
  std::string prose;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte >= 0x80 || (byte == '\n' && !prose.empty() && prose.back() != '\n')) prose += utf8[i];
  }
  return prose;
}

SourceText Examined(const TempDir& dir, const std::string& bytes) {
  return ExamineSource(dir.Write("text.txt", bytes), kInputEncodingAuto, true);
}

TEST(Sniff, RealTextsInManyEncodingsKeepTheirVerdicts) {
  const std::string sample = ReadFile(std::string(TAVOLIN_SOURCE_DIR) + "/samples/utf-8.txt");
  const struct {
    const char* name;
    std::string utf8;
    std::vector<const char*> legacy;  // taken raw: the detector names them, or they are a code
                                      // page's own
  } texts[] = {
      {"simplified Chinese", Fixture("gb2312.utf8.txt"), {"GB2312", "GBK", "GB18030"}},
      {"simplified Chinese prose", Prose(Fixture("gb2312.utf8.txt")), {"GB2312", "GBK", "GB18030"}},
      {"the Chinese sample", sample, {"CP936", "GB18030"}},
      {"traditional Chinese", Fixture("big5.utf8.txt"), {"BIG5", "BIG5-HKSCS", "EUC-TW", "GBK"}},
      {"traditional Chinese prose",
       Prose(Fixture("big5.utf8.txt")),
       {"BIG5", "BIG5-HKSCS", "EUC-TW", "GBK", "GB18030"}},
      {"Japanese", Fixture("japanese.utf8.txt"), {"SHIFT_JIS", "CP932", "EUC-JP"}},
      {"Japanese prose",
       Prose(Fixture("japanese.utf8.txt")),
       {"SHIFT_JIS", "CP932", "EUC-JP", "GB18030"}},
      {"Korean", Fixture("korean.utf8.txt"), {"EUC-KR", "CP949", "GB18030"}},
      {"Korean prose", Prose(Fixture("korean.utf8.txt")), {"EUC-KR", "CP949", "GB18030"}},
      {"Russian", Fixture("cyrillic.utf8.txt"), {"CP1251", "KOI8-R", "CP866", "ISO-8859-5"}},
      {"French", Fixture("latin1.utf8.txt"), {"CP1252", "MACINTOSH"}},
      {"Czech", Fixture("latin2.utf8.txt"), {"CP1250", "ISO-8859-2", "IBM852"}},
      {"Polish", Fixture("polish.utf8.txt"), {"CP1250", "ISO-8859-13", "IBM852"}},
  };
  TempDir dir;
  for (const auto& t : texts) {
    SCOPED_TRACE(t.name);
    ASSERT_FALSE(t.utf8.empty());
    for (const char* encoding : {"UTF-8", "UTF-16LE", "UTF-16BE"}) {
      SCOPED_TRACE(encoding);
      const SourceText source = Examined(dir, Recode(t.utf8, "UTF-8", encoding));
      EXPECT_EQ(source.sniff.encoding, encoding);
      EXPECT_EQ(source.sniff.bomLength, 0u);
      EXPECT_EQ(source.notText, "");
    }
    for (const char* encoding : t.legacy) {
      SCOPED_TRACE(encoding);
      const SourceText source = Examined(dir, Recode(t.utf8, "UTF-8", encoding));
      EXPECT_EQ(source.sniff.encoding, "");
      EXPECT_EQ(source.notText, "");
    }
  }
}

TEST(Sniff, Utf16WithoutAMarkIsToldByItsPatternNotByChance) {
  TempDir dir;
  // Random bytes of an even length, and random CJK units, are neither UTF-16 nor texts.
  std::mt19937 random(7);
  std::string noise(20000, '\0'), units(20000, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  for (size_t i = 0; i < units.size(); i += 2) {
    const unsigned unit = 0x4E00 + random() % 0x5200;  // any Han character, rare ones mostly
    units[i] = static_cast<char>(unit & 0xFF);
    units[i + 1] = static_cast<char>(unit >> 8);
  }
  EXPECT_EQ(Examined(dir, noise).sniff.encoding, "");
  EXPECT_NE(Examined(dir, noise).notText, "");
  EXPECT_EQ(Examined(dir, units).sniff.encoding, "");
  // ASCII read two bytes a unit lands on Han characters too; an English text stays ASCII.
  std::string english;
  while (english.size() < 4000) english += "Bush hid the facts, then said so again.\n";
  EXPECT_EQ(Examined(dir, english).sniff.encoding, "");
  EXPECT_EQ(Examined(dir, english).guess->reason, "an ASCII text");
  // A broken surrogate pair leaves UTF-16 UTF-16: its reading then fails at it.
  const std::string russian = Recode(Fixture("cyrillic.utf8.txt"), "UTF-8", "UTF-16LE");
  const std::string chinese = Recode(Prose(Fixture("gb2312.utf8.txt")), "UTF-8", "UTF-16BE");
  for (const auto& [text, encoding] : {std::pair{russian, "UTF-16LE"}, {chinese, "UTF-16BE"}}) {
    SCOPED_TRACE(encoding);
    const bool little = std::string(encoding) == "UTF-16LE";
    std::string broken = text;
    broken.insert(text.size() / 4 * 2,
                  little ? std::string("\x00\xD8", 2) : std::string("\xD8\x00", 2));
    EXPECT_EQ(Examined(dir, broken).sniff.encoding, encoding);
    // Past one broken pair in a hundred units it is no UTF-16.
    for (size_t at = 100; at < broken.size(); at += 100)
      broken.replace(at, 2, little ? "\x01\xDC" : "\xDC\x01");
    EXPECT_EQ(Examined(dir, broken).sniff.encoding, "");
  }
}

}  // namespace
}  // namespace tavolin
