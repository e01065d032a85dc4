// Page numbers and running heads and feet dropped from a PDF's lines, and what stays: body text
// at a page's edge, headings, a line that recurs too seldom.
#include "ebook/pdf_furniture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tavolin {
namespace {

TEST(PdfFurniture, PageNumbers) {
  const char* const numbers[] = {"5",      "- 5 -",  "\xE2\x80\x94 12 \xE2\x80\x94",
                                 "[7]",    "Page 5", "page 5 of 36",
                                 "5 / 36", "5/36",   "xii",
                                 "XIV",    "p. 3",   "\xC2\xB7 iv \xC2\xB7"};
  for (const char* text : numbers) EXPECT_TRUE(IsPageNumber(text)) << text;
  const char* const others[] = {"",      "-",     "Page",   "5 apples", "Chapter 5",
                                "iiii",  "Mix",   "123456", "5 / y",    "page five",
                                "5 - 6", "1/2/3", "vx",     "I am"};
  for (const char* text : others) EXPECT_FALSE(IsPageNumber(text)) << text;
}

const char* const kOpenings[] = {"Then",  "So",    "But",    "Now",   "Once",
                                 "Later", "After", "Before", "Still", "Yet"};

PdfLine Line(int page, const std::string& text, bool edge = true, double size = 10) {
  PdfLine line;
  line.page = page;
  line.text = text;
  line.edge = edge;
  line.size = size;
  return line;
}

// Ten pages of body text, and on each the edge lines that `edges` gives for its number.
std::vector<PdfLine> Document(const std::function<std::vector<PdfLine>(int)>& edges,
                              int pages = 10) {
  std::vector<PdfLine> lines;
  for (int page = 0; page < pages; ++page) {
    for (PdfLine& line : edges(page)) lines.push_back(std::move(line));
    lines.push_back(Line(page, "body text of page " + std::to_string(page), false));
  }
  return lines;
}

std::vector<std::string> Kept(std::vector<PdfLine> lines) {
  DropPageFurniture(lines);
  std::vector<std::string> texts;
  for (const PdfLine& line : lines)
    if (line.text.rfind("body text", 0) != 0) texts.push_back(line.text);
  return texts;
}

TEST(PdfFurniture, RunningHeadsAndFeetGo) {
  struct Case {
    const char* what;
    std::function<std::vector<PdfLine>(int)> edges;
  };
  const std::string chapters[] = {"Chapter One", "Chapter Two"};
  const Case cases[] = {
      {"a head with the page number in it",
       [](int p) { return std::vector{Line(p, "The Book " + std::to_string(p + 1))}; }},
      {"a foot on every other page, and a page number",
       [](int p) {
         std::vector lines{Line(p, "- " + std::to_string(p + 1) + " -")};
         if (p % 2 == 0) lines.push_back(Line(p, "Printed in a small town"));
         return lines;
       }},
      {"book title and chapter title, which changes",
       [&](int p) { return std::vector{Line(p, "The Book / " + chapters[p / 5])}; }},
      {"a chapter's head on its pages, under 40% of them",
       [](int p) {
         return p >= 3 && p <= 5 ? std::vector{Line(p, "On the Shore")} : std::vector<PdfLine>{};
       }},
      {"a chapter's head with the numbers, a chapter a page",
       [](int p) {
         return std::vector{Line(p, "Chapter " + std::to_string(p) + ": " + kOpenings[p] + " " +
                                        std::to_string(p + 3))};
       }},
      {"a head that a gutter divides on some pages",
       [](int p) {
         if (p != 1 && p != 5) return std::vector{Line(p, "A Book Report")};
         std::vector lines{Line(p, "A Book"), Line(p, "Report")};
         for (PdfLine& line : lines) line.rowText = "A Book Report";
         return lines;
       }},
      {"heads that differ on left and right pages",
       [](int p) {
         return p % 2 ? std::vector{Line(p, "On the Shore")} : std::vector{Line(p, "A Book")};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Kept(Document(c.edges)), std::vector<std::string>{});
  }
}

TEST(PdfFurniture, WhatIsNoFurnitureStays) {
  struct Case {
    const char* what;
    std::function<std::vector<PdfLine>(int)> edges;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"body text at the edge of each page",
       [](int p) { return std::vector{Line(p, kOpenings[p] + std::string(" of the story"))}; },
       {"Then of the story", "So of the story", "But of the story", "Now of the story",
        "Once of the story", "Later of the story", "After of the story", "Before of the story",
        "Still of the story", "Yet of the story"}},
      {"a number away from the edge",
       [](int p) { return std::vector{Line(p, std::to_string(p), p != 4)}; },
       {"4"}},
      {"a heading at the edge, even one that is only a number",
       [](int p) { return p == 2 ? std::vector{Line(p, "7", true, 16)} : std::vector<PdfLine>{}; },
       {"7"}},
      {"a line on two pages that are not neighbours",
       [](int p) {
         return p == 1 || p == 6 ? std::vector{Line(p, "A Note")} : std::vector<PdfLine>{};
       },
       {"A Note", "A Note"}},
      {"a line on two neighbouring pages only",
       [](int p) {
         return p == 1 || p == 2 ? std::vector{Line(p, "A Note")} : std::vector<PdfLine>{};
       },
       {"A Note", "A Note"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Kept(Document(c.edges)), c.kept);
  }
}

TEST(PdfFurniture, TooFewPagesForAHeadToRecur) {
  // Three pages: a head on two of them is 66% of the pages but fewer than three.
  const std::vector<std::string> kept = Kept(Document(
      [](int p) { return p < 2 ? std::vector{Line(p, "Head")} : std::vector<PdfLine>{}; }, 3));
  EXPECT_EQ(kept, (std::vector<std::string>{"Head", "Head"}));
}

}  // namespace
}  // namespace tavolin
