// The lines of a PDF page in reading order, from hand-made boxes: words grouped by baseline,
// columns found by a gap that runs down the page, and what is not a column.
#include "ebook/pdf_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/ebook/pdf_boxes.h"

namespace tavolin {
namespace {

using test::Placed;
using test::Texts;

// "L3 aaaa bbbb ..." of about `chars` characters: a line of a column, named for the order test.
std::string Filler(const std::string& name, size_t chars) {
  std::string text = name;
  for (char c = 'a'; text.size() + 5 < chars; c = c == 'z' ? 'a' : static_cast<char>(c + 1))
    text += " " + std::string(4, c);
  return text;
}

// Lines named `prefix`1..n at x, from y down by 12 points, about `chars` characters each.
std::vector<Placed> Column(const std::string& prefix, double x, double y, int n, size_t chars) {
  std::vector<Placed> lines;
  for (int i = 1; i <= n; ++i)
    lines.push_back({x, y + 12.0 * (i - 1), 10, Filler(prefix + std::to_string(i), chars)});
  return lines;
}

std::vector<Placed> Join(std::initializer_list<std::vector<Placed>> parts) {
  std::vector<Placed> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The first word of each line, which names it.
std::vector<std::string> Names(const std::vector<PdfLine>& lines) {
  std::vector<std::string> names;
  for (const PdfLine& line : lines) names.push_back(line.text.substr(0, line.text.find(' ')));
  return names;
}

TEST(PdfLayout, WordsGroupByBaselineAndReadLeftToRight) {
  PdfPage page = test::Page({{72, 100, 10, "first line of text"},
                             {72, 112, 10, "second line"},
                             {72, 124, 10, "third line here"}});
  // A footnote mark: smaller, raised, right after "second" with no space.
  page.boxes[4].spaceAfter = false;
  page.boxes.push_back({"1", page.boxes[4].x1, 105, page.boxes[4].x1 + 3, 108, 6, true});
  std::mt19937 random(5);
  std::shuffle(page.boxes.begin(), page.boxes.end(), random);
  const std::vector<PdfLine> lines = PageLines(page, 3);
  EXPECT_EQ(Texts(lines),
            (std::vector<std::string>{"first line of text", "second1 line", "third line here"}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].size, 10) << "the mark's size is not the line's";
  EXPECT_DOUBLE_EQ(lines[1].baseline, 112);
  EXPECT_EQ(lines[1].page, 3);
  EXPECT_DOUBLE_EQ(lines[0].firstWordWidth, 5 * 5);
}

TEST(PdfLayout, BoxesOfOneWordJoinWithoutASpaceUnlessAGapShowsOne) {
  PdfPage page = test::Page({{72, 100, 10, "para|big x|2"}});
  EXPECT_EQ(Texts(PageLines(page, 0)), std::vector<std::string>{"parabig x2"});
  // Boxes that the library did not mark, apart by more than a narrow space: "- 5 -".
  page.boxes = {{"-", 300, 91, 303, 100, 10, false},
                {"5", 305.5, 91, 310.5, 100, 10, false},
                {"-", 313, 91, 316, 100, 10, false}};
  EXPECT_EQ(Texts(PageLines(page, 0)), std::vector<std::string>{"- 5 -"});
}

TEST(PdfLayout, ColumnsAreReadOneAfterTheOtherLeftToRight) {
  struct Case {
    const char* what;
    std::vector<Placed> lines;
    std::vector<std::string> order;
  };
  const std::vector<Placed> title = {{72, 72, 10, Filler("T", 100)}};
  const std::vector<Placed> foot = {{72, 300, 10, Filler("F", 100)}};
  auto right = [](std::vector<Placed> lines, double shift) {
    for (Placed& line : lines) line.y += shift;
    return lines;
  };
  const Case cases[] = {
      {"two columns under a title and above a line across both",
       Join({title, Column("L", 72, 100, 4, 40), Column("R", 312, 100, 4, 40), foot}),
       {"T", "L1", "L2", "L3", "L4", "R1", "R2", "R3", "R4", "F"}},
      {"the columns' baselines differ",
       Join({Column("L", 72, 100, 4, 40), right(Column("R", 312, 100, 4, 40), 5)}),
       {"L1", "L2", "L3", "L4", "R1", "R2", "R3", "R4"}},
      {"the right column is shorter, the left has a short line",
       Join({Column("L", 72, 100, 2, 40),
             {{72, 124, 10, "L3 end."}},
             Column("L", 72, 136, 2, 40),
             Column("R", 312, 100, 2, 40)}),
       {"L1", "L2", "L3", "L1", "L2", "R1", "R2"}},
      {"three columns",
       Join({Column("A", 72, 100, 3, 30), Column("B", 242, 100, 3, 30),
             Column("C", 412, 100, 3, 30)}),
       {"A1", "A2", "A3", "B1", "B2", "B3", "C1", "C2", "C3"}},
      {"a ragged right is one column",
       {{72, 100, 10, Filler("A", 90)},
        {72, 112, 10, Filler("B", 40)},
        {72, 124, 10, Filler("C", 70)},
        {72, 136, 10, Filler("D", 30)}},
       {"A", "B", "C", "D"}},
      {"two rows of a table are no columns: read row by row",
       Join({Column("L", 72, 100, 2, 30), Column("R", 312, 100, 2, 30)}),
       {"L1", "L2"}},
      {"centred lines are no columns",
       {{250, 100, 10, "C1 star"},
        {250, 112, 10, "C2 star"},
        {250, 124, 10, "C3 star"},
        {72, 136, 10, Filler("B", 100)}},
       {"C1", "C2", "C3", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Names(PageLines(test::Page(c.lines), 0)), c.order);
  }
}

TEST(PdfLayout, LinesKnowTheirColumnAndWhetherTheyAreAtThePagesEdge) {
  const std::vector<PdfLine> lines =
      PageLines(test::Page(Join({{{72, 40, 10, "Running head"}, {312, 40, 10, "Its right part"}},
                                 Column("L", 72, 300, 3, 40),
                                 Column("R", 312, 300, 3, 30),
                                 {{300, 760, 10, "12"}}})),
                0);
  ASSERT_EQ(Names(lines),
            (std::vector<std::string>{"Running", "L1", "L2", "L3", "Its", "R1", "R2", "R3", "12"}));
  // The head's two parts, divided by the gutter, know the whole line for the furniture rules.
  EXPECT_EQ(lines[0].rowText, "Running head Its right part");
  EXPECT_EQ(lines[4].rowText, "Running head Its right part");
  EXPECT_EQ(lines[1].rowText, "") << "a line away from the edge";
  EXPECT_EQ(lines.back().rowText, "") << "a line that no gutter divides";
  EXPECT_TRUE(lines.front().edge);
  EXPECT_TRUE(lines.back().edge);
  EXPECT_FALSE(lines[1].edge);
  EXPECT_NE(lines[1].column, lines[5].column);
  EXPECT_EQ(lines[1].column, lines[3].column);
  EXPECT_EQ(lines[5].columnLines, 5) << "the head's part and the page number joined the column";
  EXPECT_DOUBLE_EQ(lines[5].left, 312);
  EXPECT_DOUBLE_EQ(lines[5].right, lines[5].x1) << "the right column ends where its lines do";
  EXPECT_DOUBLE_EQ(lines[1].left, 72);
  EXPECT_DOUBLE_EQ(lines[1].right, lines[1].x1);
}

TEST(PdfLayout, BodySizeHeadingsAndTheLargestText) {
  const std::vector<PdfLine> lines = PageLines(test::Page({{72, 60, 10, "small print above"},
                                                           {72, 100, 18, "A Long Title"},
                                                           {72, 122, 18, "On Two Lines"},
                                                           {72, 150, 10, "the body text is here"},
                                                           {72, 170, 18, "Not the title"}}),
                                               0);
  EXPECT_EQ(LargestText(lines), "A Long Title On Two Lines");
  EXPECT_EQ(BodySize(lines), 10);
  EXPECT_TRUE(IsHeadingSize(12, 10));
  EXPECT_FALSE(IsHeadingSize(11, 10));
  EXPECT_EQ(LargestText({}), "");
}

TEST(PdfLayout, BoxesWithoutTextOrWithBrokenNumbersAreLeftOut) {
  PdfPage page = test::Page({{72, 100, 10, "kept"}});
  page.boxes.push_back({"", 10, 10, 20, 20, 10, true});
  page.boxes.push_back({"nan", 0.0 / 0.0, 10, 20, 20, 10, true});
  EXPECT_EQ(Texts(PageLines(page, 0)), std::vector<std::string>{"kept"});
  EXPECT_TRUE(PageLines(PdfPage(), 0).empty());
}

}  // namespace
}  // namespace tavolin
