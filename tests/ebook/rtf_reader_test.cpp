// RTF documents read into plain text by our own reader: one small document per rule, with the
// whole text it must give (or the failure it must fail with).
#include <gtest/gtest.h>

#include "ebook/ebook_reader.h"
#include "ebook/rtf_reader.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

struct Case {
  const char* name;
  std::string rtf;
  std::string text;       // the whole text, when it reads
  std::string failure{};  // a part of the failure, when it fails
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::vector<Case> Cases() {
  return {
      {"DestinationsSkippedInfoKept",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Arial;}}\n"
       "{\\colortbl;\\red255\\green0\\blue0;}\n{\\stylesheet{\\s0 Normal;}}\n"
       "{\\info{\\title The {\\b Title}}{\\author Ann A; Bob B}{\\author Ann A}{\\operator Ed}"
       "{\\creatim\\yr2020}}\n{\\header {\\pard Header text\\par}}{\\footerr Footer text}\n"
       "{\\*\\generator Writer 1.0;}\\pard Hello {\\b bold}\r\n world\\par\n"
       "{\\pict\\pngblip 89504e470d0a}{\\*\\shppict{\\pict 00ff}}Line one\\line line two\\par\n"
       "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt the link}}\\par\\par\\par\n"
       "{\\*\\unknowndest text}{\\xe index entry}{\\tc contents entry}{\\annotation note}End."
       "\\par}trailing text",
       "The Title\nAnn A, Bob B\n\nHello bold world\nLine one\nline two\nthe link\nEnd.\n"},
      {"EscapesAndNamedCharacters",
       "{\\rtf1 a\\\\b\\{c\\}\\~d\\-e\\_f\\emdash\\endash\\bullet\\lquote x\\rquote"
       "\\ldblquote y\\rdblquote\\tab z\\\nnext\\par}",
       "a\\b{c} de-f\u2014\u2013\u2022\u2018x\u2019\u201Cy\u201D z\nnext\n"},
      {"BytesInTheDocumentsCodePage",
       "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par}", "Привет\n"},
      {"BytesInTheFontsCodePage",
       "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}"
       "{\\f2\\fcharset134 SimSun;}{\\f3\\fcharset238 Arial CE;}{\\f4\\fcharset161 Greek;}"
       "{\\f5\\fcharset0\\cpg950 Ming;}}\\f0 caf\\'e9 {\\f1 \\'cc\\'e8\\'f0} {\\f2 \\'d6\\'d0"
       "\\'ce\\'c4\\'b0a\\'81\\\\} {\\f3 \\'b9} {\\f4 \\'e1} {\\f5 \\'a4\\'a4} \\'e9\\par}",
       "café Мир 中文癮乗 ą α 中 é\n"},
      {"FontTableWithoutGroups",
       "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;\\f1\\fnil\\fcharset204 Cyr;}"
       "\\f1 \\'c4\\'e0\\par}",
       "Да\n"},
      {"UnicodeAndItsFallback",
       "{\\rtf1\\uc1\\u20013?\\u25991?\\uc2\\u1071 ab\\uc0\\u8364 \\u-10179\\u-8704 x"
       "{\\uc1\\u19990\\'ca\\'c0}{\\uc1\\u1071{\\b y}}{\\uc1\\u1071\\emdash z}\\par}",
       "中文Я€😀x世ÀЯyЯz\n"},
      {"HeadingsByOutlineLevelAndStyleName",
       "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1\\sbasedon0 heading 1;}{\\s2\\outlinelevel1 "
       "Custom;}{\\s3 Title;}{\\*\\cs10 heading 9;}{\\s4 \\'c7\\'e0\\'e3;}}\n"
       "\\pard\\s3 Doc title\\par\\pard\\s1 Chapter\\par\\pard Body\\par\\pard\\s2 Section\\par"
       "\\pard\\outlinelevel0 Direct\\par\\pard\\s1\\outlinelevel9 Not a heading\\par\\pard\\s4 "
       "Plain\\par\\pard\\s10 Character style\\par}",
       "Doc title\n\nChapter\nBody\n\nSection\n\nDirect\nNot a heading\nPlain\nCharacter style\n"},
      {"ListMarkersAsRendered",
       "{\\rtf1{\\fonttbl{\\f0 Times;}{\\f1\\fcharset2 Symbol;}}{\\listtext\\pard\\plain\\f1 "
       "\\'b7\\tab}Bullet\\par{\\listtext\\pard\\plain 1.\\tab}First\\par{\\listtext 2.\\tab}"
       "Second\\par{\\pntext\\f1 \\'b7\\tab}Old bullet\\par{\\listtext\\tab}No marker\\par"
       "{\\listtext a)\\tab}Letter\\par{\\listtext\\u8226\\'95\\tab}Unicode bullet\\par"
       "{\\listtext\\u61623\\'3f\\tab}Symbol font's bullet\\par{\\listtext\\u19968\\'d2"
       "\\u12289\\'a1\\tab}Chinese number\\par{\\listtext\\u9312\\'3f\\tab}Circled\\par "
       "Plain\\par}",
       "- Bullet\n1. First\n2. Second\n- Old bullet\nNo marker\na) Letter\n- Unicode bullet\n"
       "- Symbol font's bullet\n一、 Chinese number\n① Circled\nPlain\n"},
      {"TableCellsJoined",
       "{\\rtf1\\trowd\\cellx100\\cellx200\\cellx300\\pard\\intbl h1\\cell h2\\cell h3\\cell"
       "\\row\\trowd\\cellx100\\pard\\intbl c1\\cell\\cell p1\\par p2\\cell\\row\\pard After"
       "\\par}",
       "h1 | h2 | h3\nc1 | | p1 p2\nAfter\n"},
      {"HiddenAndDeletedTextLeftOut",
       "{\\rtf1 a{\\v hidden}b\\v c\\v0 d\\deleted e\\plain f{\\deleted g}h\\par}", "abdfh\n"},
      {"NotesAfterTheText",
       "{\\rtf1 Text{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} First note.\\par "
       "Second paragraph.}and{\\super\\chftn}{\\*\\footnote\\ftnalt\\pard{\\super\\chftn} An "
       "endnote.} custom*{\\footnote * Starred.}.\\par}",
       "Text[1]and[2] custom*.\n\nFootnotes\n[1] First note.\nSecond paragraph.\n* Starred.\n\n"
       "Endnotes\n[2] An endnote.\n"},
      {"TextBoxOfAShapeKept",
       "{\\rtf1 Before{\\shp{\\*\\shpinst\\shpleft0{\\sp{\\sn shapeType}{\\sv 202}}"
       "{\\shptxt \\pard In the box\\par}}{\\shprslt{\\*\\do\\dobxcolumn}{\\pard In the box"
       "\\par}}}after\\par}",
       "Before\nIn the box\nafter\n"},
  };
}

std::vector<Case> GroupCases() {
  return {
      {"BinaryDataSkipped", std::string("{\\rtf1 a\\bin3 {{{b{\\pict\\bin4 }}{}}c\\par}"), "abc\n"},
      {"CutOffInsideItsGroups", "{\\rtf1 Text that ends {\\b inside", "Text that ends inside\n"},
      {"TenThousandGroupsDeep",
       "{\\rtf1" + std::string(kRtfMaxDepth - 1, '{') + "deep" +
           std::string(kRtfMaxDepth - 1, '}') + "\\par}",
       "deep\n"},
      {"DeeperFails", "{\\rtf1" + std::string(kRtfMaxDepth, '{') + "deep", "",
       "book.rtf: its groups nest deeper than 10000 (at byte 10006); the file is damaged"},
      {"NotRtf", "{\\rt", "", "book.rtf is not an RTF document"},
      {"NoText", "{\\rtf1{\\fonttbl{\\f0 Times;}}{\\info{\\title T}} \\par}", "",
       "book.rtf: the book holds no text"},
  };
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

class RtfReader : public ::testing::TestWithParam<Case> {
 protected:
  test::TempDir dir_;
};

TEST_P(RtfReader, ReadsAsExpected) {
  const Case& c = GetParam();
  const std::string path = dir_.Write("book.rtf", c.rtf);
  if (c.failure.empty()) {
    ASSERT_EQ(SniffInputFormat(path).id, std::string("rtf"));
  }
  std::string text, failure;
  EbookInfo info;
  const bool ok = ReadEbook(
      path, *FindInputFormat("rtf"), {},
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      info, &failure);
  if (!c.failure.empty()) {
    EXPECT_FALSE(ok);
    EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
    return;
  }
  ASSERT_TRUE(ok) << failure;
  EXPECT_EQ(text, c.text);
  EbookInfo alone;
  ASSERT_TRUE(ReadEbookInfo(path, *FindInputFormat("rtf"), alone, &failure)) << failure;
  EXPECT_EQ(alone.title, info.title);
  EXPECT_EQ(alone.authors, info.authors);
}

// A file that names the wrong code page is read in the encoding the user names.
TEST(RtfEncoding, TheNamedEncodingStandsForTheFilesCodePages) {
  test::TempDir dir;
  const std::string path =
      dir.Write("book.rtf",
                "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 \\'cf\\'f0"
                "\\'e8\\u1074?\\par}");
  EbookReadOptions options;
  options.encoding = "CP1251";
  std::string text, failure;
  EbookInfo info;
  ASSERT_TRUE(ReadEbook(
      path, *FindInputFormat("rtf"), options,
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      info, &failure))
      << failure;
  EXPECT_EQ(text, "Прив\n");
}

INSTANTIATE_TEST_SUITE_P(Rtf, RtfReader, ::testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(RtfGroups, RtfReader, ::testing::ValuesIn(GroupCases()), CaseName);

}  // namespace
}  // namespace tavolin
