#include "font/font_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "font/bitmap_file_font.h"
#include "font/font_registry.h"
#include "font/gb2312_font.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;

// Asks for the length and then reads that many bytes from offset 0. A failure comes back as a
// marker text, so a comparison with the expected contents fails and shows which step went wrong.
std::string ReadAll(const FontFileRef& ref) {
  auto length = FontFileLength(ref);
  if (!length) return "<no length>";
  std::string bytes(*length, '\0');
  if (!ReadFontFileAt(ref, 0, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size())))
    return "<read failed>";
  return bytes;
}

// The font directory of a program started in D is D + "/font/". It is fixed on first use, so
// this runs in a fresh process of its own.
TEST(FontDirectoryDeathTest, IsTheStartingWorkingDirectoryPlusFont) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The working directory's folder exists: the later places of the search, which may exist too
  // (the build tree's share/tavolin/font/), come after it.
  const test::TempDir dir;
  fs::create_directory(dir.path() / "font");
  const fs::path start = fs::canonical(dir.path());
  EXPECT_EXIT(
      {
        // The later places of the search must not be found instead of the working directory's.
        ::setenv("XDG_DATA_HOME", (start / "no-such-data-home").c_str(), 1);
        if (::chdir(start.c_str()) != 0) std::_Exit(2);
        const std::string first = FontDirectory();
        if (::chdir("/") != 0) std::_Exit(2);
        // Computed once: a later change of directory does not move it.
        std::_Exit(first == start.string() + "/font/" && FontDirectory() == first ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(FontDirectory, PlacesAreTriedInTheirOrder) {
  using O = FontDirectoryOrigin;
  struct Case {
    const char* what;
    FontDirectorySearch search;
    std::vector<FontDirectoryPlace> places;
  };
  // The four strings of a search are the working directory, XDG_DATA_HOME, HOME and the path of
  // the executable. The installation's place replaces the last two parts of the executable's path:
  // /opt/tv/bin/tvl gives /opt/tv and then share/tavolin/font/. /tvl has only one part to drop, so
  // it yields no place. A value that is missing or relative is left out and does not stop the
  // search.
  const Case cases[] = {
      {"all three",
       {"/w", "/data", "/home/u", "/opt/tv/bin/tvl"},
       {{O::kWorkingDirectory, "/w/font/"},
        {O::kDataHome, "/data/tavolin/font/"},
        {O::kInstallation, "/opt/tv/share/tavolin/font/"}}},
      {"XDG_DATA_HOME unset: ~/.local/share",
       {"/w/", "", "/home/u/", "/usr/bin/tavolin"},
       {{O::kWorkingDirectory, "/w/font/"},
        {O::kDataHome, "/home/u/.local/share/tavolin/font/"},
        {O::kInstallation, "/usr/share/tavolin/font/"}}},
      {"a relative XDG_DATA_HOME is ignored",
       {"/w", "data", "/home/u", ""},
       {{O::kWorkingDirectory, "/w/font/"}, {O::kDataHome, "/home/u/.local/share/tavolin/font/"}}},
      {"neither data home nor HOME",
       {"/w", "", "", "/bin/tvl"},
       {{O::kWorkingDirectory, "/w/font/"}, {O::kInstallation, "/share/tavolin/font/"}}},
      {"an executable at the root has no installation", {"", "", "relative-home", "/tvl"}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<FontDirectoryPlace> places = FontDirectoryPlaces(c.search);
    // An ASSERT, because the loop below indexes c.places by the size of the result.
    ASSERT_EQ(places.size(), c.places.size()) << c.what;
    for (size_t i = 0; i < places.size(); ++i) {
      EXPECT_EQ(places[i].origin, c.places[i].origin) << c.what << " #" << i;
      EXPECT_EQ(places[i].path, c.places[i].path) << c.what << " #" << i;
    }
  }
}

// Creates and removes directories step by step, so that the choice moves from one place to the
// next. The places are only candidates; what exists on disk at the moment of the call decides.
TEST(FontDirectory, TheFirstPlaceThatExistsIsChosen) {
  using O = FontDirectoryOrigin;
  test::TempDir dir;
  const std::string root = dir.path().string() + "/";
  fs::create_directories(dir.path() / "data/tavolin/font");
  fs::create_directories(dir.path() / "prefix/share/tavolin/font");
  dir.Write("w-file/font", "a file, not a directory");
  const std::vector<FontDirectoryPlace> later = {
      {O::kDataHome, root + "data/tavolin/font/"},
      {O::kInstallation, root + "prefix/share/tavolin/font/"}};

  // w/font has not been made yet, so the first candidate fails and the data home is taken.
  std::vector<FontDirectoryPlace> places = {{O::kWorkingDirectory, root + "w/font/"}};
  places.insert(places.end(), later.begin(), later.end());
  FontDirectoryPlace chosen = ChooseFontDirectory(places);
  EXPECT_EQ(chosen.origin, O::kDataHome);
  EXPECT_EQ(chosen.path, root + "data/tavolin/font/");

  // A plain file named font is no directory.
  places.front().path = root + "w-file/font/";
  EXPECT_EQ(ChooseFontDirectory(places).origin, O::kDataHome);

  // Now all three places exist, and the first in the list wins.
  fs::create_directories(dir.path() / "w/font");
  places.front().path = root + "w/font/";
  EXPECT_EQ(ChooseFontDirectory(places).origin, O::kWorkingDirectory);

  fs::remove_all(dir.path() / "data");
  // The data home is left out of this list; the first of the two remaining places is still
  // preferred.
  chosen = ChooseFontDirectory({places.front(), later.back()});
  EXPECT_EQ(chosen.origin, O::kWorkingDirectory);
  fs::remove_all(dir.path() / "w");
  // The full list again, with its first two places gone from disk: the search goes past both to
  // the third.
  chosen = ChooseFontDirectory(places);
  EXPECT_EQ(chosen.origin, O::kInstallation);
  EXPECT_EQ(chosen.path, root + "prefix/share/tavolin/font/");

  // None exists: the working directory's place, as a user would make it.
  fs::remove_all(dir.path() / "prefix");
  // The origin kNone tells the caller that nothing was found, while the path still names the first
  // candidate and is not empty.
  chosen = ChooseFontDirectory(places);
  EXPECT_EQ(chosen.origin, O::kNone);
  EXPECT_EQ(chosen.path, root + "w/font/");
}

// The process's own inputs: an XDG data home with fonts is the font directory of a program
// started where there is no ./font.
TEST(FontDirectoryDeathTest, DataHomeServesWhenTheWorkingDirectoryHasNoFonts) {
  // As above, the child must start without a directory fixed by another test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir dir;
  const fs::path root = fs::canonical(dir.path());
  fs::create_directories(root / "data/tavolin/font");
  // The working directory exists but has no font directory in it, which is what sends the search
  // on to the data home.
  fs::create_directories(root / "w");
  // The child sets the environment and the working directory before it first calls FontDirectory,
  // because that call fixes the answer. Exit code 1 means a wrong directory or a wrong origin, 2 a
  // failed chdir.
  EXPECT_EXIT(
      {
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        if (::chdir((root / "w").c_str()) != 0) std::_Exit(2);
        const bool found = FontDirectory() == (root / "data/tavolin/font/").string() &&
                           FontDirectorySource() == FontDirectoryOrigin::kDataHome;
        std::_Exit(found ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// A name that travels to the handheld as /system/font/NAME: no "/", which would leave the font
// directory on both sides, and no path beyond the 255 bytes the handheld takes.
TEST(FontDirectory, FontFileNamesStayInsideTheFontDirectories) {
  // A slash is refused wherever it stands, at the end too, although OpenFontFile accepts a
  // trailing one.
  const struct {
    std::string name;
    bool ok;
  } cases[] = {
      {"a.fnt", true},
      {std::string(242, 'n'), true},  // "/system/font/" and 242 bytes: 255
      {std::string(243, 'n'), false},
      {"", false},
      {"../secret.txt", false},
      {"sub/a.fnt", false},
      {"/etc/passwd", false},
      {"a.fnt/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFontFileName(c.name), c.ok) << c.name;
}

// The separator is added only when it is missing, so other code can append a file name to
// FontDirectory() directly. The directory need not exist to be set.
TEST(FontDirectory, SetFontDirectoryAddsTheSeparator) {
  SetFontDirectory("/some/where");
  EXPECT_EQ(FontDirectory(), "/some/where/");
  SetFontDirectory("/some/where/");
  EXPECT_EQ(FontDirectory(), "/some/where/");
  EXPECT_EQ(FontDirectorySource(), FontDirectoryOrigin::kGiven);
}

// Sets an existing, empty font directory before each test, which also replaces the directory that
// an earlier test has left in the process.
class FontFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    fontDir_ = dir_.path() / "font";
    fs::create_directories(fontDir_);
    SetFontDirectory(fontDir_.string());
  }
  // Writes below the fixture's own directory, wherever SetFontDirectory points at the time, and
  // returns the path of the file.
  std::string InFontDir(const std::string& name, const std::string& bytes) {
    return dir_.Write("font/" + name, bytes);
  }

  test::TempDir dir_;
  fs::path fontDir_;
};

// A name is first tried as it stands, relative to the working directory, and only then in the font
// directory. The path in the result shows which one was opened: the bare name, or the name with
// the font directory before it.
TEST_F(FontFilesTest, OpenFontFilePrefersTheWorkingDirectory) {
  dir_.Write("cwd/both.fnt", "from the working directory");
  InFontDir("both.fnt", "from the font directory");
  InFontDir("only.fnt", "only in the font directory");
  test::ScopedChdir cwd((dir_.path() / "cwd").string());

  auto both = OpenFontFile("both.fnt");
  ASSERT_TRUE(both && both->stream);
  EXPECT_EQ(both->path, "both.fnt");
  EXPECT_EQ(ReadAll(*both), "from the working directory");

  auto only = OpenFontFile("only.fnt");
  ASSERT_TRUE(only && only->stream);
  EXPECT_EQ(only->path, FontDirectory() + "only.fnt");
  EXPECT_EQ(ReadAll(*only), "only in the font directory");

  EXPECT_FALSE(OpenFontFile("absent.fnt"));
}

// A directory is found but cannot be read as a font: the result has a value, its stream is empty
// and its path has lost one trailing separator. Callers have to look at the stream too, not only
// at whether there is a result.
TEST_F(FontFilesTest, OpenFontFileOfADirectoryHasNoStream) {
  fs::create_directories(fontDir_ / "sub");
  struct Case {
    std::string name, path;
  };
  const Case cases[] = {
      {"sub", FontDirectory() + "sub"},
      {"sub/", FontDirectory() + "sub"},  // one trailing separator removed
      {fontDir_.string() + "/sub/", fontDir_.string() + "/sub"},
      {"", fontDir_.string()},  // the font directory itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ref = OpenFontFile(c.name);
    ASSERT_TRUE(ref);
    EXPECT_FALSE(ref->stream);
    EXPECT_EQ(ref->path, c.path);
  }
}

// A fifo would block an ordinary open until a writer comes: it is no font file.
TEST_F(FontFilesTest, OpenFontFileOfAFifoIsNothingAndDoesNotBlock) {
  // The fifo has no writer, so a blocking open would hang the test here instead of failing it.
  // Opening by name, opening through the font class and listing the directory must all pass over
  // it.
  const std::string fifo = (fontDir_ / "pipe.qzf").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(OpenFontFile("pipe.qzf"));
  EXPECT_EQ(BitmapFileFont::OpenFont("pipe.qzf"), nullptr);
  EXPECT_TRUE(test::ListFontFiles(BitmapFileFontClass()).empty());
}

TEST_F(FontFilesTest, EachClassListsOnlyTheFilesItOpens) {
  InFontDir("GB2312X16.fft", test::Gb2312File());
  InFontDir("latin.qzf", test::Qzf0File(0, 36, 8, 12));
  InFontDir("readme.txt", "not a font\n");
  // One byte short of the right length. The name ends like a font's, but the contents decide, so
  // it must not be listed.
  auto badLength = test::Qzf0File(0, 36, 8, 12);
  badLength.pop_back();
  InFontDir("short.qzf", badLength);
  fs::create_directories(fontDir_ / "subdir");

  EXPECT_EQ(test::ListFontFiles(Gb2312FontClass()), std::vector<std::string>{"GB2312X16.fft"});
  EXPECT_EQ(test::ListFontFiles(BitmapFileFontClass()), std::vector<std::string>{"latin.qzf"});
  // With no previous name, the class's own NextFontName has to start with the same file as the
  // listing.
  EXPECT_EQ(Gb2312FontClass().NextFontName(std::nullopt), "GB2312X16.fft");
  EXPECT_EQ(BitmapFileFontClass().NextFontName(std::nullopt), "latin.qzf");
}

// Bytes compare as unsigned values: B (0x42), _ (0x5F), a (0x61), b, n and last 0xE4. With signed
// characters \xE4.qzf would come first.
TEST_F(FontFilesTest, ListingIsInByteOrderAndSkipsNamesLongerThan35Bytes) {
  const std::string font = test::Qzf0File(0, 36, 8, 12);
  const std::string name35(35, 'n'), name36(36, 'o');
  // The same valid font under every name, so only the name can decide whether it is listed. 35
  // bytes is the longest that is, and _ shows that no extension is needed.
  for (const std::string& name :
       {std::string("b.qzf"), std::string("\xE4.qzf"), std::string("a.qzf"), std::string("B.qzf"),
        std::string("_"), name35, name36}) {
    InFontDir(name, font);
  }
  fs::create_directories(fontDir_ / "a.dir");
  InFontDir("a.txt", "text");
  EXPECT_EQ(test::ListFontFiles(BitmapFileFontClass()),
            (std::vector<std::string>{"B.qzf", "_", "a.qzf", "b.qzf", name35, "\xE4.qzf"}));
}

// The previous name must itself be one that the walk lists. An unknown name does not resume at the
// next greater one: b.qzf gives nothing, although c.qzf comes after it.
TEST_F(FontFilesTest, PreviousNameThatIsNotListedEndsTheEnumeration) {
  const std::string font = test::Qzf0File(0, 36, 8, 12);
  InFontDir("a.qzf", font);
  InFontDir("c.qzf", font);
  InFontDir("e.qzf", font);
  InFontDir("b.txt", "text");
  InFontDir(std::string(36, 'z'), font);
  fs::create_directories(fontDir_ / "d.qzf");

  struct Case {
    std::optional<std::string> previous;
    std::optional<std::string> next;
  };
  // The step from c.qzf to e.qzf passes over the directory d.qzf, which has the name of a font but
  // cannot be opened as one.
  const Case cases[] = {
      {std::nullopt, "a.qzf"},
      {"a.qzf", "c.qzf"},
      {"c.qzf", "e.qzf"},
      {"e.qzf", std::nullopt},               // the last openable file
      {"b.qzf", std::nullopt},               // not in the directory
      {"b.txt", std::nullopt},               // in the directory, not a font
      {"d.qzf", std::nullopt},               // a directory
      {".", std::nullopt},                   //
      {"", std::nullopt},                    //
      {"A.QZF", std::nullopt},               // names compare exactly
      {std::string(36, 'z'), std::nullopt},  // too long to be listed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.previous.value_or("<none>"));
    EXPECT_EQ(NextFontFile(BitmapFileFontClass(), c.previous), c.next);
  }
}

TEST_F(FontFilesTest, MissingFontDirectoryListsNothing) {
  InFontDir("a.qzf", test::Qzf0File(0, 36, 8, 12));
  // a.qzf lies in the fixture's font directory, so an answer other than none would show that the
  // old directory is still in use.
  SetFontDirectory((dir_.path() / "nowhere").string());
  EXPECT_EQ(NextFontFile(BitmapFileFontClass(), std::nullopt), std::nullopt);
  EXPECT_EQ(NextFontFile(Gb2312FontClass(), std::nullopt), std::nullopt);
  // A plain file set as the font directory behaves like a missing one: no names and no error.
  SetFontDirectory(InFontDir("plain-file", "x"));
  EXPECT_EQ(NextFontFile(BitmapFileFontClass(), std::nullopt), std::nullopt);
}

// The start-up catalogue walks both file families over a directory of 1000 files of all kinds
// (its speed is measured by bench/, not here).
TEST_F(FontFilesTest, ThousandFileDirectoryIsListedInOrder) {
  const std::string qzf0 = test::Qzf0File(0, 36, 8, 12);
  const std::string gb = test::Gb2312File();
  // Both lists are filled in the order of i. The four-digit zero padding makes that the byte order
  // as well, so they need no sorting.
  std::vector<std::string> expectQzf0, expectGb;
  // The last digit of i picks the kind: 0 a GB2312 file, 1 to 3 a text file, 4 a directory, 5 to 9
  // a QZF0 font. That makes 100 GB2312 files and 500 QZF0 fonts among 400 other entries.
  for (int i = 0; i < 1000; ++i) {
    char name[32];
    switch (i % 10) {
      case 0:
        std::snprintf(name, sizeof name, "gb%04d.fft", i);
        InFontDir(name, gb);
        expectGb.push_back(name);
        break;
      case 1:
      case 2:
      case 3:
        std::snprintf(name, sizeof name, "note%04d.txt", i);
        InFontDir(name, "some text that is not a font");
        break;
      case 4:
        std::snprintf(name, sizeof name, "dir%04d", i);
        fs::create_directories(fontDir_ / name);
        break;
      default:
        std::snprintf(name, sizeof name, "qz%04d.qzf", i);
        InFontDir(name, qzf0);
        expectQzf0.push_back(name);
        break;
    }
  }
  EXPECT_EQ(test::ListFontFiles(Gb2312FontClass()), expectGb);
  EXPECT_EQ(test::ListFontFiles(BitmapFileFontClass()), expectQzf0);
}

}  // namespace
}  // namespace tavolin
