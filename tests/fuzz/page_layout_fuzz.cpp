// The page layout on arbitrary text, in every compiled-in font, the GB2312 glyph font and a
// "QZF0" font whose glyph sizes come from the input; every call must return, with no more bytes
// than it was given. The compiled-in fonts are also laid out through a wrapper that hides their
// width tables, so the table-driven path must give the same pages as the one through the font's
// interface.
//
// Input: font byte, flags, the rectangle (4 x 2 bytes), for the "QZF0" font its code page
// (2 bytes) and 16 (width, height) pairs that the 256 codes take in turn; then the text.
// Flag bit 0 uses the input's rectangle instead of the 160 x 160 screen.
#include <unistd.h>

#include <cstdio>

#include "font/bitmap_file_font.h"
#include "font/builtin_font.h"
#include "font/font_registry.h"
#include "font/gb2312_font.h"
#include "font/page_layout.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/forwarding_font.h"

using namespace tavolin;
using namespace tavolin::fuzz;
namespace fs = std::filesystem;

namespace {

using test::ForwardingFont;

struct Named {
  const char* family;
  const char* name;
};
constexpr Named kCompiled[] = {
    {"QZInternal", "normal"}, {"QZInternal", "bold"},  {"QZInternal", "fix"},
    {"QZInternal", "title"},  {"QZInternal", "small"}, {"Rom", "cyrillicNormal"},
    {"Rom", "latin2Normal"},
};

fs::path g_fontDir;

FontHandle OpenNamed(const Named& named) {
  const FontFamily* family = FindFamily(named.family);
  return family ? family->fontClass->OpenFont(named.name) : nullptr;
}

FontHandle MakeQzf0(InputReader& in) {
  const uint16_t codePage = in.U16();
  uint8_t sizes[16][2];
  for (auto& size : sizes) size[0] = in.U8(), size[1] = in.U8();
  constexpr uint16_t kRecord = 36;
  Bytes file = ToBytes(std::string("QZF0\0\0", 6));
  AppendLe16(file, codePage);
  AppendLe16(file, kRecord);
  for (int code = 0; code < 256; ++code) {
    const uint8_t width = sizes[code % 16][0];
    const int rowBytes = (width + 7) / 8;
    // The tallest glyph the record still holds the bitmap of.
    const uint8_t height =
        rowBytes == 0 ? sizes[code % 16][1] : std::min<int>(sizes[code % 16][1], 32 / rowBytes);
    Bytes record(kRecord, 0);
    record[0] = width;
    record[2] = height;
    Append(file, record);
  }
  const fs::path path = g_fontDir / "case.fnt";
  WriteFile(path, file);
  return BitmapFileFont::OpenFont(path.string());
}

struct Page {
  uint32_t bytes;
  uint16_t penX, penY;
};

// Lays the whole text out page by page, as the page builder does; every page is checked.
std::vector<Page> Paginate(const GlyphFont& font, const Rect16& rect, const Bytes& text) {
  auto layout = PageLayout::Create();
  layout->SetRect(rect.x, rect.y, rect.width, rect.height);
  layout->SetFont(&font);
  std::vector<Page> pages;
  uint32_t position = 0;
  const uint32_t length = static_cast<uint32_t>(text.size() - 1);  // without the NUL behind it
  while (position < length) {
    Page page{};
    page.bytes =
        layout->LayOutPage(text.data() + position, length - position, &page.penX, &page.penY);
    if (page.bytes > length - position) {
      std::fprintf(stderr, "a page of %u bytes from %u\n", page.bytes, length - position);
      std::abort();
    }
    pages.push_back(page);
    if (page.bytes == 0) break;
    position += page.bytes;
  }
  return pages;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    const std::string texts[] = {
        "Short words on a line\r\nand more\n\n\ttabbed\x01\x01 text",
        std::string(40, 'W') + " " + std::string(300, 'i'),
        "\xb0\xa1\xb0\xa2\xb0\xa3 GB2312 \xa1\xa1\xff\xfe\xb0",
        std::string(30, '\r') + std::string(30, '\n') + "\r",
    };
    uint8_t font = 0;
    for (const std::string& text : texts) {
      for (int qzf0 = 0; qzf0 < 2; ++qzf0) {
        Bytes input = {qzf0 ? uint8_t{9} : font, uint8_t(qzf0), 0, 0, 0, 0, 160, 0, 160, 0};
        AppendLe16(input, static_cast<uint16_t>(font % 4));
        for (int i = 0; i < 16; ++i)
          input.push_back(static_cast<uint8_t>(i % 7)), input.push_back(12);
        Append(input, ToBytes(text));
        seed(input);
        font = static_cast<uint8_t>(font + 3);
      }
    }
  });
  g_fontDir = FreshDir("font");
  WriteFile(g_fontDir / "GB2312X16.fft", Bytes{});
  if (::truncate((g_fontDir / "GB2312X16.fft").c_str(), kGb2312GlyphFileSize) != 0) std::abort();
  SetFontDirectory(g_fontDir.string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  const uint8_t fontByte = in.U8();
  const uint8_t flags = in.U8();
  Rect16 rect{in.U16(), in.U16(), in.U16(), in.U16()};
  if (!(flags & 1)) rect = {0, 0, 160, 160};
  const size_t choice = fontByte % (std::size(kCompiled) + 2);

  FontHandle font;
  bool compiled = false;
  if (choice < std::size(kCompiled)) {
    font = OpenNamed(kCompiled[choice]);
    compiled = true;
  } else if (choice == std::size(kCompiled)) {
    font = OpenNamed({"GB2312X16", "GB2312X16.fft"});
  } else {
    font = MakeQzf0(in);
  }
  // The font's fields are taken in any case, so that the text starts at the same place.
  if (choice != std::size(kCompiled) + 1) {
    for (int i = 0; i < 34; ++i) in.U8();
  }
  if (!font) return 0;

  Bytes text = in.Rest();
  text.push_back(0);  // the readable byte behind the text
  const std::vector<Page> pages = Paginate(*font, rect, text);
  if (compiled) {
    const ForwardingFont hidden(*font);
    const std::vector<Page> again = Paginate(hidden, rect, text);
    for (size_t i = 0; i < std::max(pages.size(), again.size()); ++i) {
      const Page a = i < pages.size() ? pages[i] : Page{};
      const Page b = i < again.size() ? again[i] : Page{};
      if (a.bytes != b.bytes || a.penX != b.penX || a.penY != b.penY) {
        std::fprintf(stderr,
                     "page %zu: table path %u bytes, pen (%u, %u); font path %u, (%u, %u)\n", i,
                     a.bytes, a.penX, a.penY, b.bytes, b.penX, b.penY);
        std::abort();
      }
    }
  }
  return 0;
}
