// Pages drawn from a finished book hold exactly the text that the book's page index gives
// them: laid out again from each page's position, in the font the page builder chose, every
// page ends where the next one begins. Real texts of the four code pages (translated manual
// pages, converted with iconv) in several fonts of every family.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "book/book_builder.h"
#include "book/book_file.h"
#include "book/page_renderer.h"
#include "font/font_maker.h"
#include "font/font_registry.h"
#include "tests/book/book_test_support.h"
#include "tests/support/font_dir_environment.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::TempDir;

const TempDir& Dir() {
  return test::FontDirEnvironment::Dir();
}

// The font directory: the GB2312 default glyph file and "QZF0" fonts of two code pages, all
// made from Unifont, so that every glyph has a bitmap.
void FillFonts(const std::filesystem::path& font) {
  ASSERT_TRUE(MakeGb2312GlyphFile(kDefaultUnifontHex, (font / "GB2312X16.fft").string()));
  ASSERT_TRUE(MakeQzf0Font(kLatin1, kDefaultUnifontHex, (font / "uni1252.qzf").string()));
  ASSERT_TRUE(MakeQzf0Font(kCyrillic, kDefaultUnifontHex, (font / "uni1251.qzf").string()));
}
const auto* const kEnvironment = test::AddFontDirEnvironment(FillFonts);

// Up to `bytes` bytes of the manual pages of section 1 in `language`, converted into `charset`
// (characters it lacks are dropped).
std::string ManualText(const std::string& language, const std::string& charset, int bytes) {
  const std::string dir = "/usr/share/man/" + language + "/man1";
  if (!std::filesystem::is_directory(dir)) return {};
  const std::string out = (Dir().path() / (language + "-" + charset + ".txt")).string();
  const std::string command = "cat " + dir + "/*.gz | gzip -dc | iconv -c -f UTF-8 -t " + charset +
                              " | head -c " + std::to_string(bytes) + " > " + out;
  if (std::system(command.c_str()) != 0) return {};
  return test::ReadFile(out);
}

bool HasInk(const PageRaster& raster) {
  for (int y = 0; y < PageRaster::kSize; ++y)
    for (int b = 0; b < PageRaster::kRowBytes; ++b)
      if (raster.Row(y)[b]) return true;
  return false;
}

struct RealBook {
  const char* name;
  const char* language;
  const char* charset;
  CodePage codePage;
  const char* family;  // "" and "": the default font of the code page
  const char* font;
};

void PrintTo(const RealBook& book, std::ostream* out) {
  *out << book.name;
}

class PageRendererTest : public ::testing::TestWithParam<RealBook> {};

TEST_P(PageRendererTest, EveryDrawnPageHoldsTheBytesOfItsIndexEntries) {
  const RealBook& c = GetParam();
  const std::string text = ManualText(c.language, c.charset, 400000);
  ASSERT_GT(text.size(), 100000u) << "no manual pages in " << c.language
                                  << "; scripts/setup installs them";
  const std::string source = Dir().Write(std::string(c.name) + ".txt", text);

  std::string built, failure;
  NullProgressReporter quiet;
  ASSERT_TRUE(BuildBookFile(source, built, "Book", c.codePage, c.family, c.font, quiet, &failure))
      << failure;
  EXPECT_EQ(test::DecodedPagesMismatch(test::ReadFile(built)), "");
  std::string error;
  std::optional<CBookFile> book = CBookFile::Open(built, &error);
  ASSERT_TRUE(book) << error;
  std::unique_ptr<CPageRenderer> renderer = CPageRenderer::Open(built, &error);
  ASSERT_TRUE(renderer) << error;
  const BookFileInfo& info = book->Info();
  ASSERT_GT(info.pageCount, 100);
  ASSERT_EQ(renderer->PageCount(), info.pageCount);

  PageRaster raster;
  std::string page;
  for (uint32_t p = 0; p < info.pageCount; ++p) {
    DrawnPage drawn;
    ASSERT_TRUE(renderer->DrawPage(p, raster, &error, &drawn)) << error;
    ASSERT_TRUE(book->ReadPage(p, page, &error)) << error;
    ASSERT_EQ(drawn.bytes, page.size()) << "page " << p + 1;
    ASSERT_EQ(drawn.end, info.pageIndex[p + 1]) << "page " << p + 1;
    // Every font here has a shape for the ASCII letters and digits.
    if (std::any_of(page.begin(), page.end(),
                    [](unsigned char ch) { return ch < 0x80 && std::isalnum(ch); })) {
      ASSERT_TRUE(HasInk(raster)) << "page " << p + 1;
    }
  }
  EXPECT_FALSE(renderer->DrawPage(info.pageCount, raster, &error));
  EXPECT_EQ(error, "the book has no page " + std::to_string(info.pageCount + 1) + " (it has " +
                       std::to_string(info.pageCount) + ")");
  std::filesystem::remove(built);
}

INSTANTIATE_TEST_SUITE_P(
    Books, PageRendererTest,
    ::testing::Values(
        RealBook{"GermanNormal", "de", "CP1252", kLatin1, "QZInternal", "normal"},
        RealBook{"FrenchTitle", "fr", "CP1252", kLatin1, "QZInternal", "title"},
        RealBook{"FrenchSmall", "fr", "CP1252", kLatin1, "QZInternal", "small"},
        RealBook{"GermanFileFont", "de", "CP1252", kLatin1, "QZExternal", "uni1252.qzf"},
        RealBook{"RussianRom", "ru", "CP1251", kCyrillic, "Rom", "cyrillicNormal"},
        RealBook{"UkrainianBold", "uk", "CP1251", kCyrillic, "QZInternal", "bold"},
        RealBook{"RussianFileFont", "ru", "CP1251", kCyrillic, "QZExternal", "uni1251.qzf"},
        RealBook{"CzechRom", "cs", "CP1250", kLatin2, "Rom", "latin2Normal"},
        RealBook{"PolishDefault", "pl", "CP1250", kLatin2, "", ""},
        RealBook{"HungarianFix", "hu", "CP1250", kLatin2, "QZInternal", "fix"},
        RealBook{"ChineseGlyphFile", "zh_CN", "GB2312", kGb2312, "GB2312X16", "GB2312X16.fft"},
        // A font that cannot be opened: the page builder fell back to the default font.
        RealBook{"ChineseMissingFont", "zh_CN", "GB2312", kGb2312, "GB2312X16", "absent.fft"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageRendererOpenTest, AFileThatIsNoBookIsRefused) {
  const std::string path = Dir().Write("plain.txt", "just some text, no book");
  std::string error;
  EXPECT_FALSE(CPageRenderer::Open(path, &error));
  EXPECT_EQ(error, path + " is not a book file");
}

}  // namespace
}  // namespace tavolin
