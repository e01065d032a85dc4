// A PDF's lines joined into paragraphs, from hand-made pages: each rule that ends a paragraph,
// what runs on across page and column breaks, headings, and the hyphens and dashes at line
// ends. The text is the one the reader writes.
#include "ebook/pdf_paragraphs.h"

#include <gtest/gtest.h>

#include "ebook/pdf_furniture.h"
#include "tests/ebook/pdf_boxes.h"

namespace tavolin {
namespace {

using test::Placed;

constexpr size_t kWidth = 60;  // characters in a full line
constexpr double kLeft = 72;

// `text` after filler words, `width` characters in all: a line that fills its column.
std::string Full(const std::string& text, size_t width = kWidth) {
  std::string line;
  for (char c = 'a'; line.size() + text.size() + 7 <= width; ++c) line += std::string(4, c) + " ";
  line += std::string(width - line.size() - text.size() - 1, 'q') + " " + text;
  return line;
}

// Lines at the left edge from y = 100 down, 12 points apart, with what each gives of itself:
// "+" before a line indents it by two font sizes, "^" makes it 8 points lower, "#" sets it in
// 16 points (a heading), "." in 8 (a footnote).
std::vector<Placed> Lines(const std::vector<std::string>& texts, double y = 100) {
  std::vector<Placed> lines;
  for (std::string text : texts) {
    double x = kLeft;
    double size = 10;
    for (; !text.empty() && std::string("+^#.").find(text[0]) != std::string::npos;
         text.erase(0, 1)) {
      if (text[0] == '+') x += 20;
      if (text[0] == '^') y += 8;
      if (text[0] == '#') size = 16;
      if (text[0] == '.') size = 8;
    }
    lines.push_back({x, y, size, text});
    y += size == 16 ? 20 : 12;
  }
  return lines;
}

// The text the reader writes of the pages (furniture dropped), without a header.
std::string Read(const std::vector<PdfPage>& pages) {
  std::vector<PdfLine> lines;
  for (size_t i = 0; i < pages.size(); ++i) {
    std::vector<PdfLine> more = PageLines(pages[i], static_cast<int>(i));
    lines.insert(lines.end(), more.begin(), more.end());
  }
  DropPageFurniture(lines);
  std::string text;
  CTextWriter writer([&](std::string_view piece) {
    text += piece;
    return true;
  });
  WriteParagraphs(lines, writer);
  writer.Finish();
  return text;
}

std::string Read(const std::vector<std::string>& lines) {
  return Read(std::vector{test::Page(Lines(lines))});
}

const std::string kOne = Full("one");
const std::string kTwo = Full("two");

TEST(PdfParagraphs, WhatEndsAParagraph) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string text;
  };
  const std::string one = kOne + " " + kTwo + " end.";
  const Case cases[] = {
      {"nothing: the lines join", {kOne, kTwo, "end."}, one + "\n"},
      {"a vertical gap",
       {kOne, kTwo, "^" + kOne, "end."},
       kOne + " " + kTwo + "\n" + kOne + " end.\n"},
      {"a first-line indent",
       {kOne, kTwo, "+" + kOne, "end."},
       kOne + " " + kTwo + "\n" + kOne + " end.\n"},
      {"a short line", {kOne, "two.", kOne, "end."}, kOne + " two.\n" + kOne + " end.\n"},
      {"a smaller font",
       {kOne, kTwo, "." + Full("one", kWidth * 10 / 8), ".end."},
       kOne + " " + kTwo + "\n" + Full("one", kWidth * 10 / 8) + " end.\n"},
      {"paragraphs of one line, each indented",
       {"+\"Yes,\" he said.", "+\"No.\"", "+" + Full("Then"), "it rained."},
       "\"Yes,\" he said.\n\"No.\"\n" + Full("Then") + " it rained.\n"},
      {"a quotation indented as a whole",
       {kOne, "two:", "+" + Full("quoted"), "+lines.", kOne, "end."},
       kOne + " two:\n" + Full("quoted") + " lines.\n" + kOne + " end.\n"},
      {"a heading, of two lines",
       {"#The Title Of", "#The Chapter", kOne, "end."},
       "The Title Of The Chapter\n" + kOne + " end.\n"},
      {"headings in the text",
       {kOne, "end.", "#Next", kOne, "end."},
       kOne + " end.\n\nNext\n" + kOne + " end.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(c.lines), c.text);
  }
}

TEST(PdfParagraphs, ListItemsAndTablesOfContents) {
  // "• " is two characters wide: the item's text, and the lines that hang under it, begin at
  // 72 + 10.
  const std::string item = "\xE2\x80\xA2 " + Full("first", kWidth - 2);
  const std::vector<Placed> lines = {{kLeft, 100, 10, item},
                                     {kLeft + 10, 112, 10, Full("hanging", kWidth - 2)},
                                     {kLeft + 10, 124, 10, "its end."},
                                     {kLeft, 136, 10, "\xE2\x80\xA2 second item."},
                                     {kLeft, 148, 10, Full("1. One . . . . . . . . 1")},
                                     {kLeft, 160, 10, Full("2. Two . . . . . . . . 5")}};
  EXPECT_EQ(Read({test::Page(lines)}),
            item + " " + Full("hanging", kWidth - 2) + " its end.\n\xE2\x80\xA2 second item.\n" +
                Full("1. One . . . . . . . . 1") + "\n" + Full("2. Two . . . . . . . . 5") + "\n");
}

TEST(PdfParagraphs, AParagraphRunsOnAcrossPagesAndColumns) {
  // Page 1: a running head, a paragraph that runs on, a page number. Page 2: the same head,
  // two columns, the paragraph going on at the top of the left column and on into the right.
  std::vector<Placed> first = Lines({kOne, "end.", "+" + kOne, kTwo});
  first.push_back({kLeft, 40, 10, "A Book"});
  first.push_back({300, 760, 10, "- 1 -"});
  std::vector<Placed> second = Lines({kOne, kTwo, kOne});
  for (Placed line : Lines({kTwo, kOne, "end."})) {
    line.x += kWidth * test::CharWidth(10) + 30;
    second.push_back(line);
  }
  second.push_back({kLeft, 40, 10, "A Book"});
  second.push_back({300, 760, 10, "- 2 -"});
  std::vector<Placed> third = Lines({"The last page."});
  third.push_back({kLeft, 40, 10, "A Book"});
  third.push_back({300, 760, 10, "- 3 -"});
  EXPECT_EQ(Read({test::Page(first), test::Page(second), test::Page(third)}),
            kOne + " end.\n" + kOne + " " + kTwo + " " + kOne + " " + kTwo + " " + kOne + " " +
                kTwo + " " + kOne + " end.\nThe last page.\n");
}

TEST(PdfParagraphs, HyphensAndDashesAtLineEnds) {
  struct Case {
    const char* what;
    std::string end;        // the end of the first line
    std::string next;       // the second line, which ends the paragraph
    std::string elsewhere;  // another paragraph of the document, "" for none
    std::string joined;     // what the end and the next line become
  };
  const Case cases[] = {
      {"a soft hyphen", "exam\xC2\xAD", "ple.", "", "example."},
      {"a compound found nowhere else", "high-", "power.", "", "high-power."},
      {"a word found elsewhere joined", "exam-", "ple.", "an example.", "example."},
      {"a word found elsewhere hyphenated", "drawing-", "room.", "the drawing-room.",
       "drawing-room."},
      {"joined more often than hyphenated", "high-", "power.", "highpower, Highpower, high-power.",
       "highpower."},
      {"as often joined as hyphenated", "high-", "power.", "highpower, high-power.", "high-power."},
      {"before a capital", "Anglo-", "Saxon.", "anglosaxon.", "Anglo-Saxon."},
      {"a hyphen after a digit", "B-", "52s.", "", "B-52s."},
      {"a dash", "wait\xE2\x80\x94", "then.", "", "wait\xE2\x80\x94then."},
      {"a dash of its own", "wait \xE2\x80\x94", "then.", "", "wait \xE2\x80\x94 then."},
      {"an en dash between years", "1990\xE2\x80\x93", "1995.", "",
       "1990\xE2\x80\x93"
       "1995."},
      {"CJK lines", "\xE4\xB8\xAD\xE6\x96\x87", "\xE5\xAD\x97\xE5\x85\xB8", "",
       "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE5\x85\xB8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = {Full(c.end), c.next};
    if (!c.elsewhere.empty()) lines.push_back(c.elsewhere);
    const std::string full = Full(c.end);
    const std::string text = full.substr(0, full.size() - c.end.size()) + c.joined + "\n" +
                             (c.elsewhere.empty() ? "" : c.elsewhere + "\n");
    EXPECT_EQ(Read(lines), text);
  }
}

}  // namespace
}  // namespace tavolin
