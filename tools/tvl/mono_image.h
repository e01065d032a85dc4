// A one-bit picture of drawn pages (one page, or a contact sheet of several), and its output as
// PNG (black ink on white, each pixel enlarged to a square of whole pixels) or as block
// characters for a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font/page_raster.h"

namespace tavolin::tvl {

class MonoImage {
 public:
  MonoImage(int width, int height)
      : width_(width),
        height_(height),
        rowBytes_((width + 7) / 8),
        bits_(static_cast<size_t>(rowBytes_) * height) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Row y: the most significant bit of the first byte leftmost, a set bit is ink.
  const uint8_t* Row(int y) const { return bits_.data() + static_cast<size_t>(y) * rowBytes_; }
  bool Ink(int x, int y) const { return Row(y)[x / 8] & (0x80 >> (x % 8)); }
  void SetInk(int x, int y);

  // Copies the page's 160 x 160 pixels with their top left corner at (left, top); what lies
  // outside the picture is left out.
  void PutPage(const PageRaster& page, int left, int top);
  // A one-pixel frame around the rectangle (left, top, width, height), just outside it.
  void Frame(int left, int top, int width, int height);

 private:
  int width_, height_, rowBytes_;
  std::vector<uint8_t> bits_;
};

// The most pixels a side of a PNG picture that libpng writes and readers take by default.
inline constexpr int64_t kMaxPngSide = 1000000;

// Writes the picture into `fd` as a one-bit grey PNG, each pixel a `scale` x `scale` square.
// False with the reason in *failure: the errno text of a failed write, or libpng's words.
bool WritePng(const MonoImage& image, int scale, int fd, std::string* failure = nullptr);

// The picture in block characters, two pixel rows a line ("▀", "▄", "█", " "), in UTF-8.
std::string BlockText(const MonoImage& image);

}  // namespace tavolin::tvl
