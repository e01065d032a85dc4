// E-books read into plain text: one small EPUB, FB2 or HTML fixture per rule, made by the test,
// with the whole text it must give (or the failure it must fail with).
#include "ebook/ebook_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/support/recode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_fixtures.h"

namespace tavolin {
namespace {

using test::EpubEntries;
using test::Opf;
using test::Xhtml;
using test::ZipEntry;

// Writes the fixture into the directory and returns its path.
using Maker = std::function<std::string(const test::TempDir&)>;

Maker File(const std::string& name, const std::string& bytes) {
  return [=](const test::TempDir& dir) { return dir.Write(name, bytes); };
}

Maker Zip(const std::string& name, const std::vector<ZipEntry>& entries) {
  return [=](const test::TempDir& dir) {
    const std::string path = (dir.path() / name).string();
    EXPECT_TRUE(test::WriteZip(path, entries));
    return path;
  };
}

std::string Item(const std::string& id, const std::string& href,
                 const std::string& type = "application/xhtml+xml") {
  return "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"" + type + "\"/>";
}
std::string Ref(const std::string& id, const std::string& more = "") {
  return "<itemref idref=\"" + id + "\"" + more + "/>";
}

// An EPUB titled "T" whose one document holds `body`.
Maker OneDocument(const std::string& body) {
  return Zip("book.epub", EpubEntries(Opf("<dc:title>T</dc:title>", Item("c", "c.xhtml"), Ref("c")),
                                      {{"OEBPS/c.xhtml", Xhtml(body)}}));
}

std::string Fb2(const std::string& description, const std::string& bodies,
                const std::string& encoding = "UTF-8") {
  return "<?xml version=\"1.0\" encoding=\"" + encoding +
         "\"?>\n<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
         "xmlns:l=\"http://www.w3.org/1999/xlink\">\n<description><title-info>" +
         description + "</title-info></description>\n" + bodies + "\n</FictionBook>\n";
}

struct Case {
  const char* name;
  Maker make;
  std::string text;            // the whole text, when it reads
  std::string failure{};       // a part of the failure, when it fails
  std::string warning{};       // a part of a warning, when one is expected
  std::string format{"epub"};  // the row of the format table it is read by
};

const char kStructureBody[] =
    "<h1>Part</h1><p>p1</p>\n<p>p2</p><hr/><hr/><h2>Sub</h2>"
    "<p>l1<br/>l2<br/><br/>l3</p>"
    "<ul><li>u1</li><li><p>u2</p></li></ul>"
    "<ol><li>o1</li><li>o2<ol><li>n1</li></ol></li><li>o3</li></ol>"
    "<table><tr><th>h1</th><th>h2</th></tr><tr><td>c1</td><td></td><td>c3</td></tr>"
    "<tr><td><p>p1</p><p>p2</p></td><td>x<br/>y</td></tr></table>"
    "<pre>x  y\n  z</pre><blockquote>  quoted   text  </blockquote><hr/>";

const char kFb2Bodies[] =
    "<body><title><p>Том</p><p>первый</p></title>"
    "<epigraph><p>Эпиграф</p><text-author>Кто-то</text-author></epigraph>"
    "<section><title><p>Глава 1</p></title><p>Текст <emphasis>главы</emphasis>.</p>"
    "<empty-line/><p>Ещё<a l:href=\"#n1\" type=\"note\">[1]</a>.</p><image l:href=\"#pic\"/>"
    "<poem><title><p>Стих</p></title><stanza><v>строка 1</v><v>строка 2</v></stanza>"
    "<stanza><v>строка 3</v></stanza><date>1869</date></poem>"
    "<cite><p>цитата</p></cite><subtitle>* * *</subtitle>"
    "<table><tr><th>a</th><td>b</td></tr></table></section></body>\n"
    "<body name=\"notes\"><title><p>Примечания</p></title>"
    "<section id=\"n1\"><title><p>1</p></title><p>Сноска.</p></section></body>\n"
    "<body><section><p>Послесловие</p></section></body>\n"
    "<binary id=\"pic\" content-type=\"image/png\">iVBORw0KGgo=</binary>";

const char kFb2Text[] =
    "Война и мир\nЛев Н. Толстой, anon\n\nТом первый\nЭпиграф\nКто-то\n\nГлава 1\n"
    "Текст главы.\n\nЕщё[1].\n\nСтих\n\nстрока 1\nстрока 2\n\nстрока 3\n1869\nцитата\n"
    "* * *\na | b\nПослесловие\n\nПримечания\n\n1\nСноска.\n";

const char kFb2Description[] =
    "<author><first-name>Лев</first-name><middle-name>Н.</middle-name>"
    "<last-name>Толстой</last-name></author><author><nickname>anon</nickname></author>"
    "<book-title>Война   и мир</book-title>";

std::vector<Case> Cases() {
  const std::string two = Item("c1", "c1.xhtml") + Item("c2", "c2.xhtml");
  const std::vector<ZipEntry> twoFiles = {{"OEBPS/c2.xhtml", Xhtml("<p>Two</p>")},
                                          {"OEBPS/c1.xhtml", Xhtml("<p>One</p>")}};
  return {
      {"SpineOrderNotZipOrder",
       Zip("book.epub",
           EpubEntries(Opf("<dc:title>T</dc:title>", two, Ref("c1") + Ref("c2")), twoFiles)),
       "T\n\nOne\nTwo\n"},
      {"SpineSkipsRepeatsAndPutsNonLinearLast",
       Zip("book.epub",
           EpubEntries(Opf("<dc:title>T</dc:title>", two + Item("n", "n.xhtml"),
                           Ref("c1") + Ref("n", " linear=\"no\"") + Ref("c1") + Ref("c2")),
                       {twoFiles[0], twoFiles[1], {"OEBPS/n.xhtml", Xhtml("<p>Notes</p>")}})),
       "T\n\nOne\nTwo\n\nNotes\n"},
      {"MainTitleAndAuthorsByRefinedRole",
       Zip("book.epub",
           EpubEntries(Opf("<dc:title id=\"s\">Sub</dc:title><dc:title id=\"m\"> Main \n "
                           "Title </dc:title><meta refines=\"#m\" property=\"title-type\">main"
                           "</meta><dc:creator id=\"a\">Ann  A</dc:creator><meta refines=\"#a\" "
                           "property=\"role\">aut</meta><dc:creator id=\"e\">Ed B</dc:creator>"
                           "<meta refines=\"#e\" property=\"role\">edt</meta>"
                           "<dc:creator id=\"c\">Cy C</dc:creator><meta refines=\"#c\" "
                           "property=\"role\">aut</meta>",
                           Item("c1", "c1.xhtml"), Ref("c1")),
                       twoFiles)),
       "Main Title\nAnn A, Cy C\n\nOne\n"},
      {"FirstTitleAndEpub2Roles",
       Zip("book.epub",
           EpubEntries(Opf("<dc:title> </dc:title><dc:title>First</dc:title><dc:title>Second"
                           "</dc:title><dc:creator opf:role=\"ill\">Ill U</dc:creator>"
                           "<dc:creator opf:role=\"aut\">Writer W</dc:creator>",
                           Item("c1", "c1.xhtml"), Ref("c1")),
                       twoFiles)),
       "First\nWriter W\n\nOne\n"},
      {"AllCreatorsWhenNoneIsAnAuthor",
       Zip("book.epub",
           EpubEntries(Opf("<dc:title>T</dc:title><dc:creator>A</dc:creator><dc:creator>B"
                           "</dc:creator>",
                           Item("c1", "c1.xhtml"), Ref("c1")),
                       twoFiles)),
       "T\nA, B\n\nOne\n"},
      {"PathsPercentDecodedAndKeptInside",
       Zip("book.epub",
           EpubEntries(Opf("<dc:title>T</dc:title>",
                           Item("a", "Text/ch%201.xhtml#top") + Item("b", "../Other/b.xhtml") +
                               Item("x", "../../etc/x.xhtml"),
                           Ref("a") + Ref("x") + Ref("b")),
                       {{"OEBPS/Text/ch 1.xhtml", Xhtml("<p>Spaced</p>")},
                        {"Other/b.xhtml", Xhtml("<p>Beside</p>")},
                        {"etc/x.xhtml", Xhtml("<p>Outside</p>")}})),
       "T\n\nSpaced\nBeside\n", "", "../../etc/x.xhtml lies outside the book"},
      {"UrlWithASchemeSkipped",
       Zip("book.epub", EpubEntries(Opf("<dc:title>T</dc:title>",
                                        Item("u", "file:///etc/passwd") + Item("c1", "c1.xhtml"),
                                        Ref("u") + Ref("c1")),
                                    twoFiles)),
       "T\n\nOne\n", "", "file:///etc/passwd lies outside the book"},
      {"HiddenAndPageBreaksLeftOut",
       OneDocument("<p>a</p><p hidden=\"hidden\">h</p><div style=\"color:red; DISPLAY : none\">"
                   "d</div><p><span style=\"visibility:hidden\">v</span>b <span "
                   "epub:type=\"pagebreak\" id=\"p5\">5</span>c</p><div role=\"doc-pagebreak\">6"
                   "</div><p role=\"note\">e</p>"),
       "T\n\na\nb c\ne\n"},
      {"RubyKeepsItsBaseText",
       OneDocument("<p>山路<ruby>を<rt>を</rt></ruby>登る。<ruby>漢<rp>(</rp><rt>kan</rt><rp>)"
                   "</rp>字</ruby></p>"),
       "T\n\n山路を登る。漢字\n"},
      {"LineBreakBetweenCjkDisappears",
       OneDocument("<p>中文\n  文字 and\nLatin\nwords 中\nx。\n「引」</p><p>全角　空格 ｱ\nｲ</p>"),
       "T\n\n中文文字 and Latin words 中 x。「引」\n全角　空格 ｱｲ\n"},
      {"EntitiesWithoutADtd",
       OneDocument("<p>a&nbsp;b&mdash;c &eacute; &#x263A; &#233; &amp; &lt;x&gt; &hellip;</p>"
                   "<p>&lt;&amp;nbsp;&gt;</p>"),
       "T\n\na b—c é ☺ é & <x> …\n<&nbsp;>\n"},
      {"XhtmlNotWellFormedReadAsHtml", OneDocument("<p>a &unknown; b<br></p><p>c</p>"),
       "T\n\na &unknown; b\nc\n"},
      {"InvisibleCharactersRemovedNarrowSpacesKept",
       OneDocument("<p>soft\u00ADhy\u200Bphen\u2060x\uFEFFy a\u202Fb c\u00A0\u00A0d</p>"),
       "T\n\nsofthyphenxy a b c d\n"},
      {"BlocksHeadingsListsTablesPre", OneDocument(kStructureBody),
       "T\n\nPart\np1\np2\n\nSub\nl1\nl2\n\nl3\n- u1\n- u2\n1. o1\n2. o2\n1. n1\n3. o3\n"
       "h1 | h2\nc1 | | c3\np1 p2 | x y\nx y\nz\nquoted text\n"},
      {"DroppedElements",
       OneDocument("<nav><p>toc</p></nav><script>var x;</script><style>p{}</style><noscript>ns"
                   "</noscript><template><p>tp</p></template><svg xmlns=\"http://www.w3.org/2000/"
                   "svg\"><text>svg</text></svg><math><mi>x</mi></math><p>kept <img src=\"a.png\" "
                   "alt=\"alt\"/>text <a href=\"#n\">link</a></p>"),
       "T\n\nkept text link\n"},
      {"HtmlMediaTypeInTheSpine",
       Zip("book.epub",
           EpubEntries(Opf("<dc:title>T</dc:title>", Item("h", "h.html", "text/html"), Ref("h")),
                       {{"OEBPS/h.html", "<html><body><p>Loose<p>markup &amp; more</body>"}})),
       "T\n\nLoose\nmarkup & more\n"},
      {"Fb2Windows1251",
       File("book.fb2",
            test::Recode(Fb2(kFb2Description, kFb2Bodies, "windows-1251"), "UTF-8", "CP1251")),
       kFb2Text, "", "", "fb2"},
      {"Fb2Zipped", Zip("book.fbz", {{"book.fb2", Fb2(kFb2Description, kFb2Bodies)}}), kFb2Text, "",
       "", "fb2-zip"},
      {"Fb2RecoveredWithAWarning",
       File("book.fb2", Fb2("<book-title>B</book-title>",
                            "<body><section>\n<p>See <a l:href=\"http://x/?a=1&b=2\">link</a> "
                            "here</p>\n<p>and on.</p></section></body>")),
       "B\n\nSee link here\nand on.\n", "", "is not well-formed XML (first at line 5, column 34",
       "fb2"},
      {"HtmlMetaCharsetAndAuthors",
       File("page.html",
            test::Recode("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                         "charset=windows-1251\"><title>Заголовок</title><meta name=\"author\" "
                         "content=\"Автор\"></head><body><p>Привет, мир</p></body></html>",
                         "UTF-8", "CP1251")),
       "Заголовок\nАвтор\n\nПривет, мир\n", "", "", "html"},
      {"HtmlDeclaredGb2312HoldingGbk",
       File("page.html", test::Recode("<html><head><meta charset=\"gb2312\"><title>标题</title>"
                                      "</head><body><p>朱镕基</p></body></html>",
                                      "UTF-8", "GBK")),
       "标题\n\n朱镕基\n", "", "", "html"},
      {"HtmlUtf16WithByteOrderMark",
       File("page.htm", "\xFF\xFE" + test::Recode("<html><body><p>Ünïcödé</p></body></html>",
                                                  "UTF-8", "UTF-16LE")),
       "Ünïcödé\n", "", "", "html"},
      {"HtmlUndeclaredUtf8",
       File("page.html",
            "<!DOCTYPE html><html><head><title>Ça</title></head><body><p>Zoë&nbsp;"
            "&amp; Chloë</p></body></html>"),
       "Ça\n\nZoë & Chloë\n", "", "", "html"},
      {"HtmlTextAfterTheBodyIsKept",
       File("page.html",
            "<html><head><title>P</title></head><body></body></html>\n"
            "<p>After the end</p>"),
       "P\n\nAfter the end\n", "", "", "html"},
      {"EmptySpineFails",
       Zip("book.epub",
           EpubEntries(Opf("<dc:title>T</dc:title>", Item("c1", "c1.xhtml"), ""), twoFiles)),
       "", "the EPUB's spine names no document to read"},
      {"OrderedListsKeepTheirStartAndValues",
       OneDocument("<ol start=\"7\"><li>seven</li><li value=\"10\">ten</li><li>eleven</li>"
                   "</ol><ol start=\"x\"><li>one</li></ol><ul><li value=\"5\">dash</li></ul>"),
       "T\n\n7. seven\n10. ten\n11. eleven\n1. one\n- dash\n"},
      {"StyleElementHidesByNameClassAndId",
       OneDocument("<style>/* the print edition */ span.pg, #gone, aside { display : none } "
                   ".shown { display: none } p.shown { display: block } @media print { p { "
                   "display: none } } div p.deep { display: none }</style>"
                   "<p>kept<span class=\"pg\">12</span></p><p id=\"gone\">no</p>"
                   "<aside>no</aside><p class=\"other shown\">class of an element</p>"
                   "<div><p class=\"deep\">a descendant rule is not read</p></div>"
                   "<p class=\"shown\" style=\"display:none\">inline wins</p>"),
       "T\n\nkept\nclass of an element\na descendant rule is not read\n"},
      {"LinkedStylesheetHidesAndFloats",
       Zip("book.epub",
           EpubEntries(
               Opf("<dc:title>T</dc:title>", Item("c", "text/c.xhtml"), Ref("c")),
               {{"OEBPS/text/c.xhtml",
                 Xhtml("<p class=\"v\">Son of man,<span class=\"ln\">20</span>stand</p>"
                       "<p class=\"note\">hidden note</p>",
                       "<title>t</title><link rel=\"stylesheet\" href=\"../css/b.css\"/>")},
                {"OEBPS/css/b.css", ".ln { float: right; } .note { display: none !important }"}})),
       "T\n\nSon of man, 20 stand\n"},
      {"NoteReferencesAreBracketed",
       OneDocument(
           "<p>currency.<a epub:type=\"noteref\" href=\"#n1\">1</a> And<a "
           "role=\"doc-noteref\"><sup>2</sup></a>; kept<a epub:type=\"noteref\">[3]</a></p>"),
       "T\n\ncurrency.[1] And[2]; kept[3]\n"},
      {"NonLinearItemsFollowButNotContents",
       Zip("book.epub",
           EpubEntries(Opf("<dc:title>T</dc:title>",
                           Item("c", "c.xhtml") + Item("n", "n.xhtml") + Item("t", "t.xhtml") +
                               "<item id=\"nav\" href=\"nav.xhtml\" "
                               "media-type=\"application/xhtml+xml\" properties=\"nav\"/>" +
                               Item("a", "a.xhtml"),
                           Ref("nav", " linear=\"no\"") + Ref("n", " linear=\"no\"") + Ref("c") +
                               Ref("t", " linear=\"no\"") + Ref("a", " linear=\"no\"")),
                       {{"OEBPS/c.xhtml", Xhtml("<p>Text</p>")},
                        {"OEBPS/n.xhtml", Xhtml("<p>Note one</p>")},
                        {"OEBPS/t.xhtml", Xhtml("<section epub:type=\"toc\"><p>Contents</p>"
                                                "</section>")},
                        {"OEBPS/nav.xhtml", Xhtml("<p>Navigation page</p>")},
                        {"OEBPS/a.xhtml", Xhtml("<p>Appendix</p>")}})),
       "T\n\nText\n\nNote one\n\nAppendix\n"},
      {"Fb2AnnotationListsAndNotes",
       File("book.fb2",
            Fb2("<book-title>B</book-title><annotation><p>The blurb.</p><p>Second.</p>"
                "</annotation>",
                "<body><section><p>See<a l:href=\"#n1\" type=\"note\">1</a>.</p><ul><li>one"
                "</li><li>two</li></ul><ol><li>first</li><li>second</li></ol></section></body>")),
       "B\n\nThe blurb.\nSecond.\n\nSee[1].\n- one\n- two\n1. first\n2. second\n", "", "", "fb2"},
      {"BookWithoutTextFails", OneDocument("<p><img src=\"cover.jpg\"/></p><p> </p>"), "",
       ": the book holds no text"},
      {"MissingContainerFails", Zip("book.epub", {{"mimetype", "application/epub+zip", true}}), "",
       "the zip entry META-INF/container.xml is missing"},
  };
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class EbookText : public ::testing::TestWithParam<Case> {};

TEST_P(EbookText, ReadsAsTheRulesSay) {
  const Case& c = GetParam();
  test::TempDir dir;
  const std::string path = c.make(dir);
  ASSERT_EQ(SniffInputFormat(path).id, c.format);
  std::string text, failure;
  EbookInfo info;
  const bool ok = ReadEbook(
      path, *FindInputFormat(c.format), {},
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      info, &failure);
  if (!c.failure.empty()) {
    EXPECT_FALSE(ok);
    EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
    EXPECT_NE(failure.find(path), std::string::npos) << failure;
    return;
  }
  ASSERT_TRUE(ok) << failure;
  EXPECT_EQ(text, c.text);
  std::string warnings;
  for (const std::string& warning : info.warnings) warnings += warning + "\n";
  if (c.warning.empty()) {
    EXPECT_EQ(warnings, "");
  } else {
    EXPECT_EQ(info.warnings.size(), 1u) << warnings;
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EbookText, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavolin
