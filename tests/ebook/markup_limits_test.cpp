// Markup documents are read whole or refused, never cut without a word: long texts, deep
// nesting, NUL bytes, entities the document defines, elements of very many attributes.
#include <gtest/gtest.h>

#include <string>

#include "ebook/ebook_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_fixtures.h"

namespace tavolin {
namespace {

struct Read {
  bool ok = false;
  std::string text;
  std::string failure;
  std::vector<std::string> warnings;
};

Read ReadAs(const std::string& path, const char* format) {
  Read read;
  EbookInfo info;
  read.ok = ReadEbook(
      path, *FindInputFormat(format), {},
      [&](std::string_view piece) {
        read.text += piece;
        return true;
      },
      info, &read.failure);
  read.warnings = info.warnings;
  return read;
}

std::string Fb2(const std::string& body, const std::string& doctype = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype +
         "<FictionBook><description><title-info><book-title>B</book-title></title-info>"
         "</description><body><section>" +
         body + "</section></body></FictionBook>";
}

std::string Repeat(const std::string& what, int times) {
  std::string out;
  out.reserve(what.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) out += what;
  return out;
}

// A document of each markup format with `body` inside, and the row that reads it.
struct Kind {
  const char* name;
  const char* format;
  std::string (*make)(const std::string& body);
};

const Kind kKinds[] = {
    {"page.html", "html",
     [](const std::string& body) { return "<html><body>" + body + "</body></html>"; }},
    {"page.xhtml", "xhtml", [](const std::string& body) { return test::Xhtml(body); }},
    {"book.fb2", "fb2", [](const std::string& body) { return Fb2(body); }},
};

// libxml2 stops a text node at 10,000,000 bytes unless told otherwise: an HTML page's long
// <pre> lost its end and the rest of the book, an FB2's stopped the parse after it.
TEST(MarkupLimits, ATextOfMoreThanTenMegabytesIsReadWhole) {
  test::TempDir dir;
  const std::string words = Repeat("word ", 2'600'000);  // 13 MB without a tag
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const std::string path =
        dir.Write(kind.name, kind.make("<pre>" + words + "end</pre><p>after</p>"));
    const Read read = ReadAs(path, kind.format);
    ASSERT_TRUE(read.ok) << read.failure;
    EXPECT_NE(read.text.find(words + "end\nafter\n"), std::string::npos);
  }
}

// Nesting past 256 levels dropped the rest of the document, with a warning that it was read
// on; a real book never nests 10,000 deep, and deeper is refused naming the limit.
TEST(MarkupLimits, DeepDocumentsAreReadWholeUpToTheLimitAndRefusedPastIt) {
  test::TempDir dir;
  for (const Kind& kind : kKinds) {
    for (const int depth : {300, 9990, 10'500}) {
      SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(depth));
      const std::string path =
          dir.Write(kind.name, kind.make("<p>before</p>" + Repeat("<div>", depth) + "<p>after</p>" +
                                         Repeat("</div>", depth)));
      const Read read = ReadAs(path, kind.format);
      EXPECT_TRUE(read.warnings.empty()) << read.warnings[0];
      if (depth < 10'000) {
        ASSERT_TRUE(read.ok) << read.failure;
        EXPECT_NE(read.text.find("before\nafter\n"), std::string::npos) << read.text;
      } else {
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.failure.rfind(path + " cannot be read whole: it is nested more than "
                                            "10000 levels deep",
                                     0),
                  0u)
            << read.failure;
        EXPECT_EQ(read.text, "");
      }
    }
  }
}

TEST(MarkupLimits, ANulByteIsAReplacementCharacterAndTheTextGoesOn) {
  test::TempDir dir;
  const std::string body("<p>one \0 two</p><p>after</p>", 28);
  const Read fb2 = ReadAs(dir.Write("book.fb2", Fb2(body)), "fb2");
  ASSERT_TRUE(fb2.ok) << fb2.failure;
  EXPECT_EQ(fb2.text, "B\n\none \uFFFD two\nafter\n");
  const Read xhtml = ReadAs(dir.Write("page.xhtml", test::Xhtml(body)), "xhtml");
  ASSERT_TRUE(xhtml.ok) << xhtml.failure;
  EXPECT_EQ(xhtml.text, "t\n\none \uFFFD two\nafter\n");
}

// An internal subset used to hide the FictionBook element from the content test (the book
// became a text of its markup), and its entities were dropped from the text. Its own entities
// win over HTML's of the same name.
TEST(MarkupLimits, EntitiesThatTheDocumentDefinesAreExpanded) {
  test::TempDir dir;
  const std::string doctype =
      "<!DOCTYPE FictionBook [\n  <!ENTITY nbsp \"&#160;\">\n  <!ENTITY hero \"Ulysses\">\n"
      "  <!ENTITY copy \"(the crew)\">\n  <!ENTITY % unused \"<!ENTITY x 'y'>\">\n]>\n";
  const std::string path = dir.Write(
      "book.fb2", Fb2("<p>&hero;&nbsp;sailed &amp; &hero; came home &copy;</p>", doctype));
  ASSERT_EQ(SniffInputFormat(path).id, std::string("fb2"));
  const Read read = ReadAs(path, "fb2");
  ASSERT_TRUE(read.ok) << read.failure;
  EXPECT_EQ(read.text, "B\n\nUlysses sailed & Ulysses came home (the crew)\n");
}

// libxml2 spends the square of an element's attributes on it: 100,000 of them took a minute.
// The first ones are kept (a hidden element still hides, a note is still a note), the rest
// left out, with a warning.
TEST(MarkupLimits, AnElementOfVeryManyAttributesKeepsItsFirstOnes) {
  test::TempDir dir;
  std::string many;
  for (int i = 0; i < 100'000; ++i) many += " a" + std::to_string(i) + "=\"v\"";
  const struct {
    const Kind& kind;
    std::string body;
    std::string text;
  } cases[] = {
      {kKinds[0], "<p" + many + ">kept</p><p hidden" + many + ">hidden</p>", "kept\n"},
      {kKinds[1], "<p" + many + ">kept</p><p hidden=\"\"" + many + ">hidden</p>", "t\n\nkept\n"},
      {kKinds[2], "<p" + many + ">kept</p><p>See<a type=\"note\"" + many + ">1</a>.</p>",
       "B\n\nkept\nSee[1].\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.name);
    const Read read = ReadAs(dir.Write(c.kind.name, c.kind.make(c.body)), c.kind.format);
    ASSERT_TRUE(read.ok) << read.failure;
    EXPECT_EQ(read.text, c.text);
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_NE(read.warnings[0].find("2 elements have more than 256 attributes"), std::string::npos)
        << read.warnings[0];
  }
}

}  // namespace
}  // namespace tavolin
