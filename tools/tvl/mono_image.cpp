#include "tools/tvl/mono_image.h"

#include "platform/binary_file.h"
#include "platform/failure.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace tavolin::tvl {

void MonoImage::SetInk(int x, int y) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Bits count from the left: x = 10 lies in byte 1 under mask 0x80 >> 2 = 0x20.
  bits_[static_cast<size_t>(y) * rowBytes_ + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

void MonoImage::PutPage(const PageRaster& page, int left, int top) {
  for (int y = 0; y < PageRaster::kSize; ++y) {
    if (top + y < 0 || top + y >= height_) continue;
    const uint8_t* source = page.Row(y);
    // Whole bytes can be copied only when the page starts on a byte boundary and fits the width.
    // This path replaces what was in the row, blanks included; the pixel path below only adds ink.
    if (left % 8 == 0 && left >= 0 && left + PageRaster::kSize <= width_) {
      std::memcpy(bits_.data() + static_cast<size_t>(top + y) * rowBytes_ + left / 8, source,
                  PageRaster::kRowBytes);
      continue;
    }
    for (int x = 0; x < PageRaster::kSize; ++x)
      if (page.Ink(x, y)) SetInk(left + x, top + y);
  }
}

void MonoImage::Frame(int left, int top, int width, int height) {
  // Runs one pixel past both sides so that the corners are drawn too. Parts outside the picture
  // are dropped by SetInk.
  for (int x = left - 1; x <= left + width; ++x) {
    SetInk(x, top - 1);
    SetInk(x, top + height);
  }
  for (int y = top; y < top + height; ++y) {
    SetInk(left - 1, y);
    SetInk(left + width, y);
  }
}

namespace {

struct PngWrite {
  int fd = -1;
  int error = 0;        // errno of a failed write
  std::string message;  // libpng's, when it failed
};

// Writes straight into the descriptor, so that a failure keeps its errno.
void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  PngWrite* state = static_cast<PngWrite*>(png_get_io_ptr(png));
  if (!WriteAll(state->fd, data, size, state->error)) png_error(png, "write failed");
}

void OnPngFlush(png_structp) {}

void OnPngError(png_structp png, png_const_charp message) {
  // The text must be saved before the jump, because libpng does not allow its error handler to
  // return.
  static_cast<PngWrite*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The rows of `image` enlarged `scale` times, into `row` (one output row).
void ScaleRow(const uint8_t* source, int width, int scale, std::vector<uint8_t>& row) {
  // The buffer is reused for each source row and the loop only sets bits, so old ink must be
  // cleared first.
  std::fill(row.begin(), row.end(), 0);
  for (int x = 0; x < width; ++x) {
    if (!(source[x / 8] & (0x80 >> (x % 8)))) continue;
    for (int k = 0; k < scale; ++k) {
      // At scale 3, source pixel 2 becomes output pixels 6, 7 and 8, which crosses into the second
      // byte; hence the byte and mask are worked out for each one.
      const int to = x * scale + k;
      row[to / 8] |= static_cast<uint8_t>(0x80 >> (to % 8));
    }
  }
}

// The libpng calls; kept apart from C++ objects with destructors, since a failure inside
// libpng returns here through longjmp.
bool WriteRows(png_structp png, png_infop info, const MonoImage& image, int scale,
               std::vector<uint8_t>& row) {
  // A libpng error in any call below lands here a second time, with a nonzero value.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width() * scale),
               static_cast<png_uint_32>(image.Height() * scale), 1, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Small pictures of few colours: fast compression loses little here.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  png_set_invert_mono(png);  // our set bit is ink, PNG's 0 is black
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* source = image.Row(y);
    if (scale == 1) {
      png_write_row(png, source);
      continue;
    }
    ScaleRow(source, image.Width(), scale, row);
    for (int k = 0; k < scale; ++k) png_write_row(png, row.data());
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool WritePng(const MonoImage& image, int scale, int fd, std::string* failure) {
  const int64_t width = int64_t{image.Width()} * scale, height = int64_t{image.Height()} * scale;
  if (width > kMaxPngSide || height > kMaxPngSide)
    return Fail(failure, "the picture would be " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels; a PNG picture has at most " +
                             std::to_string(kMaxPngSide) + " a side");
  PngWrite state;
  state.fd = fd;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Fail(failure, "cannot start libpng");
  }
  png_set_write_fn(png, &state, OnPngWrite, OnPngFlush);
  std::vector<uint8_t> row((static_cast<size_t>(image.Width()) * scale + 7) / 8);
  const bool ok = WriteRows(png, info, image, scale, row);
  png_destroy_write_struct(&png, &info);
  if (ok) return true;
  if (state.error != 0) return Fail(failure, std::strerror(state.error));
  return Fail(failure, state.message.empty() ? "libpng failed" : state.message);
}

std::string BlockText(const MonoImage& image) {
  static const char* const kBlocks[4] = {" ", "\u2580", "\u2584", "\u2588"};  // top, bottom
  std::string text;
  for (int y = 0; y < image.Height(); y += 2) {
    for (int x = 0; x < image.Width(); ++x) {
      const bool top = image.Ink(x, y);
      // With an odd height the last line has no lower row, which counts as blank.
      const bool bottom = y + 1 < image.Height() && image.Ink(x, y + 1);
      text += kBlocks[(top ? 1 : 0) | (bottom ? 2 : 0)];
    }
    text += '\n';
  }
  return text;
}

}  // namespace tavolin::tvl
