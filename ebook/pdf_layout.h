// The lines of a PDF page in reading order, built from the positioned words that the PDF
// library finds on it. Pure functions over plain values, so that every layout rule can be
// tried on a few boxes made by hand.
//
// Lines are the words that share a baseline, left to right. A page's columns are found by a gap
// that runs down a stretch of the page with text on both sides of it; such a stretch is read
// column by column, left to right, and the stretches top to bottom.
#pragma once

#include <string>
#include <vector>

namespace tavolin {

// One word (or a piece of one) as the PDF places it, in points, y growing downward.
struct PdfBox {
  std::string text;  // UTF-8
  double x0 = 0;
  double top = 0;
  double x1 = 0;
  double bottom = 0;
  double size = 0;  // the font size
  bool spaceAfter = false;
};

struct PdfPage {
  double width = 0;
  double height = 0;
  std::vector<PdfBox> boxes;
};

// A line of text as read, with what the paragraph and furniture rules need of its geometry.
struct PdfLine {
  std::string text;  // the words, one space between them where the page shows one
  double x0 = 0;
  double x1 = 0;
  double top = 0;
  double baseline = 0;  // the bottom of its main words, which share a baseline
  double size = 0;      // the font size of most of its characters
  double firstWordWidth = 0;
  double secondWordX = 0;  // where its second word begins (0: it has one word)
  double left = 0;         // the left end of the column or stretch that the line is in
  double right = 0;        // its right end
  int page = 0;
  int column = 0;       // the line's column on its page, counted in reading order
  int columnLines = 0;  // how many lines that column has
  bool edge = false;    // in the top or bottom eighth of the page
  // For a line at the edge that a gutter between columns divides, the text of all its parts
  // ("Two Columns" and "Report" of a running head); else empty.
  std::string rowText;
};

// The lines of `page` (its number `pageIndex`) in reading order.
std::vector<PdfLine> PageLines(const PdfPage& page, int pageIndex);

// The font size of most of the characters of `lines`: the body's.
double BodySize(const std::vector<PdfLine>& lines);

// Whether a line in `size` is a heading, in a clearly larger font than the body's.
bool IsHeadingSize(double size, double bodySize);

// The text of the first lines in the largest font among `lines` (those of one page), joined by
// spaces; empty when there are none.
std::string LargestText(const std::vector<PdfLine>& lines);

}  // namespace tavolin
