// The font makers of tvl gb2312-font and tvl qzf0-font on a source file of arbitrary text: a
// Unifont .hex file or a BDF font. What a maker reports as made must open as the font it is,
// with every glyph loading.
//
// Input: selector byte (0..3: a "QZF0" font of that code page; 4: the GB2312 glyph file; bit 3
// names the source "*.bdf"), then the source file.
#include <unistd.h>

#include <cstdio>

#include "font/bitmap_file_font.h"
#include "font/font_maker.h"
#include "font/gb2312_font.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tavolin;
using namespace tavolin::fuzz;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

fs::path g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    auto source = [](uint8_t selector, const std::string& text) {
      Bytes bytes = {selector};
      Append(bytes, ToBytes(text));
      return bytes;
    };
    // .hex lines: an 8-pixel and a 16-pixel glyph, a comment, a GB2312 character.
    const std::string hex =
        "# made for the fuzzer\n"
        "0041:0000000018242442427E424242420000\n"
        "0042:00000000000000000000000000000000000000000000000000000000FFFF0000\n"
        "0410:0000000018242442427E424242420000\n"
        "554A:0000000000000000000000000000000000000000000000000000000000000000\n";
    seed(source(0, hex));
    seed(source(1, hex));
    seed(source(4, hex));
    const std::string bdf =
        "STARTFONT 2.1\nFONT -x-y\nSIZE 8 75 75\nFONTBOUNDINGBOX 8 10 0 -2\n"
        "STARTPROPERTIES 4\nFONT_ASCENT 8\nFONT_DESCENT 2\nCHARSET_REGISTRY \"ISO10646\"\n"
        "CHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 2\n"
        "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 5 7 0 0\nBITMAP\n"
        "20\n50\n88\nF8\n88\n88\n88\nENDCHAR\n"
        "STARTCHAR wide\nENCODING 87\nDWIDTH 12 0\nBBX 12 3 -1 -2\nBITMAP\nFFF0\n8010\nFFF0\n"
        "ENDCHAR\nENDFONT\n";
    seed(source(8 | 0, bdf));
    seed(source(8 | 3, bdf));
  });
  g_dir = FreshDir("maker");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  const uint8_t selector = in.U8();
  const fs::path source = g_dir / ((selector & 8) ? "source.bdf" : "source.hex");
  const fs::path output = g_dir / "made.fnt";
  fs::remove(output);
  WriteFile(source, in.Rest());

  if ((selector & 7) >= 4) {
    std::string failure;
    const std::optional<int> made = MakeGb2312GlyphFile(source.string(), output.string(), &failure);
    if (!made) {
      if (failure.empty()) Fail("the GB2312 maker failed without a reason");
      if (fs::exists(output)) Fail("a failed GB2312 maker left a file");
      return 0;
    }
    if (!Gb2312Font::OpenFont(output.string())) Fail("the made GB2312 file does not open");
  } else {
    const CodePage codePage = selector & 3;
    std::string failure;
    const std::optional<int> made =
        MakeQzf0Font(codePage, source.string(), output.string(), &failure);
    if (!made) {
      if (failure.empty()) Fail("the QZF0 maker failed without a reason");
      if (fs::exists(output)) Fail("a failed QZF0 maker left a file");
      return 0;
    }
    FontHandle font = BitmapFileFont::OpenFont(output.string());
    if (!font) Fail("the made QZF0 font does not open");
    if (font->GetCodePage() != codePage) Fail("the made font has another code page");
    // Every record holds its bitmap, so every glyph loads; a glyph with no width is one the
    // maker left empty.
    int withWidth = 0;
    for (unsigned code = 0; code < 256; ++code) {
      if (font->DrawChar(static_cast<uint16_t>(code), 0, 0) != font->GetCharWidth(code)) {
        Fail("glyph " + std::to_string(code) + " does not load");
      }
      withWidth += font->GetCharWidth(code) > 0;
    }
    if (withWidth > *made) Fail("more glyphs with a width than the maker wrote");
  }
  return 0;
}
