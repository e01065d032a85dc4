// Font files generated for tests: "QZF0" bitmap fonts and 16 x 16 GB2312 glyph files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font/glyph_font.h"

namespace tavolin::test {

// A "QZF0" file of record size `recordSize` whose 256 glyphs are all `width` x `height` with
// an empty bitmap (the bitmap must fit: ceil(width / 8) * height <= recordSize - 4).
std::string Qzf0File(uint16_t codePage, uint16_t recordSize, uint16_t width, uint16_t height);
// Sets the width and height fields of the record of `code` in a "QZF0" file.
void SetQzf0Glyph(std::string& file, int code, uint16_t width, uint16_t height);
// The record size of a "QZF0" file.
uint16_t Qzf0RecordSize(const std::string& file);

// A GB2312 glyph file of 243648 bytes in which every byte of glyph n holds n & 0xFF.
std::string Gb2312File();

// Every name that NextFontFile gives for a class, each call passing back the previous name.
std::vector<std::string> ListFontFiles(const FontClass& fontClass);

// Changes the current directory for the scope of the object.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string previous_;
};

}  // namespace tavolin::test
