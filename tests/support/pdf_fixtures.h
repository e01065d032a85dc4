// Small PDFs written by hand for the tests: pages of lines set in Courier (one of the fonts every
// PDF reader has, each character 0.6 of the font size wide), with a document title and author,
// or locked with a password.
#pragma once

#include <string>
#include <vector>

namespace tavolin::test {

// A line of text at x, y (points from the page's top-left corner, y its baseline), in Latin-1.
struct PdfTextLine {
  double x = 72;
  double y = 72;
  double size = 10;
  std::string text;
};

using PdfPageLines = std::vector<PdfTextLine>;

struct PdfFixture {
  std::vector<PdfPageLines> pages;  // letter-sized pages; a page without lines holds no text
  std::string title;                // the document's Title and Author, when not empty
  std::string author;
  bool locked = false;  // encrypted so that it needs a password to be read
};

// The bytes of the PDF.
std::string MakePdf(const PdfFixture& fixture);

// Lines from the top of a page, 12 points apart, in 10 points, from x = 72.
PdfPageLines PdfLinesFrom(double y, const std::vector<std::string>& texts);

}  // namespace tavolin::test
