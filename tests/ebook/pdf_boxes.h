// Hand-made pages of positioned words for the PDF layout tests: a line of text becomes one box
// a word, each character half the font size wide, as a proportional font's are on average.
#pragma once

#include <string>
#include <vector>

#include "ebook/pdf_layout.h"

namespace tavolin::test {

inline double CharWidth(double size) {
  return size / 2;
}

// The words of `text` as boxes from x along the baseline y (the boxes' bottom), a space after
// each but the last; "a|b" is one word of two boxes with no space between them.
inline void AddText(PdfPage& page, double x, double y, double size, const std::string& text) {
  const double width = CharWidth(size);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of(" |", at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // The width of the characters, UTF-8 sequences counted once.
    double chars = 0;
    for (char c : word) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    const bool space = end < text.size() && text[end] == ' ';
    page.boxes.push_back({word, x, y - 0.9 * size, x + chars * width, y, size, space});
    x += chars * width + (space ? width : 0);
    at = end + 1;
  }
}

// A letter-sized page whose lines are {x, y, size, text}.
struct Placed {
  double x;
  double y;
  double size;
  std::string text;
};

inline PdfPage Page(const std::vector<Placed>& lines, double width = 612, double height = 792) {
  PdfPage page;
  page.width = width;
  page.height = height;
  for (const Placed& line : lines) AddText(page, line.x, line.y, line.size, line.text);
  return page;
}

inline std::vector<std::string> Texts(const std::vector<PdfLine>& lines) {
  std::vector<std::string> texts;
  for (const PdfLine& line : lines) texts.push_back(line.text);
  return texts;
}

}  // namespace tavolin::test
