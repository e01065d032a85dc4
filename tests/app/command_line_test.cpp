#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The code page takes tvl's words and numbers; a last path without one is ignored; a file that
// cannot be read, or a code page without a font, is left out (and named by the window).
TEST_F(CommandLine, IncompleteAndRejectedPairs) {
  struct Case {
    std::vector<std::string> tokens;
    const char* port;
    std::vector<std::string> books;  // source paths, by fixture letter
    std::vector<CodePage> codePages;
    size_t leftOut = 0;
  } cases[] = {
      {{"COM2", "A"}, "COM2", {}, {}},
      {{"COM2", "A", "2", "B"}, "COM2", {"A"}, {2}},  // a last path without its code page
      {{"-usb", "A", "1"}, "usb", {"A"}, {1}},        // "-" removed; matching is the window's
      {{"COM1", "A", "latin2", "B", "Cyrillic"}, "COM1", {"A", "B"}, {3, 1}},
      {{"COM1", "A", "GB2312", "B", "latin1"}, "COM1", {"A", "B"}, {2, 0}},
      {{"COM1", "A", "-1"}, "COM1", {"A"}, {1}},  // the "-" goes first: -1 reads as 1
      {{"COM1", "/nonexistent/x.txt", "0", "B", "3"}, "COM1", {"B"}, {3}, 1},
      {{}, "", {}, {}},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& t : c.tokens) joined += t + " ";
    SCOPED_TRACE(joined);
    CTavolinCommandLineInfo info(catalog_);
    for (std::string t : c.tokens) info.ParseParam(t == "A" ? a_ : t == "B" ? b_ : t);
    const StartupRequest& r = info.Request();
    EXPECT_EQ(info.Error(), "");
    EXPECT_EQ(r.portName, c.port);
    ASSERT_EQ(r.books.size(), c.books.size());
    for (size_t i = 0; i < c.books.size(); ++i) {
      EXPECT_EQ(r.books[i].sourcePath, c.books[i] == "A" ? a_ : b_);
      EXPECT_EQ(r.books[i].codePage, c.codePages[i]);
    }
    EXPECT_EQ(r.leftOut.size(), c.leftOut);
  }
}

// "auto" guesses the code page from the text as tvl does; a word that names no code page (or a
// number outside 0 to 3) is a usage error that says so, where it used to become Latin1.
TEST_F(CommandLine, AutoGuessesAndAnUnknownWordIsAnError) {
  const std::string russian = dir_.Write(
      "voina.txt", "\xd0\x92\xd0\xbe\xd0\xb9\xd0\xbd\xd0\xb0 \xd0\xb8 \xd0\xbc\xd0\xb8\xd1\x80\n");
  CTavolinCommandLineInfo info(catalog_);
  for (const std::string& t : {std::string("COM1"), russian, std::string("auto")})
    info.ParseParam(t);
  ASSERT_EQ(info.Request().books.size(), 1u);
  EXPECT_EQ(info.Request().books[0].codePage, kCyrillic);
  EXPECT_EQ(info.Error(), "");

  for (const char* word : {"x", "9", "latin3", "+3pages", "--1", ""}) {
    SCOPED_TRACE(word);
    CTavolinCommandLineInfo bad(catalog_);
    for (const std::string& t : {std::string("COM1"), a_, std::string(word), b_, std::string("0")})
      bad.ParseParam(t);
    EXPECT_EQ(bad.Error(), "unknown code page " + std::string(word[0] == '-' ? word + 1 : word) +
                               " for " + a_ +
                               " (latin1, cyrillic, gb2312, latin2, auto, or 0 to 3)");
    EXPECT_EQ(bad.Request().books.size(), 1u);  // the later pairs are still read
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

TEST_F(CommandLine, WhatWasLeftOutAndALastPath) {
  CTavolinCommandLineInfo info(catalog_);
  for (const std::string t : {"COM1", "/absent.txt", "0", b_.c_str(), "1"}) info.ParseParam(t);
  info.ParseParam(a_);
  ASSERT_EQ(info.Request().books.size(), 1u);
  EXPECT_EQ(info.Request().books[0].sourcePath, b_);
  ASSERT_EQ(info.Rejected().size(), 1u);
  EXPECT_EQ(info.Rejected()[0].sourcePath, "/absent.txt");
  EXPECT_EQ(info.Rejected()[0].bookName, "");
  EXPECT_EQ(info.DanglingPath(), a_);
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

namespace tavolin {
namespace {

// The file dialog opens on 所有书籍: the texts' pattern first, then every other format's, each
// once; the entries of their own follow.
TEST(SourceFileFiltersTest, AllBooksFirstWithEveryPatternOnce) {
  const std::vector<SourceFileFilter> filters = SourceFileFilters();
  ASSERT_GE(filters.size(), 3u);
  EXPECT_EQ(filters[0].word, "所有书籍");
  EXPECT_EQ(filters[1].word, "文本文件");
  EXPECT_EQ(filters[1].patterns, "*.txt");
  EXPECT_EQ(filters[0].patterns.rfind("*.txt *.epub ", 0), 0u) << filters[0].patterns;
  std::vector<std::string> seen;
  size_t start = 0;
  const std::string& all = filters[0].patterns;
  while (start < all.size()) {
    size_t end = all.find(' ', start);
    if (end == std::string::npos) end = all.size();
    const std::string pattern = all.substr(start, end - start);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), pattern), 0) << pattern;
    seen.push_back(pattern);
    start = end + 1;
  }
  for (size_t i = 1; i < filters.size(); ++i) {
    std::string rest = filters[i].patterns;
    for (size_t s = 0; s < rest.size();) {
      size_t e = rest.find(' ', s);
      if (e == std::string::npos) e = rest.size();
      EXPECT_NE(std::find(seen.begin(), seen.end(), rest.substr(s, e - s)), seen.end());
      s = e + 1;
    }
  }
}

}  // namespace
}  // namespace tavolin
