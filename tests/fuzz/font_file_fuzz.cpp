// Opening a "QZF0" font file or a GB2312 glyph file made of fuzz bytes, and loading every glyph.
//
// Input: a mode byte, then
//   QZF0   (mode bit 0 clear): flags, a 4-byte length for bit 2, the 10 header bytes, the
//                              records as they lie in the file.
//   GB2312 (mode bit 0 set):   flags, up to 32 codes of 2 bytes to draw, a 4-byte length for
//                              bit 2, the glyph bytes.
// Flag bit 0 keeps the magic as given (else "QZF0" 00 is put in), bit 1 gives the file the
// length its header asks for (zeros behind the given bytes, or cut), bit 2 shortens the file to
// a length from the input after it was opened, so that glyph loads meet a file that shrank.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "font/bitmap_file_font.h"
#include "font/gb2312_font.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tavolin;
using namespace tavolin::fuzz;

namespace {

constexpr size_t kQzf0Header = 10;

std::string FontPath() {
  static const std::string path = (FreshDir("font") / "case.fnt").string();
  return path;
}

void WriteWithLength(const Bytes& bytes, bool exact, uint64_t length) {
  WriteFile(FontPath(), bytes);
  // A length far beyond the given bytes costs nothing: the file stays sparse.
  if (exact && ::truncate(FontPath().c_str(), static_cast<off_t>(length)) != 0) std::abort();
}

void Shrink(uint32_t to, uint64_t length) {
  if (::truncate(FontPath().c_str(), static_cast<off_t>(to % length)) != 0) std::abort();
}

void ExerciseFont(const GlyphFont& font, const uint16_t* codes, size_t codeCount) {
  volatile unsigned sink =
      font.GetCodePage() + font.GetAscent() + font.GetHeight() + font.GetLineHeight();
  auto one = [&](uint16_t code) {
    sink = sink + font.GetCharWidth(code) + font.GetCharAscent(code) +
           font.DrawChar(code, static_cast<uint8_t>(code), 0);
  };
  for (unsigned code = 0; code < 0x104; ++code) one(static_cast<uint16_t>(code));
  for (size_t i = 0; i < codeCount; ++i) one(codes[i]);
  (void)sink;
}

void FuzzQzf0(InputReader& in) {
  const uint8_t flags = in.U8();
  const uint32_t shrinkTo = in.U32();
  Bytes file;
  for (size_t i = 0; i < kQzf0Header; ++i) file.push_back(in.U8());
  if (!(flags & 1)) std::memcpy(file.data(), "QZF0\0", 5);
  const uint16_t recordSize = static_cast<uint16_t>(file[8] | (file[9] << 8));
  const uint64_t length = kQzf0Header + uint64_t{256} * recordSize;
  Append(file, in.Rest());
  WriteWithLength(file, flags & 2, length);
  FontHandle font = BitmapFileFont::OpenFont(FontPath());
  if (!font) return;
  if (flags & 4) Shrink(shrinkTo, length);
  ExerciseFont(*font, nullptr, 0);
}

void FuzzGb2312(InputReader& in) {
  const uint8_t flags = in.U8();
  uint16_t codes[32];
  const size_t codeCount = in.U8() % 33;
  for (size_t i = 0; i < codeCount; ++i) codes[i] = in.U16();
  const uint32_t shrinkTo = in.U32();
  WriteWithLength(in.Rest(), flags & 2, kGb2312GlyphFileSize);
  FontHandle font = Gb2312Font::OpenFont(FontPath());
  if (!font) return;
  if (flags & 4) Shrink(shrinkTo, kGb2312GlyphFileSize);
  ExerciseFont(*font, codes, codeCount);
  // Every glyph of the file, through the codes that name them.
  for (unsigned lead = 0xA1; lead <= 0xF7; lead += 7) {
    for (unsigned trail = 0xA0; trail <= 0xFF; trail += 5) {
      font->DrawChar(static_cast<uint16_t>(lead << 8 | trail), 0, 0);
    }
  }
}

Bytes Qzf0Seed(uint16_t codePage, uint16_t recordSize, uint8_t width, uint8_t height) {
  Bytes seed = {0x02, 0x02, 0, 0, 0, 0};  // QZF0, exact length
  Append(seed, ToBytes(std::string("QZF0\0\0", 6)));
  AppendLe16(seed, codePage);
  AppendLe16(seed, recordSize);
  for (int code = 0; code < 256; ++code) {
    Bytes record(recordSize, 0);
    const uint8_t w = static_cast<uint8_t>((width + code) % 17);
    if (recordSize >= 4) {
      record[0] = w;
      record[2] = height;
      for (size_t i = 4; i < record.size(); ++i) record[i] = static_cast<uint8_t>(code ^ i);
    }
    Append(seed, record);
  }
  return seed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    seed(Qzf0Seed(0, 4, 5, 0));
    seed(Qzf0Seed(1, 8, 6, 2));
    seed(Qzf0Seed(2, 36, 8, 16));
    seed(Qzf0Seed(7, 20, 16, 8));
    Bytes wrongLength = Qzf0Seed(3, 8, 3, 1);
    wrongLength[1] = 0;  // keep the bytes as they are: one record short
    wrongLength.resize(wrongLength.size() - 8);
    seed(wrongLength);
    // GB2312: exact length, a few codes, the first glyphs.
    Bytes gb = {0x01, 0x02, 4, 0xA1, 0xB0, 0xA1, 0xA1, 0xFE, 0xF7, 0x41, 0x00, 0, 0, 0, 0};
    for (int i = 0; i < 512; ++i) gb.push_back(static_cast<uint8_t>(i * 7));
    seed(gb);
    Bytes gbShrunk = gb;
    gbShrunk[1] = 0x06;
    gbShrunk[11] = 0x40;
    seed(gbShrunk);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  if (in.U8() & 1) {
    FuzzGb2312(in);
  } else {
    FuzzQzf0(in);
  }
  return 0;
}
