// FontDirectorySnapshot: NextFontFile over one listing gives what it gives over a fresh listing
// on every call, for every previous name; and what the snapshot does not see.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "font/bitmap_file_font.h"
#include "font/font_directory.h"
#include "font/font_registry.h"
#include "font/gb2312_font.h"
#include "model/font_catalog.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary font directory filled with fonts and near misses, and makes it the
// directory of the whole process through SetFontDirectory. A walk over it has names to accept, to
// skip and to sort.
class FontDirectorySnapshotTest : public testing::Test {
 protected:
  void SetUp() override {
    fontDir_ = dir_.path() / "font";
    fs::create_directories(fontDir_);
    SetFontDirectory(fontDir_.string());
    // Fonts of both file classes among other files, names in and out of byte order, a name
    // that is not UTF-8, one too long to be listed, a directory named like a font.
    const std::string qzf0 = test::Qzf0File(0, 36, 8, 12);
    // In byte order these names run B.qzf (0x42), _ (0x5F), a.qzf, b.qzf, m.qzf and, after the
    // name of 35 n, \xE4.qzf.
    for (const char* name : {"b.qzf", "a.qzf", "B.qzf", "_", "\xE4.qzf", "m.qzf"}) Put(name, qzf0);
    Put(std::string(35, 'n'), qzf0);
    Put(std::string(36, 'o'), qzf0);
    Put("GB2312X16.fft", test::Gb2312File());
    Put("c.txt", "not a font");
    // Cut off after 100 bytes, so it has the name of a font but not the length of one.
    Put("cut.qzf", qzf0.substr(0, 100));
    fs::create_directories(fontDir_ / "d.qzf");
  }
  void Put(const std::string& name, const std::string& bytes) { dir_.Write("font/" + name, bytes); }

  test::TempDir dir_;
  fs::path fontDir_;
};

TEST_F(FontDirectorySnapshotTest, EveryPreviousNameGivesWhatAFreshListingGives) {
  // The names cover the start of a walk, names listed by one class or the other, entries that are
  // present but not listed, and names that match nothing. The last one needs its explicit length
  // 7: without it the string would end at the NUL and be the listed name a.qzf.
  const std::vector<std::optional<std::string>> previousNames = {std::nullopt,
                                                                 "a.qzf",
                                                                 "B.qzf",
                                                                 "_",
                                                                 "b.qzf",
                                                                 "m.qzf",
                                                                 std::string(35, 'n'),
                                                                 "\xE4.qzf",
                                                                 "GB2312X16.fft",
                                                                 "c.txt",
                                                                 "cut.qzf",
                                                                 "d.qzf",
                                                                 "absent.qzf",
                                                                 "A.QZF",
                                                                 "",
                                                                 ".",
                                                                 std::string(36, 'o'),
                                                                 std::string("a.qzf\0x", 7)};
  const FontClass* classes[] = {&BitmapFileFontClass(), &Gb2312FontClass()};
  for (const FontClass* fontClass : classes) {
    for (const auto& previous : previousNames) {
      SCOPED_TRACE(previous.value_or("<none>"));
      // The fresh answer has to be taken while no snapshot lives. The snapshot below ends with
      // this round of the loop, so the next round's fresh call reads the directory again.
      const std::optional<std::string> fresh = NextFontFile(*fontClass, previous);
      FontDirectorySnapshot snapshot;
      EXPECT_EQ(NextFontFile(*fontClass, previous), fresh);
    }
    // Above, each lookup has a snapshot of its own; here a single snapshot serves a whole listing,
    // from the first name to the last.
    const std::vector<std::string> fresh = test::ListFontFiles(*fontClass);
    FontDirectorySnapshot snapshot;
    EXPECT_EQ(test::ListFontFiles(*fontClass), fresh);
  }
}

TEST_F(FontDirectorySnapshotTest, ListsOnceWhileItLivesAndAnewAfterwards) {
  const std::vector<std::string> before = test::ListFontFiles(BitmapFileFontClass());
  {
    FontDirectorySnapshot outer;
    EXPECT_EQ(test::ListFontFiles(BitmapFileFontClass()), before);
    // Added after the snapshot has been used, so it must stay out of the inner and the outer
    // listing alike.
    Put("0-new.qzf", test::Qzf0File(0, 36, 8, 12));
    {
      FontDirectorySnapshot inner;  // nested: still the outer one's listing
      EXPECT_EQ(test::ListFontFiles(BitmapFileFontClass()), before);
    }
    // The end of the inner snapshot must not end the outer one's listing.
    EXPECT_EQ(test::ListFontFiles(BitmapFileFontClass()), before);
    // A file removed meanwhile is opened for real, so it is not listed all the same.
    fs::remove(fontDir_ / "m.qzf");
    // The snapshot holds names, not open files: a name that no longer opens is passed over and the
    // walk goes on to the names after it.
    std::vector<std::string> left = before;
    std::erase(left, "m.qzf");
    EXPECT_EQ(test::ListFontFiles(BitmapFileFontClass()), left);
  }
  std::vector<std::string> after = test::ListFontFiles(BitmapFileFontClass());
  // front() needs a non-empty vector, hence the ASSERT. The digit 0 (0x30) sorts before B (0x42),
  // so the new file comes first.
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front(), "0-new.qzf");
}

// A snapshot stands for one directory. When SetFontDirectory names another while it lives, the
// names must come from the new place.
TEST_F(FontDirectorySnapshotTest, AnotherFontDirectoryIsListedAnew) {
  FontDirectorySnapshot snapshot;
  // Lists the first directory under the snapshot, so that there is an old listing which the calls
  // below could mistakenly reuse.
  EXPECT_FALSE(test::ListFontFiles(BitmapFileFontClass()).empty());
  const fs::path other = dir_.path() / "other";
  fs::create_directories(other);
  dir_.Write("other/z.qzf", test::Qzf0File(0, 36, 8, 12));
  SetFontDirectory(other.string());
  EXPECT_EQ(test::ListFontFiles(BitmapFileFontClass()), std::vector<std::string>{"z.qzf"});
  // A directory that does not exist gives an empty listing for both classes, not the names held
  // before.
  SetFontDirectory((dir_.path() / "nowhere").string());
  EXPECT_TRUE(test::ListFontFiles(BitmapFileFontClass()).empty());
  EXPECT_TRUE(test::ListFontFiles(Gb2312FontClass()).empty());
}

// The start-up catalogue takes its snapshot; its fonts are those of the fresh listings.
TEST_F(FontDirectorySnapshotTest, CatalogueListsTheFontsOfTheDirectory) {
  // Both lists are taken before Build, while no snapshot lives in this test.
  const std::vector<std::string> bitmap = test::ListFontFiles(BitmapFileFontClass());
  const std::vector<std::string> gb = test::ListFontFiles(Gb2312FontClass());
  CFontCatalog catalog;
  catalog.Build();
  // A family is recognised by its whole list of names, order included, and not by its own name;
  // families with other fonts are passed by.
  bool sawBitmap = false, sawGb = false;
  for (const CatalogFamily& family : catalog.Families()) {
    std::vector<std::string> names;
    for (const CatalogFont& font : family.fonts) names.push_back(font.name);
    if (names == bitmap) sawBitmap = true;
    if (names == gb) sawGb = true;
  }
  EXPECT_TRUE(sawBitmap);
  EXPECT_TRUE(sawGb);
}

}  // namespace
}  // namespace tavolin
