#include "model/name_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scoped_env.h"

namespace tavolin {
namespace {

TEST(NameCharset, LanguageOfTheLocaleChoosesTheCharset) {
  struct Case {
    const char* locale;
    const char* charset;
  } cases[] = {
      {"zh_CN.UTF-8", "GB2312"},
      {"zh_TW.UTF-8", "GB2312"},
      {"zh", "GB2312"},
      {"ru_RU.UTF-8", "CP1251"},
      {"uk_UA", "CP1251"},
      {"be_BY.UTF-8", "CP1251"},
      {"bg_BG", "CP1251"},
      {"sr_RS@latin", "CP1251"},
      {"mk_MK", "CP1251"},
      {"kk_KZ", "CP1251"},
      {"cs_CZ.UTF-8", "CP1250"},
      {"sk_SK", "CP1250"},
      {"pl_PL.UTF-8", "CP1250"},
      {"hu_HU", "CP1250"},
      {"sl_SI", "CP1250"},
      {"hr_HR", "CP1250"},
      {"ro_RO", "CP1250"},
      {"bs_BA", "CP1250"},
      {"sq_AL", "CP1250"},
      {"de_DE.UTF-8", "CP1252"},
      {"en_US", "CP1252"},
      {"C", "CP1252"},
      {"C.UTF-8", "CP1252"},
      {"POSIX", "CP1252"},
      {"", "CP1252"},
      {"zu_ZA", "CP1252"},
      {"ZH_CN", "GB2312"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CNameCharset::ForLocale(c.locale).Name(), c.charset) << c.locale;
}

TEST(NameCharset, EnvironmentOrderAndOverride) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    const char* charset;
  } cases[] = {
      {{{"LANG", "ru_RU.UTF-8"}}, "CP1251"},
      {{{"LANG", "ru_RU.UTF-8"}, {"LC_CTYPE", "zh_CN.UTF-8"}}, "GB2312"},
      {{{"LANG", "ru_RU.UTF-8"}, {"LC_CTYPE", "zh_CN.UTF-8"}, {"LC_ALL", "pl_PL"}}, "CP1250"},
      {{{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", ""}}, "CP1251"},  // empty counts as unset
      {{}, "CP1252"},
      {{{"LANG", "zh_CN.UTF-8"}, {"TAVOLIN_NAME_CHARSET", "KOI8-R"}}, "KOI8-R"},
      {{{"LANG", "zh_CN.UTF-8"}, {"TAVOLIN_NAME_CHARSET", "raw"}}, "raw"},
      {{{"LANG", "zh_CN.UTF-8"}, {"TAVOLIN_NAME_CHARSET", "gb2312"}}, "GB2312"},
      {{{"LANG", "cs_CZ"}, {"TAVOLIN_NAME_CHARSET", ""}}, "CP1250"},
  };
  for (const Case& c : cases) {
    const test::ScopedEnv cleared = test::NameLocale(nullptr);
    const test::ScopedEnv env(c.env);
    const CNameCharset charset = CNameCharset::FromEnvironment();
    EXPECT_EQ(charset.Name(), c.charset) << c.charset;
    EXPECT_EQ(charset.IsRaw(), std::string(c.charset) == "raw");
  }
}

struct NameCase {
  const char* locale;  // or a charset name after "=", for CNameCharset::Named
  std::string name;    // as typed or taken from a file name
  std::string handheld;
  std::string fitted;  // FitLocal: the start of `name` that the handheld form stands for
};

// A case's charset: "=NAME" names one, anything else is a locale whose language chooses it.
CNameCharset CharsetOf(const char* localeOrName) {
  return localeOrName[0] == '=' ? CNameCharset::Named(localeOrName + 1)
                                : CNameCharset::ForLocale(localeOrName);
}

TEST(NameCharset, ConvertsAndCutsWithoutSplittingACharacter) {
  const NameCase cases[] = {
      // Chinese: nine characters fill the 18 bytes; a name with an ASCII letter in front has
      // room for eight only, since the ninth pair would end on byte 19.
      {"zh_CN.UTF-8", "第1章 山中",
       "\xB5\xDA"
       "1\xD5\xC2 \xC9\xBD\xD6\xD0",
       "第1章 山中"},
      {"zh_CN.UTF-8", "一二三四五六七八九十",
       "\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5",
       "一二三四五六七八九"},
      {"zh_CN.UTF-8", "a一二三四五六七八九",
       "a\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB", "a一二三四五六七八"},
      // The em dash and the middle dot get the pairs Chinese texts mean; a character outside
      // GB2312's rows (in CP936 only) and the euro sign become "?".
      {"zh_CN.UTF-8", "——·丟€", "\xA1\xAA\xA1\xAA\xA1\xA4??", "——·丟€"},
      // Cyrillic: one byte a letter, 18 letters.
      {"ru_RU.UTF-8", "Преступление и наказание",
       "\xCF\xF0\xE5\xF1\xF2\xF3\xEF\xEB\xE5\xED\xE8\xE5 \xE8 \xED\xE0\xEA", "Преступление и нак"},
      {"ru_RU.UTF-8", "Łódź 北", "Lodz ?", "Łódź 北"},
      {"cs_CZ.UTF-8", "Žluťoučký kůň", "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2", "Žluťoučký kůň"},
      // C locale: Latin1 letters kept, others transliterated where iconv can, else "?".
      {"C", "Café łódź 一",
       "Caf\xE9 l\xF3"
       "dz ?",
       "Café łódź 一"},
      {"C", "一二三四五六七八九十一二三四五六七八九十", std::string(18, '?'),
       "一二三四五六七八九十一二三四五六七八"},
      // A name that is not UTF-8 already holds the handheld's bytes: kept, and in GB2312 cut
      // at a pair boundary.
      {"zh_CN.UTF-8",
       "\xB5\xDA"
       "1\xD5\xC2",
       "\xB5\xDA"
       "1\xD5\xC2",
       "\xB5\xDA"
       "1\xD5\xC2"},
      {"zh_CN.UTF-8", "a" + std::string(20, '\xB0'), "a" + std::string(16, '\xB0'),
       "a" + std::string(16, '\xB0')},
      {"ru_RU.UTF-8", "a" + std::string(20, '\xCF'), "a" + std::string(17, '\xCF'),
       "a" + std::string(17, '\xCF')},
      // raw: today's bytes, cut at 18 wherever that falls.
      {"=raw", "ab一二三四五六七八", "ab一二三四五\xE5", "ab一二三四五\xE5"},
      // Another charset by its iconv name; one iconv does not know leaves the name as it is.
      {"=KOI8-R", "Мир", "\xED\xC9\xD2", "Мир"},
      {"=NO-SUCH-CHARSET", "一二三四五六七", "一二三四五六", "一二三四五六"},
  };
  for (const NameCase& c : cases) {
    const CNameCharset charset = CharsetOf(c.locale);
    EXPECT_EQ(charset.ToHandheld(c.name), c.handheld) << c.locale << " " << c.name;
    EXPECT_EQ(charset.FitLocal(c.name), c.fitted) << c.locale << " " << c.name;
    // The cut name is a fixed point: converting it again gives the same bytes.
    EXPECT_EQ(charset.ToHandheld(charset.FitLocal(c.name)), c.handheld) << c.name;
  }
}

TEST(NameCharset, NameFieldBytesReadBackAsUtf8) {
  struct Case {
    const char* locale;
    std::string handheld;
    std::string utf8;
  } cases[] = {
      {"zh_CN.UTF-8",
       "\xB5\xDA"
       "1\xD5\xC2\xA1\xAA\xA1\xA4",
       "第1章—·"},
      // A pair outside GB2312's rows, and a lead byte at the very end.
      {"zh_CN.UTF-8",
       "a\x81\x40"
       "b\xB0",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {"ru_RU.UTF-8", "\xCF\xF0\xE5\xF1\xF2\xF3\xEF\xEB", "Преступл"},
      {"pl_PL.UTF-8", "\xA3\xF3\x64\x9F", "Łódź"},
      {"C", "Caf\xE9\x81", "Café\xEF\xBF\xBD"},  // 0x81 is undefined in CP1252
      {"=raw", "\xB5\xDA", "\xB5\xDA"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CharsetOf(c.locale).ToUtf8(c.handheld), c.utf8) << c.locale << " " << c.utf8;
}

}  // namespace
}  // namespace tavolin

namespace tavolin {
namespace {

TEST(NameCharset, OnlyCharsetsOfOneOrTwoBytesWithoutNulOrSlashServeForNames) {
  const struct {
    const char* charset;
    bool usable;
  } cases[] = {
      {"raw", true},       {"CP1252", true},       {"cp1251", true},       {"ISO-8859-2", true},
      {"KOI8-R", true},    {"KOI8-U", true},       {"GB2312", true},       {"GBK", true},
      {"BIG5", true},      {"SHIFT_JIS", true},    {"UTF-16", false},      {"UTF-16LE", false},
      {"UTF-16BE", false}, {"UTF-32", false},      {"UCS-2", false},       {"UTF-8", false},
      {"UTF-7", false},    {"ISO-2022-JP", false}, {"NO-SUCH-SET", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    EXPECT_EQ(CNameCharset::RefusalOf(c.charset).empty(), c.usable)
        << CNameCharset::RefusalOf(c.charset);
  }
  const test::ScopedEnv env("TAVOLIN_NAME_CHARSET", "UTF-16");
  EXPECT_NE(CNameCharset::RefusalOfEnvironment().find("TAVOLIN_NAME_CHARSET: UTF-16"),
            std::string::npos);
}

TEST(NameCharset, ANameTheLocaleCannotHoldGoesInTheCodePagesCharset) {
  const struct {
    const char* name;
    const char* locale;
    const char* override;  // TAVOLIN_NAME_CHARSET, nullptr for none
    CodePage codePage;
    SimplifiedChinese mode;
    std::string bytes;
    const char* charset;
    bool inCodePage;
    uint64_t simplified;
  } cases[] = {
      {"说明书", "en_US.UTF-8", nullptr, kGb2312, SimplifiedChinese::kAuto,
       "\xCB\xB5\xC3\xF7\xCA\xE9", "GB2312", true, 0},
      {"Война", "C.UTF-8", nullptr, kCyrillic, SimplifiedChinese::kAuto, "\xC2\xEE\xE9\xED\xE0",
       "CP1251", true, 0},
      {"Přehled", "de_DE.UTF-8", nullptr, kLatin2, SimplifiedChinese::kAuto,
       "P\xF8"
       "ehled",
       "CP1250", true, 0},
      // The locale's charset holds it: it stays there, whatever the book.
      {"Café", "en_US.UTF-8", nullptr, kCyrillic, SimplifiedChinese::kAuto, "Caf\xE9", "CP1252",
       false, 0},
      // Neither holds it: the locale's charset, with stand-ins.
      {"说明书", "en_US.UTF-8", nullptr, kLatin1, SimplifiedChinese::kAuto, "???", "CP1252", false,
       0},
      // Traditional characters: made simplified for GB2312, under a Chinese locale too.
      {"說明書", "en_US.UTF-8", nullptr, kGb2312, SimplifiedChinese::kAuto,
       "\xCB\xB5\xC3\xF7\xCA\xE9", "GB2312", true, 2},
      {"說明書", "zh_CN.UTF-8", nullptr, kLatin1, SimplifiedChinese::kAuto,
       "\xCB\xB5\xC3\xF7\xCA\xE9", "GB2312", false, 2},
      {"說明書", "zh_CN.UTF-8", nullptr, kGb2312, SimplifiedChinese::kNever, "?\xC3\xF7?", "GB2312",
       false, 0},
      // TAVOLIN_NAME_CHARSET decides alone.
      {"说明书", "en_US.UTF-8", "CP1252", kGb2312, SimplifiedChinese::kAuto, "???", "CP1252", false,
       0},
      // Nothing in a converted name can leave the handheld's folder.
      {"../../pwn", "en_US.UTF-8", nullptr, kLatin1, SimplifiedChinese::kAuto, ".._.._pwn",
       "CP1252", false, 0},
      {"a\tb\x7F"
       "c",
       "en_US.UTF-8", nullptr, kLatin1, SimplifiedChinese::kAuto, "a_b_c", "CP1252", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " under " + c.locale);
    const test::ScopedEnv locale = test::NameLocale(c.locale);
    const test::ScopedEnv override("TAVOLIN_NAME_CHARSET", c.override);
    const HandheldBookName name = BookNameForHandheld(c.name, c.codePage, c.mode);
    EXPECT_EQ(name.bytes, c.bytes);
    EXPECT_EQ(name.charset, c.charset);
    EXPECT_EQ(name.inCodePage, c.inCodePage);
    EXPECT_EQ(name.simplified, c.simplified);
  }
}

TEST(NameCharset, TheNameFieldIsReadInTheCharsetItWasWrittenIn) {
  const struct {
    const char* name;
    const char* locale;
    CodePage codePage;
  } cases[] = {
      {"说明书", "en_US.UTF-8", kGb2312},
      {"Война и мир", "C.UTF-8", kCyrillic},
      {"Přehled", "en_US.UTF-8", kLatin2},
      {"说明书", "zh_CN.UTF-8", kLatin1},
      {"Война", "ru_RU.UTF-8", kLatin1},
      {"Café", "en_US.UTF-8", kCyrillic},
      {"Grüße", "de_DE.UTF-8", kLatin2},
      {"plain", "zh_CN.UTF-8", kCyrillic},
      // Both charsets read the bytes as a name; the misread one shows it ("£ódŸ", "Cafй",
      // "¯ó³w", "ЛµГчКй").
      {"Łódź", "pl_PL.UTF-8", kLatin1},
      {"Żółw", "pl_PL.UTF-8", kLatin1},
      {"España", "pl_PL.UTF-8", kLatin1},
      {"Café", "ru_RU.UTF-8", kLatin1},
      {"说明书", "ru_RU.UTF-8", kGb2312},
      {"中文", "ru_RU.UTF-8", kGb2312},
      {"Łódź", "en_US.UTF-8", kLatin2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " under " + c.locale);
    const test::ScopedEnv locale = test::NameLocale(c.locale);
    EXPECT_EQ(BookNameToUtf8(BookNameForHandheld(c.name, c.codePage).bytes, c.codePage), c.name);
  }
}

// A name is cut when its converted bytes pass the 18 of the name field, whatever the locale's
// bytes count: nine Chinese characters fit GB2312, 18 Cyrillic letters CP1251.
TEST(NameCharset, ANameLongerThanTheFieldIsToldCut) {
  const struct {
    const char* name;
    const char* locale;
    CodePage codePage;
    bool cut;
  } cases[] = {
      {"eighteen-bytes-abc", "C", kLatin1, false},
      {"nineteen-bytes-abcd", "C", kLatin1, true},
      {"第一章山中小屋记事", "zh_CN.UTF-8", kGb2312, false},
      {"第一章山中小屋记事长", "zh_CN.UTF-8", kGb2312, true},
      {"ПреступлениеИНаказ", "ru_RU.UTF-8", kCyrillic, false},  // 36 bytes of UTF-8
      {"", "C", kLatin1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::ScopedEnv locale = test::NameLocale(c.locale);
    EXPECT_EQ(BookNameForHandheld(c.name, c.codePage).cut, c.cut);
  }
}

TEST(NameCharset, TheHandheldsFileNameStaysInItsFolderWhateverTheBytes) {
  EXPECT_EQ(SafeHandheldFileName(std::string("../\0x\x1b\x7F/", 8)), "..__x___");
  EXPECT_EQ(SafeHandheldFileName("\xB5\xDA\xD2\xBB"), "\xB5\xDA\xD2\xBB");
  EXPECT_EQ(SafeHandheldFileName(".."), "..");  // the file is "...tvl", inside the folder
}

// The marks the handheld's file system is not known to take leave the file name, whether the
// name holds them or the charset put one for a character it lacks; the second byte of a
// double-byte character that happens to be one of them stays, and so does the name field.
TEST(NameCharset, TheHandheldsFileNameHoldsNoMarkItsFileSystemMayRefuse) {
  const struct {
    const char* name;
    const char* locale;
    const char* override;  // TAVOLIN_NAME_CHARSET, nullptr for none
    CodePage codePage;
    std::string file;
  } cases[] = {
      {"What? A:B", "en_US.UTF-8", nullptr, kLatin1, "What- A-B"},
      {"a\\b*c|d<e>f/g", "en_US.UTF-8", nullptr, kLatin1, "a-b-c-d-e-f_g"},
      {"说明书", "en_US.UTF-8", nullptr, kLatin1, "---"},  // stand-ins
      {"第一:序", "zh_CN.UTF-8", nullptr, kGb2312, "\xB5\xDA\xD2\xBB-\xD0\xF2"},
      // 乗 is 81 5C in GBK: only the colon goes.
      {"乗:", "zh_CN.UTF-8", "GBK", kGb2312, "\x81\x5C-"},
      {"a:b", "en_US.UTF-8", "raw", kLatin1, "a:b"},
      // The cut falls where it falls for the name field.
      {"Chapter one: a long one", "en_US.UTF-8", nullptr, kLatin1, "Chapter one- a lon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::ScopedEnv locale = test::NameLocale(c.locale);
    const test::ScopedEnv override("TAVOLIN_NAME_CHARSET", c.override);
    EXPECT_EQ(HandheldFileName(c.name, c.codePage).bytes, c.file);
  }
  const test::ScopedEnv locale = test::NameLocale("en_US.UTF-8");
  EXPECT_EQ(BookNameForHandheld("What?", kLatin1).bytes, "What?");
}

}  // namespace
}  // namespace tavolin
