/*
 * Builds font files in memory and walks the font list of a class. A QZF0 file is a 10-byte header,
 * with the record size at offset 8, followed by 256 records of that size, so a record is found by
 * multiplication. Numbers are stored low byte first.
 */
#include "tests/support/font_fixtures.h"

#include "font/font_directory.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace tavolin::test {

namespace {
void Put16(std::string& s, size_t offset, uint16_t v) {
  s[offset] = static_cast<char>(v & 0xFF);
  s[offset + 1] = static_cast<char>(v >> 8);
}
}  // namespace

uint16_t Qzf0RecordSize(const std::string& file) {
  return static_cast<uint16_t>(static_cast<uint8_t>(file[8]) | static_cast<uint8_t>(file[9]) << 8);
}

std::string Qzf0File(uint16_t codePage, uint16_t recordSize, uint16_t width, uint16_t height) {
  std::string file(10 + 256 * size_t{recordSize}, '\0');
  file.replace(0, 4, "QZF0");
  Put16(file, 6, codePage);
  Put16(file, 8, recordSize);
  // A record under 4 bytes cannot hold both fields: at size 3 the height of code 255 would be
  // written past the end of the file.
  if (recordSize >= 4) {
    for (int code = 0; code < 256; ++code) SetQzf0Glyph(file, code, width, height);
  }
  return file;
}

void SetQzf0Glyph(std::string& file, int code, uint16_t width, uint16_t height) {
  // The header must already hold the record size. With size 36, code 65 starts at 10 + 65 * 36 =
  // 2350.
  const size_t offset = 10 + size_t(code) * Qzf0RecordSize(file);
  Put16(file, offset, width);
  Put16(file, offset + 2, height);
}

std::string Gb2312File() {
  std::string file(243648, '\0');
  // Byte 8192 belongs to glyph 256 and holds 0 again, so glyphs 256 apart look alike.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>((i / 32) & 0xFF);
  return file;
}

ScopedChdir::ScopedChdir(const std::string& dir)
    : previous_(std::filesystem::current_path().string()) {
  if (::chdir(dir.c_str()) != 0) throw std::runtime_error("chdir " + dir);
}

ScopedChdir::~ScopedChdir() {
  // A destructor must not throw, and going on would run later tests in the wrong directory.
  if (::chdir(previous_.c_str()) != 0) std::terminate();
}

std::vector<std::string> ListFontFiles(const FontClass& fontClass) {
  std::vector<std::string> names;
  std::optional<std::string> previous;
  while (auto name = NextFontFile(fontClass, previous)) {
    names.push_back(*name);
    previous = name;
    if (names.size() > 100000) break;  // a loop that never ends is a fault of its own
  }
  return names;
}

}  // namespace tavolin::test
