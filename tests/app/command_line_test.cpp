#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "model/font_catalog.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

// Fonts for code pages 0 to 3 only, so that 9 has no family.
CFontCatalog FourPageCatalog() {
  CFontCatalog catalog;
  catalog.MutableFamilies() = {
      {"QZInternal", {{"normal", 0}, {"bold", 0}}},
      {"Rom", {{"cyrillicNormal", 1}, {"latin2Normal", 3}}},
      {"GB2312X16", {{"GB2312X16.fft", 2}}},
  };
  return catalog;
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = dir_.Write("a.txt", "alpha");
    b_ = dir_.Write("b.txt", "beta");
  }
  // Runs the tokens through the parser; "A" and "B" stand for the two fixture files.
  StartupRequest Parse(std::vector<std::string> tokens) {
    CTavolinCommandLineInfo info(catalog_);
    for (std::string& t : tokens) {
      if (t == "A") t = a_;
      if (t == "B") t = b_;
      info.ParseParam(t);
    }
    return info.Request();
  }
  test::TempDir dir_;
  CFontCatalog catalog_ = FourPageCatalog();
  std::string a_, b_;
};

TEST_F(CommandLine, PortThenPairsOfFileAndCodePage) {
  const StartupRequest r = Parse({"COM2", "A", "0", "B", "2"});
  EXPECT_EQ(r.portName, "COM2");
  ASSERT_EQ(r.books.size(), 2u);
  EXPECT_EQ(r.books[0], (CBookEntry{a_, 0, "a", "QZInternal", "normal", ""}));
  EXPECT_EQ(r.books[1], (CBookEntry{b_, 2, "b", "GB2312X16", "GB2312X16.fft", ""}));
}

TEST_F(CommandLine, IncompleteAndRejectedPairs) {
  struct Case {
    std::vector<std::string> tokens;
    const char* port;
    std::vector<std::string> books;  // source paths, by fixture letter
    std::vector<CodePage> codePages;
  } cases[] = {
      {{"COM2", "A"}, "COM2", {}, {}},
      {{"COM2", "A", "2", "B"}, "COM2", {"A"}, {2}},    // a last path without its number
      {{"-usb", "A", "1"}, "usb", {"A"}, {1}},          // "-" removed; matching is the window's
      {{"COM1", "A", "x"}, "COM1", {"A"}, {0}},         // not a number: Latin1
      {{"COM1", "A", "9"}, "COM1", {}, {}},             // no family for code page 9
      {{"COM1", "A", " +3pages"}, "COM1", {"A"}, {3}},  // blanks, sign and trailing text
      {{"COM1", "A", "-1"}, "COM1", {"A"}, {1}},        // the "-" goes first: -1 reads as 1
      {{"COM1", "A", "--1"}, "COM1", {}, {}},           // one "-" goes: -1 has no family
      {{"A", "1"}, "A", {}, {}},                        // the file becomes the port name
      {{"COM1", "/nonexistent/x.txt", "0", "B", "3"}, "COM1", {"B"}, {3}},
      {{}, "", {}, {}},
  };
  for (const Case& c : cases) {
    const StartupRequest r = Parse(c.tokens);
    std::string joined;
    for (const auto& t : c.tokens) joined += t + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(r.portName, c.port == std::string("A") ? a_ : std::string(c.port));
    ASSERT_EQ(r.books.size(), c.books.size());
    for (size_t i = 0; i < c.books.size(); ++i) {
      EXPECT_EQ(r.books[i].sourcePath, c.books[i] == "A" ? a_ : b_);
      EXPECT_EQ(r.books[i].codePage, c.codePages[i]);
    }
  }
}

TEST_F(CommandLine, LeadingSlashIsKeptAsAnAbsolutePath) {
  const StartupRequest r = Parse({"/dev/ttyUSB0", "-" + a_, "1"});
  EXPECT_EQ(r.portName, "/dev/ttyUSB0");
  ASSERT_EQ(r.books.size(), 1u);
  EXPECT_EQ(r.books[0].sourcePath, a_);  // "-/tmp/..." loses its "-" and keeps its "/"
}

TEST_F(CommandLine, ParseArgsSkipsTheProgramName) {
  CTavolinCommandLineInfo info(catalog_);
  std::string args[] = {"tavolin", "COM3", a_, "1"};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data()};
  info.ParseArgs(4, argv);
  EXPECT_EQ(info.Request().portName, "COM3");
  ASSERT_EQ(info.Request().books.size(), 1u);
  EXPECT_EQ(info.Request().books[0].fontName, "cyrillicNormal");
}

TEST_F(CommandLine, PresetFontsAndWhatWasLeftOut) {
  CTavolinCommandLineInfo info(catalog_);
  info.SetFonts("QZExternal", "mine.fnt");
  for (const std::string t : {"COM1", a_.c_str(), "9", "/absent.txt", "0", b_.c_str(), "1"}) {
    info.ParseParam(t);
  }
  info.ParseParam(a_);
  // Both fonts given: they are kept, even for a code page that no family has.
  ASSERT_EQ(info.Request().books.size(), 2u);
  EXPECT_EQ(info.Request().books[0], (CBookEntry{a_, 9, "a", "QZExternal", "mine.fnt", ""}));
  EXPECT_EQ(info.Request().books[1].sourcePath, b_);
  ASSERT_EQ(info.Rejected().size(), 1u);
  EXPECT_EQ(info.Rejected()[0].sourcePath, "/absent.txt");
  EXPECT_EQ(info.Rejected()[0].bookName, "");
  EXPECT_EQ(info.DanglingPath(), a_);

  // Only one of the two given: both come from the catalogue's default.
  CTavolinCommandLineInfo half(catalog_);
  half.SetFonts("QZExternal", "");
  for (const std::string t : {"COM1", a_.c_str(), "1", b_.c_str(), "9"}) half.ParseParam(t);
  ASSERT_EQ(half.Request().books.size(), 1u);
  EXPECT_EQ(half.Request().books[0].fontFamily, "Rom");
  ASSERT_EQ(half.Rejected().size(), 1u);
  EXPECT_EQ(half.Rejected()[0].fontFamily, "QZExternal");  // kept: no default for 9
  EXPECT_EQ(half.DanglingPath(), "");
}

// "Open with" passes any file, whatever its name: a first argument that exists and is no
// device lists files to add; a folder too (it is named as one when the files are added).
TEST_F(CommandLine, AnExistingFileOrFolderFirstListsFilesToAddADeviceOrANameIsThePort) {
  dir_.Write("SHOUT.TXT", "loud");
  dir_.Write("README", "a text without an extension");
  dir_.Write("COM1", "a file named like a port");
  std::filesystem::create_directories(dir_.path() / "shelf.txt");
  const std::string at = dir_.path().string() + "/";
  struct Case {
    std::string first;
    bool lists;
  } cases[] = {
      {a_, true},
      {at + "SHOUT.TXT", true},
      {at + "README", true},
      {at + "COM1", true},
      {at + "shelf.txt", true},
      {at + "gone.txt", false},  // not there: a path to a device still to come
      {"/dev/null", false},      // a device is a port
      {"COM1", false},
      {"usb", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ListsFilesToAdd(c.first), c.lists) << c.first;
}

// Only a lone --help, -h or --version is a request for information; anything else opens the
// window as before (a port named "-help" is the port "help").
TEST(InformationRequestedTest, HelpAndVersionAlone) {
  const struct {
    std::vector<std::string> args;
    const char* starts;  // null: the window opens
  } cases[] = {
      {{"--help"}, "usage: tavolin [PORT [FILE CODEPAGE]...]\n"},
      {{"-h"}, "usage: tavolin"},
      {{"--version"}, "tavolin 2.5.0.0\n"},
      {{}, nullptr},
      {{"COM1"}, nullptr},
      {{"--help", "a.txt"}, nullptr},
      {{"COM1", "--version"}, nullptr},
      {{"-help"}, nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> text = InformationRequested(c.args, "2.5.0.0");
    ASSERT_EQ(text.has_value(), c.starts != nullptr) << (c.args.empty() ? "" : c.args[0]);
    if (c.starts) {
      EXPECT_EQ(text->rfind(c.starts, 0), 0u) << *text;
    }
  }
  EXPECT_EQ(*InformationRequested({"--version"}, "2.5.0.0"), "tavolin 2.5.0.0\n");
}

}  // namespace
}  // namespace tavolin
