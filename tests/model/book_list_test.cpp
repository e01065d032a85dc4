#include "model/book_list.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <functional>

#include <filesystem>

#include "book/source_examination.h"
#include "model/book_entry.h"
#include "model/font_catalog.h"
#include "model/string_table.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::TempDir;

// A catalogue whose first family has no GB2312 font and whose second has fonts of code pages
// 0, 2, 2: the default for GB2312 is the second family's first GB2312 font.
CFontCatalog MixedCatalog() {
  CFontCatalog catalog;
  catalog.MutableFamilies() = {
      {"First", {{"a0", 0}, {"a1", 1}}},
      {"Second", {{"b0", 0}, {"b2", 2}, {"b2bis", 2}}},
      {"Empty", {}},
  };
  return catalog;
}

TEST(BookNameFromPath, CutsAtLastDotAndTo18Bytes) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/books/story.old.txt", "story.old"},
      {"/home/u/.profile", ".profile"},
      {"README", "README"},
      {"C:\\texts\\win.txt", "win"},
      {"D:legacy.txt", "legacy"},
      {"dir.d/noext", "noext"},
      {"/a/abcdefghijklmnopqrstuvwxyz0123.txt", "abcdefghijklmnopqr"},
      // With raw names, eighteen bytes split the seventh three-byte character: the cut is by
      // bytes, as the handheld's name field has always been cut.
      {"/a/一二三四五六七八.txt", "一二三四五六"},
      {"/a/一二三四五六七八九十.txt", "一二三四五六"},
      {"/a/ab一二三四五六七八.txt", "ab一二三四五\xe5"},
  };
  const CNameCharset raw = CNameCharset::Named("raw");
  for (const Case& c : cases) EXPECT_EQ(BookNameFromPath(c.path, raw), c.name) << c.path;
}

TEST(BookNameFromPath, KeepsWhatFitsTheHandheldsNameWhole) {
  struct Case {
    const char* locale;
    const char* path;
    const char* name;
  } cases[] = {
      // Nine Chinese characters fill the 18 bytes of GB2312; after "ab" eight fit.
      {"zh_CN.UTF-8", "/a/一二三四五六七八九十.txt", "一二三四五六七八九"},
      {"zh_CN.UTF-8", "/a/ab一二三四五六七八九.txt", "ab一二三四五六七八"},
      {"ru_RU.UTF-8", "/a/aПреступление и наказание.txt", "aПреступление и на"},
      // Each Chinese character is one "?" in CP1252: eighteen of them are kept.
      {"C", "/a/一二三四五六七八九十一二三四五六七八九十.txt",
       "一二三四五六七八九十一二三四五六七八"},
      {"C", "/a/abcdefghijklmnopqrstuvwxyz0123.txt", "abcdefghijklmnopqr"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BookNameFromPath(c.path, CNameCharset::ForLocale(c.locale)), c.name) << c.path;
    // CompleteEntry derives the same name under that locale.
    const test::ScopedEnv env = test::NameLocale(c.locale);
    TempDir dir;
    const std::string file = std::filesystem::path(c.path).filename().string();
    CBookEntry entry;
    entry.sourcePath = dir.Write(file, "x");
    entry.source = ExamineSource(entry.sourcePath, entry.inputEncoding);
    EXPECT_TRUE(entry.CompleteEntry(MixedCatalog()));
    EXPECT_EQ(entry.bookName, c.name) << c.locale;
  }
}

TEST(CompleteEntry, DerivesNameFromReadableFileOnly) {
  TempDir dir;
  const CFontCatalog catalog = MixedCatalog();

  CBookEntry entry;
  entry.sourcePath = dir.Write("story.old.txt", "text");
  entry.source = ExamineSource(entry.sourcePath, entry.inputEncoding);
  EXPECT_TRUE(entry.CompleteEntry(catalog));
  EXPECT_EQ(entry.bookName, "story.old");
  EXPECT_EQ(entry.fontFamily, "First");
  EXPECT_EQ(entry.fontName, "a0");

  CBookEntry missing;
  missing.sourcePath = (dir.path() / "absent.txt").string();
  missing.source = ExamineSource(missing.sourcePath, missing.inputEncoding);
  EXPECT_FALSE(missing.CompleteEntry(catalog));
  EXPECT_EQ(missing.bookName, "");

  CBookEntry directory;
  directory.sourcePath = dir.path().string();
  directory.source = ExamineSource(directory.sourcePath, directory.inputEncoding);
  EXPECT_FALSE(directory.CompleteEntry(catalog));
  EXPECT_EQ(directory.bookName, "");

  // A fifo with no writer is left out at once instead of blocking the caller for ever.
  const std::string fifoPath = (dir.path() / "pipe.txt").string();
  ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0);
  CBookEntry fifo;
  fifo.sourcePath = fifoPath;
  fifo.source = ExamineSource(fifo.sourcePath, fifo.inputEncoding);
  EXPECT_FALSE(fifo.CompleteEntry(catalog));
  EXPECT_EQ(fifo.bookName, "");

  // A name given already is kept, and then the file is not needed at all.
  CBookEntry named = missing;
  named.bookName = "Mine";
  named.source = ExamineSource(named.sourcePath, named.inputEncoding);
  EXPECT_TRUE(named.CompleteEntry(catalog));
  EXPECT_EQ(named.bookName, "Mine");

  CBookEntry empty;
  empty.bookName = "x";
  empty.fontFamily = "First";
  empty.fontName = "a0";
  const CBookEntry before = empty;
  EXPECT_FALSE(empty.CompleteEntry(catalog));
  EXPECT_EQ(empty, before);
}

TEST(CompleteEntry, DefaultFontsReplaceBothWhenEitherIsEmpty) {
  TempDir dir;
  const std::string path = dir.Write("a.txt", "x");
  const CFontCatalog catalog = MixedCatalog();
  struct Case {
    CodePage codePage;
    const char* family;
    const char* font;
    bool result;
    const char* wantFamily;
    const char* wantFont;
  } cases[] = {
      {2, "", "", true, "Second", "b2"},
      {2, "Chosen", "", true, "Second", "b2"},
      {2, "", "chosen", true, "Second", "b2"},
      {1, "Second", "b2", true, "Second", "b2"},  // both given: kept even if they do not fit
      {7, "", "", false, "", ""},                 // no family has code page 7
      {9, "Kept", "", false, "Kept", ""},
  };
  for (const Case& c : cases) {
    CBookEntry entry;
    entry.sourcePath = path;
    entry.codePage = c.codePage;
    entry.fontFamily = c.family;
    entry.fontName = c.font;
    entry.source = ExamineSource(entry.sourcePath, entry.inputEncoding);
    EXPECT_EQ(entry.CompleteEntry(catalog), c.result) << c.codePage << c.family << c.font;
    EXPECT_EQ(entry.fontFamily, c.wantFamily);
    EXPECT_EQ(entry.fontName, c.wantFont);
  }
}

TEST(FontCatalog, QueriesFollowCatalogueOrder) {
  const CFontCatalog catalog = MixedCatalog();
  EXPECT_TRUE(catalog.FamilySupports(1, 2));
  EXPECT_FALSE(catalog.FamilySupports(0, 2));
  EXPECT_FALSE(catalog.FamilySupports(2, 0));
  EXPECT_FALSE(catalog.FamilySupports(3, 0));
  EXPECT_FALSE(catalog.FamilySupports(-1, 0));
  EXPECT_EQ(catalog.FamiliesFor(0), (std::vector<int>{0, 1}));
  EXPECT_EQ(catalog.FamiliesFor(2), (std::vector<int>{1}));
  EXPECT_TRUE(catalog.FamiliesFor(3).empty());
  EXPECT_EQ(catalog.FontsFor(1, 2), (std::vector<std::string>{"b2", "b2bis"}));
  EXPECT_TRUE(catalog.FontsFor(0, 2).empty());
  EXPECT_TRUE(catalog.FontsFor(5, 2).empty());
  EXPECT_EQ(catalog.DefaultFontFor(1), std::make_pair(std::string("First"), std::string("a1")));
  EXPECT_FALSE(catalog.DefaultFontFor(3).has_value());
}

class BookListFiles : public ::testing::Test {
 protected:
  CBookEntry Built(const std::string& name) {
    CBookEntry entry;
    entry.sourcePath = "/src/" + name + ".txt";
    entry.bookName = name;
    entry.fontFamily = "QZInternal";
    entry.fontName = "normal";
    entry.builtPath = dir_.Write(name + ".tvl", "book");
    return entry;
  }
  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
  TempDir dir_;
};

TEST_F(BookListFiles, RemoveAtDeletesTheBuiltFileAndClosesTheGap) {
  CBookList list;
  const CBookEntry a = Built("a"), b = Built("b"), c = Built("c");
  EXPECT_EQ(list.Append(a), 0);
  EXPECT_EQ(list.Append(b), 1);
  EXPECT_EQ(list.Append(c), 2);
  list.RemoveAt(1);
  EXPECT_FALSE(Exists(b.builtPath));
  EXPECT_TRUE(Exists(a.builtPath));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.At(1).bookName, "c");

  // A built file that is already gone does not stop the removal.
  std::filesystem::remove(a.builtPath);
  list.RemoveAt(0);
  EXPECT_EQ(list.Count(), 1);
  list.RemoveAt(5);  // out of range: nothing happens
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(BookListFiles, ApplyEditKeepsTheFileOnlyWhenNothingChanged) {
  CBookList list;
  const CBookEntry a = Built("a");
  list.Append(a);

  CBookEntry same = a;
  same.builtPath = "/elsewhere";  // not one of the five compared fields
  EXPECT_FALSE(list.ApplyEdit(0, same));
  EXPECT_EQ(list.At(0).builtPath, a.builtPath);
  EXPECT_TRUE(Exists(a.builtPath));

  CBookEntry renamed = a;
  renamed.bookName = "A";  // a change of letter case is a change
  EXPECT_TRUE(list.ApplyEdit(0, renamed));
  EXPECT_FALSE(Exists(a.builtPath));
  EXPECT_EQ(list.At(0).bookName, "A");
  EXPECT_EQ(list.At(0).builtPath, "");

  // Each of the other four fields counts as well.
  for (int field = 0; field < 4; ++field) {
    CBookEntry stored = Built("f" + std::to_string(field));
    CBookList one;
    one.Append(stored);
    CBookEntry edited = stored;
    if (field == 0) edited.sourcePath += "x";
    if (field == 1) edited.codePage = 3;
    if (field == 2) edited.fontFamily = "Rom";
    if (field == 3) edited.fontName = "bold";
    EXPECT_TRUE(one.ApplyEdit(0, edited)) << field;
    EXPECT_FALSE(Exists(stored.builtPath)) << field;
    EXPECT_EQ(one.At(0), (CBookEntry{edited.sourcePath, edited.codePage, edited.bookName,
                                     edited.fontFamily, edited.fontName, ""}));
  }
}

// The settings of the text's conversion count as the five fields do: a change is kept, and the
// book is built again.
TEST_F(BookListFiles, ApplyEditRebuildsWhenOnlyAConversionSettingChanged) {
  const std::function<void(CBookEntry&)> changes[] = {
      [](CBookEntry& e) { e.reflow = true; },
      [](CBookEntry& e) { e.simplified = SimplifiedChinese::kNever; },
      [](CBookEntry& e) { e.inputEncoding = "KOI8-R"; },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    CBookList list;
    const CBookEntry stored = Built("r" + std::to_string(i));
    list.Append(stored);
    CBookEntry edited = stored;
    changes[i](edited);
    EXPECT_TRUE(list.ApplyEdit(0, edited)) << i;
    EXPECT_FALSE(Exists(stored.builtPath)) << i;
    edited.builtPath.clear();
    EXPECT_EQ(list.At(0), edited) << i;
  }
}

TEST_F(BookListFiles, DeleteBuiltFilesRemovesEveryFileOnce) {
  CBookList list;
  const CBookEntry a = Built("a"), b = Built("b");
  CBookEntry unbuilt = a;
  unbuilt.builtPath.clear();
  list.Append(a);
  list.Append(unbuilt);
  list.Append(b);
  list.DeleteBuiltFiles();
  EXPECT_FALSE(Exists(a.builtPath));
  EXPECT_FALSE(Exists(b.builtPath));
  EXPECT_EQ(list.Count(), 3);
  // A file that later takes the same temporary name is not the list's any more.
  dir_.Write("a.tvl", "someone else's");
  list.DeleteBuiltFiles();
  EXPECT_TRUE(Exists(a.builtPath));
}

TEST(CodePageLabel, UnknownValuesShowLatin1) {
  struct Case {
    CodePage codePage;
    int id;
    const char* text;
  } cases[] = {
      {0, 102, "西欧及英文（拉丁1）"}, {1, 103, "俄文（西里尔）"},
      {2, 104, "中文简体（GB2312）"},  {3, 105, "中欧（拉丁2）"},
      {7, 102, "西欧及英文（拉丁1）"}, {-1, 102, "西欧及英文（拉丁1）"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePageLabel(c.codePage), c.id);
    EXPECT_EQ(LoadResourceString(CodePageLabel(c.codePage)), c.text);
  }
  EXPECT_EQ(LoadResourceString(101), "关于 Tavolin ...");
  EXPECT_EQ(LoadResourceString(106), "就绪");
  EXPECT_EQ(LoadResourceString(107), "正在连接 ...");
  EXPECT_EQ(LoadResourceString(108), "请选择通信口");
  EXPECT_EQ(LoadResourceString(999), "");
}

}  // namespace
}  // namespace tavolin
