#include "app/book_settings_dlg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "model/font_catalog.h"
#include "model/string_table.h"
#include "tests/app/fake_settings_view.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::FakeSettingsView;
using C = SettingsControl;
using Mode = CBookSettingsDlg::Mode;

// Two families for Latin1 (the first with fonts whose names are prefixes of each other), one
// for GB2312, one without fonts, none at all for Latin2.
CFontCatalog SmallCatalog() {
  CFontCatalog catalog;
  catalog.MutableFamilies() = {
      {"QZInternal", {{"small", kLatin1}, {"smaller", kLatin1}, {"cyr", kCyrillic}}},
      {"Empty", {}},
      {"Rom", {{"rom0", kLatin1}, {"romgb", kGb2312}, {"romgb2", kGb2312}}},
  };
  return catalog;
}

class BookSettingsDlgTest : public ::testing::Test {
 protected:
  CBookEntry Stored() const {
    CBookEntry entry;
    entry.sourcePath = story;
    entry.codePage = kGb2312;
    entry.bookName = "My story";
    entry.fontFamily = "Rom";
    entry.fontName = "romgb2";
    entry.builtPath = "/tmp/TAVbuilt";
    return entry;
  }

  test::TempDir dir;
  std::string story = dir.Write("story.old.txt", "text");
  std::string other = dir.Write("other.txt", "text");
  CFontCatalog catalog = SmallCatalog();
};

TEST_F(BookSettingsDlgTest, NewBookModeHidesThePathAndNameAndStartsWithNothingChosen) {
  CBookEntry entry;
  entry.sourcePath = story;
  entry.codePage = -1;
  CBookSettingsDlg dlg(catalog, entry, Mode::kNewBook);
  FakeSettingsView view(dlg);

  for (C c : {C::kPathEdit, C::kNameEdit, C::kBrowse, C::kPathCaption, C::kNameCaption}) {
    EXPECT_FALSE(view.Shown(c)) << static_cast<int>(c);
  }
  EXPECT_TRUE(view.Shown(C::kEncodingList));
  EXPECT_EQ(view.Items(C::kEncodingList),
            (std::vector<std::string>{LoadResourceString(102), LoadResourceString(103),
                                      LoadResourceString(104), LoadResourceString(105)}));
  EXPECT_EQ(view.Selected(C::kEncodingList), "");
  EXPECT_TRUE(view.Items(C::kFamilyList).empty());
  EXPECT_FALSE(view.Enabled(C::kOk));

  view.ChooseEncoding(kLatin1);
  EXPECT_EQ(view.Items(C::kFamilyList), (std::vector<std::string>{"QZInternal", "Rom"}));
  EXPECT_EQ(view.Items(C::kFontList), (std::vector<std::string>{"small", "smaller"}));
  view.ChooseFamily(1);
  EXPECT_EQ(view.Items(C::kFontList), (std::vector<std::string>{"rom0"}));
  ASSERT_TRUE(view.ClickOk());

  const CBookEntry& result = dlg.Entry();
  EXPECT_EQ(result.sourcePath, story);
  EXPECT_EQ(result.codePage, kLatin1);
  EXPECT_EQ(result.bookName, "story.old");  // derived by CompleteEntry from the path
  EXPECT_EQ(result.fontFamily, "Rom");
  EXPECT_EQ(result.fontName, "rom0");
  EXPECT_EQ(result.builtPath, "");
}

TEST_F(BookSettingsDlgTest, EditConfirmedUntouchedReturnsTheStoredEntry) {
  CBookSettingsDlg dlg(catalog, Stored(), Mode::kEdit);
  FakeSettingsView view(dlg);
  EXPECT_TRUE(view.Shown(C::kPathEdit));
  EXPECT_EQ(view.texts[C::kNameEdit], "My story");  // the stored name, not the derived one
  EXPECT_EQ(view.Selected(C::kFontList), "romgb2");
  ASSERT_TRUE(view.ClickOk());
  EXPECT_EQ(dlg.Entry(), Stored());
}

TEST_F(BookSettingsDlgTest, StoredFamilyAndFontAreFoundIgnoringCaseAndOnlyWhole) {
  struct Case {
    CodePage codePage;
    const char* family;
    const char* font;
    const char* wantFamily;
    const char* wantFont;
  };
  const Case cases[] = {
      {kLatin1, "QZInternal", "small", "QZInternal", "small"},  // not its longer sibling
      {kLatin1, "QZInternal", "smaller", "QZInternal", "smaller"},
      {kGb2312, "rom", "ROMGB2", "Rom", "romgb2"},
      {kLatin1, "Gone", "rom0", "QZInternal", "small"},  // unknown family: the first stays
      {kLatin1, "Rom", "sma", "Rom", "rom0"},            // a prefix is no match
      {kCyrillic, "Rom", "rom0", "QZInternal", "cyr"},   // the family lacks this encoding
  };
  for (const Case& c : cases) {
    CBookEntry entry = Stored();
    entry.codePage = c.codePage;
    entry.fontFamily = c.family;
    entry.fontName = c.font;
    CBookSettingsDlg dlg(catalog, entry, Mode::kEdit);
    FakeSettingsView view(dlg);
    EXPECT_EQ(view.Selected(C::kFamilyList), c.wantFamily) << c.family << "/" << c.font;
    EXPECT_EQ(view.Selected(C::kFontList), c.wantFont) << c.family << "/" << c.font;
    ASSERT_TRUE(view.ClickOk());
    EXPECT_EQ(dlg.Entry().fontFamily, c.wantFamily);  // the catalogue's spelling is stored
  }
}

TEST_F(BookSettingsDlgTest, PathRuleRenamesFromAReadableFileAndGuardsOk) {
  CBookSettingsDlg dlg(catalog, Stored(), Mode::kEdit);
  FakeSettingsView view(dlg);
  view.TypeName("typed by hand");
  view.TypePath(other);
  EXPECT_EQ(view.texts[C::kNameEdit], "other");
  EXPECT_TRUE(view.Enabled(C::kOk));

  view.TypeName("kept");
  view.TypePath(dir.path().string() + "/missing.txt");
  EXPECT_EQ(view.texts[C::kNameEdit], "kept");
  EXPECT_FALSE(view.Enabled(C::kOk));
  view.TypePath("");
  EXPECT_FALSE(view.Enabled(C::kOk));
  EXPECT_FALSE(view.ClickOk());

  // A directory and a fifo are no text: OK stays off, and the fifo is not waited for.
  const std::string fifo = (dir.path() / "pipe.txt").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& notText : {dir.path().string(), fifo}) {
    SCOPED_TRACE(notText);
    view.TypePath(notText);
    EXPECT_EQ(view.texts[C::kNameEdit], "kept");
    EXPECT_FALSE(view.Enabled(C::kOk));
    EXPECT_FALSE(view.ClickOk());
  }

  view.TypePath(other);
  view.TypeName("");  // an empty name can be confirmed
  ASSERT_TRUE(view.ClickOk());
  EXPECT_EQ(dlg.Entry().sourcePath, other);
  EXPECT_EQ(dlg.Entry().bookName, "");
  EXPECT_EQ(dlg.Entry().builtPath, "/tmp/TAVbuilt");  // never changed by the dialog
}

TEST_F(BookSettingsDlgTest, PathRuleNamesAnEbookAfterItsTitle) {
  CBookSettingsDlg dlg(catalog, Stored(), Mode::kEdit);
  FakeSettingsView view(dlg);
  const std::string book =
      dir.Write("book.fb2",
                "<FictionBook><description><title-info><book-title>The  Title</book-title>"
                "</title-info></description><body><p>Words.</p></body></FictionBook>");
  const std::string untitled =
      dir.Write("untitled.html", "<html><body><p>Words.</p></body></html>");
  view.TypePath(book);
  EXPECT_EQ(view.texts[C::kNameEdit], "The Title");
  // An e-book's text comes from its reader: neither 原样 (its zip's or file's bytes) nor an
  // encoding is offered, only 自动; a text gets them back.
  EXPECT_EQ(view.Items(C::kInputEncodingList), std::vector<std::string>{"自动 (FB2)"});
  EXPECT_FALSE(view.Enabled(C::kInputEncodingList));
  view.TypePath(Stored().sourcePath);
  EXPECT_EQ(view.Items(C::kInputEncodingList)[1], "原样");
  EXPECT_TRUE(view.Enabled(C::kInputEncodingList));
  view.TypePath(untitled);
  EXPECT_EQ(view.texts[C::kNameEdit], "untitled");
  ASSERT_TRUE(view.ClickOk());
  EXPECT_EQ(dlg.Entry().bookName, "untitled");
}

TEST_F(BookSettingsDlgTest, NameIsLimitedAndADerivedNameCutTo18Bytes) {
  const std::string longName = dir.Write("abcdefghijklmnopqrstuvwxyz0123.txt", "x");
  CBookEntry entry = Stored();
  entry.bookName.clear();
  CBookSettingsDlg dlg(catalog, entry, Mode::kEdit);
  FakeSettingsView view(dlg);
  EXPECT_EQ(view.limits[C::kNameEdit], 18);
  view.TypePath(longName);
  EXPECT_EQ(view.texts[C::kNameEdit], "abcdefghijklmnopqr");
}

TEST_F(BookSettingsDlgTest, NameEditHoldsWhatFitsTheHandheldsEighteenBytes) {
  struct Case {
    const char* locale;
    const char* typed;
    const char* kept;
  } cases[] = {
      {"zh_CN.UTF-8", "一二三四五六七八九十", "一二三四五六七八九"},
      {"zh_CN.UTF-8", "a一二三四五六七八九", "a一二三四五六七八"},
      {"zh_CN.UTF-8", "第1章 山中", "第1章 山中"},
      {"ru_RU.UTF-8", "Преступление и наказание", "Преступление и нак"},
      {"C", "一二三四五六七八九十一二三四五六七八九十", "一二三四五六七八九十一二三四五六七八"},
  };
  for (const Case& c : cases) {
    const test::ScopedEnv env = test::NameLocale(c.locale);
    CBookSettingsDlg dlg(catalog, Stored(), Mode::kEdit);
    FakeSettingsView view(dlg);
    view.TypeName(c.typed);
    EXPECT_EQ(view.texts[C::kNameEdit], c.kept) << c.locale << " " << c.typed;
    ASSERT_TRUE(view.ClickOk());
    EXPECT_EQ(dlg.Entry().bookName, c.kept);  // stored as typed, in the locale's bytes
  }
  // A name derived from a new path is cut the same way.
  const test::ScopedEnv env = test::NameLocale("zh_CN.UTF-8");
  const std::string chinese = dir.Write("一二三四五六七八九十.txt", "x");
  CBookSettingsDlg dlg(catalog, Stored(), Mode::kEdit);
  FakeSettingsView view(dlg);
  view.TypePath(chinese);
  EXPECT_EQ(view.texts[C::kNameEdit], "一二三四五六七八九");
  // Raw names are left to the edit's limit of typed characters.
  const test::ScopedEnv raw("TAVOLIN_NAME_CHARSET", "raw");
  CBookSettingsDlg rawDlg(catalog, Stored(), Mode::kEdit);
  FakeSettingsView rawView(rawDlg);
  rawView.TypeName("一二三四五六七八九十");
  EXPECT_EQ(rawView.texts[C::kNameEdit], "一二三四五六七八九十");
}

TEST_F(BookSettingsDlgTest, ReflowCheckBoxAndTheHintOfAWrappedText) {
  std::string wrapped, chinese;
  for (int i = 0; i < 60; ++i) wrapped += std::string(66, 'x') + "\n";
  for (int i = 0; i < 60; ++i) {
    for (int k = 0; k < 33; ++k) chinese += "\xD6\xD0";
    chinese += "\n";
  }
  const std::string wrappedPath = dir.Write("wrapped.txt", wrapped);
  const std::string chinesePath = dir.Write("chinese.txt", chinese);

  // Edit mode: the hint follows the path and, for the width of a pair, the encoding.
  CBookEntry entry = Stored();
  entry.sourcePath = wrappedPath;
  entry.codePage = kLatin1;
  CBookSettingsDlg dlg(catalog, entry, Mode::kEdit);
  FakeSettingsView view(dlg);
  EXPECT_FALSE(view.checks[C::kReflowCheck]);
  EXPECT_EQ(view.texts[C::kReflowHint], "（似每行 66 字折行）");
  view.TypePath(story);  // one short line
  EXPECT_EQ(view.texts[C::kReflowHint], "");
  view.TypePath(chinesePath);
  EXPECT_EQ(view.texts[C::kReflowHint], "（似每行 66 字折行）");  // 66 bytes in Latin1
  view.ChooseEncoding(kGb2312);
  EXPECT_EQ(view.texts[C::kReflowHint], "（似每行 33 字折行）");
  view.ClickCheck(C::kReflowCheck);
  ASSERT_TRUE(view.ClickOk());
  EXPECT_TRUE(dlg.Entry().reflow);

  // The setting is shown as stored, and an untouched dialog gives it back.
  CBookSettingsDlg again(catalog, dlg.Entry(), Mode::kEdit);
  FakeSettingsView againView(again);
  EXPECT_TRUE(againView.checks[C::kReflowCheck]);
  ASSERT_TRUE(againView.ClickOk());
  EXPECT_EQ(again.Entry(), dlg.Entry());

  // New-book mode: the box and the hint are there for the file being added.
  CBookEntry fresh;
  fresh.sourcePath = wrappedPath;
  fresh.codePage = kLatin1;
  CBookSettingsDlg added(catalog, fresh, Mode::kNewBook);
  FakeSettingsView addedView(added);
  EXPECT_TRUE(addedView.Shown(C::kReflowCheck));
  EXPECT_EQ(addedView.texts[C::kReflowHint], "（似每行 66 字折行）");
  addedView.ClickCheck(C::kReflowCheck);
  ASSERT_TRUE(addedView.ClickOk());
  EXPECT_TRUE(added.Entry().reflow);
}

// 优化排版: off for a new book, shown as the book has it, and what the dialog gives back.
TEST_F(BookSettingsDlgTest, TypesetCheckBoxIsKeptPerBook) {
  CBookEntry entry = Stored();
  CBookSettingsDlg dlg(catalog, entry, Mode::kEdit);
  FakeSettingsView view(dlg);
  EXPECT_FALSE(view.checks[C::kTypesetCheck]);
  view.ClickCheck(C::kTypesetCheck);
  ASSERT_TRUE(view.ClickOk());
  EXPECT_TRUE(dlg.Entry().typeset);

  CBookSettingsDlg again(catalog, dlg.Entry(), Mode::kEdit);
  FakeSettingsView againView(again);
  EXPECT_TRUE(againView.checks[C::kTypesetCheck]);
  againView.ClickCheck(C::kTypesetCheck);
  ASSERT_TRUE(againView.ClickOk());
  EXPECT_FALSE(again.Entry().typeset);
}

TEST_F(BookSettingsDlgTest, SimplifiedCheckBoxIsForGb2312BooksAndKeptPerBook) {
  CBookEntry entry = Stored();
  entry.codePage = kLatin1;
  CBookSettingsDlg dlg(catalog, entry, Mode::kEdit);
  FakeSettingsView view(dlg);
  // Checked by default (auto), greyed out but for GB2312.
  EXPECT_TRUE(view.checks[C::kSimplifiedCheck]);
  EXPECT_FALSE(view.Enabled(C::kSimplifiedCheck));
  view.ChooseEncoding(kGb2312);
  EXPECT_TRUE(view.Enabled(C::kSimplifiedCheck));
  view.ClickCheck(C::kSimplifiedCheck);
  ASSERT_TRUE(view.ClickOk());
  EXPECT_EQ(dlg.Entry().simplified, SimplifiedChinese::kNever);

  // Opened again the box shows the book's setting; checked again it is auto.
  CBookSettingsDlg again(catalog, dlg.Entry(), Mode::kEdit);
  FakeSettingsView againView(again);
  EXPECT_FALSE(againView.checks[C::kSimplifiedCheck]);
  EXPECT_TRUE(againView.Enabled(C::kSimplifiedCheck));
  againView.ClickCheck(C::kSimplifiedCheck);
  ASSERT_TRUE(againView.ClickOk());
  EXPECT_EQ(again.Entry().simplified, SimplifiedChinese::kAuto);

  // A book that always converts keeps that while the box stays checked.
  CBookEntry always = dlg.Entry();
  always.simplified = SimplifiedChinese::kAlways;
  CBookSettingsDlg kept(catalog, always, Mode::kEdit);
  FakeSettingsView keptView(kept);
  ASSERT_TRUE(keptView.ClickOk());
  EXPECT_EQ(kept.Entry().simplified, SimplifiedChinese::kAlways);
}

TEST_F(BookSettingsDlgTest, ChangingEncodingResetsFamilyAndFont) {
  CBookSettingsDlg dlg(catalog, Stored(), Mode::kEdit);
  FakeSettingsView view(dlg);
  view.ChooseEncoding(kLatin1);
  EXPECT_EQ(view.Selected(C::kFamilyList), "QZInternal");
  EXPECT_EQ(view.Selected(C::kFontList), "small");
  view.ChooseEncoding(kGb2312);
  EXPECT_EQ(view.Items(C::kFamilyList), (std::vector<std::string>{"Rom"}));
  EXPECT_EQ(view.Selected(C::kFontList), "romgb");
}

TEST_F(BookSettingsDlgTest, EncodingWithoutFamilyDisablesListsAndOkUntilAnotherIsChosen) {
  CBookEntry entry;
  entry.sourcePath = story;
  entry.codePage = kLatin2;  // copied from the last book, say
  CBookSettingsDlg dlg(catalog, entry, Mode::kNewBook);
  FakeSettingsView view(dlg);
  EXPECT_FALSE(view.Enabled(C::kFamilyList));
  EXPECT_FALSE(view.Enabled(C::kFontList));
  EXPECT_FALSE(view.Enabled(C::kOk));

  view.ChooseEncoding(kCyrillic);
  EXPECT_TRUE(view.Enabled(C::kFamilyList));
  EXPECT_TRUE(view.Enabled(C::kOk));
  view.ChooseEncoding(kLatin2);
  EXPECT_FALSE(view.Enabled(C::kOk));
  EXPECT_EQ(view.Items(C::kFontList), (std::vector<std::string>{"cyr"}));  // kept, greyed
  EXPECT_FALSE(view.ClickOk());
}

// A Chinese text without the GB2312 glyph file: the dialog says the file is missing and where
// it was looked for, and offers to make it; once made, its font is offered and OK works.
TEST_F(BookSettingsDlgTest, MissingGb2312GlyphFileIsExplainedAndMade) {
  CFontCatalog latinOnly;
  latinOnly.MutableFamilies() = {{"QZInternal", {{"small", kLatin1}}}};
  const struct {
    const char* what;
    bool withMaker;
    bool sourceFound;
    const char* failure;  // of the maker; null: it succeeds
    bool listed = true;   // the made file is in a folder read now
  } cases[] = {
      {"made from Unifont", true, true, nullptr},
      {"made, but no font of it comes up", true, true, nullptr, false},
      {"the maker fails", true, true, "disk full"},
      {"Unifont is not installed", true, false, nullptr},
      {"no maker", false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CFontCatalog catalog = latinOnly;
    CBookEntry entry;
    entry.sourcePath = story;
    entry.codePage = kGb2312;
    CBookSettingsDlg dlg(catalog, entry, Mode::kNewBook);
    int makes = 0;
    if (c.withMaker) {
      GlyphFileMaker maker;
      maker.lookedIn = "/home/u/.local/share/tavolin/font/";
      maker.sourceFound = c.sourceFound;
      maker.make = [&](std::string* made, std::string* failure) {
        ++makes;
        if (c.failure) {
          *failure = c.failure;
          return false;
        }
        if (c.listed)
          catalog.MutableFamilies().push_back({"GB2312X16", {{"GB2312X16.fft", kGb2312}}});
        *made = "/home/u/.local/share/tavolin/font/GB2312X16.fft";
        return true;
      };
      dlg.SetGlyphFileMaker(maker);
    }
    FakeSettingsView view(dlg);
    const std::string hint = view.texts[C::kFontHint];
    EXPECT_NE(hint.find("GB2312X16.fft"), std::string::npos);
    EXPECT_FALSE(view.Enabled(C::kOk));
    EXPECT_EQ(view.Shown(C::kMakeFont), c.withMaker);
    EXPECT_EQ(view.Enabled(C::kMakeFont), c.sourceFound);
    if (c.withMaker) {
      EXPECT_NE(hint.find("/home/u/.local/share/tavolin/font/"), std::string::npos);
      EXPECT_NE(hint.find(c.sourceFound ? "生成字形文件" : "sudo apt install unifont"),
                std::string::npos);
    }
    view.ClickMakeFont();
    EXPECT_EQ(makes, c.sourceFound ? 1 : 0);
    if (c.sourceFound && !c.failure && !c.listed) {
      // The window reads the folder it made the file in at once: no restart is asked for.
      EXPECT_EQ(view.texts[C::kFontHint],
                "已生成 /home/u/.local/share/tavolin/font/GB2312X16.fft。");
      EXPECT_FALSE(view.Shown(C::kMakeFont));
      EXPECT_FALSE(view.Enabled(C::kOk));
    } else if (c.sourceFound && !c.failure) {
      EXPECT_EQ(view.Selected(C::kFamilyList), "GB2312X16");
      EXPECT_EQ(view.texts[C::kFontHint],
                "已生成 /home/u/.local/share/tavolin/font/GB2312X16.fft。");
      EXPECT_FALSE(view.Shown(C::kMakeFont));
      EXPECT_TRUE(view.ClickOk());
      EXPECT_EQ(dlg.Entry().fontName, "GB2312X16.fft");
    } else if (c.failure) {
      EXPECT_NE(view.texts[C::kFontHint].find("无法生成字形文件：disk full"), std::string::npos);
      EXPECT_FALSE(view.Enabled(C::kOk));
    }
    // Another encoding with fonts takes the hint away.
    view.ChooseEncoding(kLatin1);
    EXPECT_EQ(view.texts[C::kFontHint], "");
    EXPECT_FALSE(view.Shown(C::kMakeFont));
  }
}

TEST_F(BookSettingsDlgTest, SaysHowManyFilesItIsForAndTheNameLimit) {
  CBookEntry entry;
  entry.sourcePath = story;
  entry.codePage = kLatin1;
  CBookSettingsDlg several(catalog, entry, Mode::kNewBook);
  several.SetFiles({"/t/a.txt", "/t/b.txt", "c.txt"});
  FakeSettingsView many(several);
  EXPECT_EQ(
      many.texts[C::kFileCount],
      "用于 a.txt、b.txt、c.txt 这 3 个文件：改动的设置用于全部文件，没改动的按各自的文本猜测。");
  CBookSettingsDlg more(catalog, entry, Mode::kNewBook);
  more.SetFiles({"/t/a.txt", "/t/b.txt", "/t/c.txt", "/t/d.txt", "/t/e.txt"});
  FakeSettingsView five(more);
  EXPECT_EQ(five.texts[C::kFileCount].rfind("用于 a.txt、b.txt、c.txt 等 5 个文件：", 0), 0u);
  CBookSettingsDlg one(catalog, entry, Mode::kNewBook);
  FakeSettingsView single(one);
  EXPECT_EQ(single.texts[C::kFileCount], "");
  EXPECT_FALSE(single.Shown(C::kNameLimitHint));
  CBookSettingsDlg edit(catalog, Stored(), Mode::kEdit);
  FakeSettingsView edited(edit);
  EXPECT_EQ(edited.texts[C::kNameLimitHint], "最多 18 字节");
}

TEST_F(BookSettingsDlgTest, BrowseFillsThePathRunsThePathRuleAndSelectsIt) {
  CBookSettingsDlg dlg(catalog, Stored(), Mode::kEdit);
  FakeSettingsView view(dlg);
  view.ClickBrowse("");  // cancelled
  EXPECT_EQ(view.texts[C::kPathEdit], story);
  EXPECT_FALSE(view.allSelected[C::kPathEdit]);
  view.ClickBrowse(other);
  EXPECT_EQ(view.texts[C::kPathEdit], other);
  EXPECT_EQ(view.texts[C::kNameEdit], "other");
  EXPECT_TRUE(view.allSelected[C::kPathEdit]);
}

TEST_F(BookSettingsDlgTest, EntryWithoutPathGetsEditModeAndCancelEnds) {
  CBookEntry entry;
  entry.codePage = kLatin1;
  CBookSettingsDlg dlg(catalog, entry, Mode::kNewBook);
  EXPECT_EQ(dlg.GetMode(), Mode::kEdit);
  FakeSettingsView view(dlg);
  EXPECT_TRUE(view.Shown(C::kPathEdit));
  EXPECT_FALSE(view.Enabled(C::kOk));  // encoding, family and font chosen, but no file
  view.ClickCancel();
  EXPECT_TRUE(view.ended);
  EXPECT_FALSE(view.result);
}

}  // namespace
}  // namespace tavolin

namespace tavolin {
namespace {

// The 文本编码 list: 自动 says what auto reads the file as, then 原样 and the named encodings;
// the entry's input encoding is selected, and OK stores the selection.
TEST_F(BookSettingsDlgTest, TextEncodingListShowsWhatAutoReadsAndStoresTheChoice) {
  const std::string utf8 = dir.Write("utf8.txt", "\xD0\x9C\xD0\xB8\xD1\x80");
  const std::string utf16 = dir.Write("utf16.txt", std::string("\xFF\xFE"
                                                               "a\0",
                                                               4));
  const std::string cp1251 = dir.Write("cp1251.txt", "\xCC\xE8\xF0");
  std::vector<std::string> listed = {"原样"};
  for (const ListedInputEncoding& name : kListedInputEncodings) listed.push_back(name.shown);

  const struct {
    std::string path;
    std::string inputEncoding;  // the entry's
    std::string autoItem;
    std::string selected;
    int choose;          // the item the user picks then, -1 for none
    std::string stored;  // the entry's input encoding after OK
  } cases[] = {
      {utf8, "auto", "自动 (UTF-8)", "自动 (UTF-8)", -1, "auto"},
      {utf16, "auto", "自动 (UTF-16LE)", "自动 (UTF-16LE)", 1, "raw"},
      // The item KOI8-R reads the file as KOI8-RU, as auto's guess does, and shows that guess.
      {cp1251, "auto", "自动 (原样)", "自动 (原样)", 7, "KOI8-RU"},
      {cp1251, "KOI8-RU", "自动 (原样)", "KOI8-R", -1, "KOI8-RU"},
      {cp1251, "gbk", "自动 (原样)", "GBK", -1, "GBK"},
      {cp1251, "raw", "自动 (原样)", "原样", 0, "auto"},
      // A name the list does not hold (as a guess may give) is offered as an item of its own.
      {cp1251, "IBM866", "自动 (原样)", "IBM866", -1, "IBM866"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.inputEncoding);
    CBookEntry entry = Stored();
    entry.sourcePath = c.path;
    entry.inputEncoding = c.inputEncoding;
    CBookSettingsDlg dlg(catalog, entry, Mode::kEdit);
    FakeSettingsView view(dlg);
    std::vector<std::string> items = view.Items(C::kInputEncodingList);
    ASSERT_GE(items.size(), listed.size() + 1);
    EXPECT_EQ(items[0], c.autoItem);
    EXPECT_EQ(std::vector<std::string>(items.begin() + 1, items.begin() + 1 + listed.size()),
              listed);
    EXPECT_EQ(view.Selected(C::kInputEncodingList), c.selected);
    if (c.choose >= 0) view.lists[C::kInputEncodingList].selection = c.choose;
    ASSERT_TRUE(view.ClickOk());
    EXPECT_EQ(dlg.Entry().inputEncoding, c.stored);
  }

  // A new path says what the new file is read as, and the choice stays.
  CBookEntry entry = Stored();
  entry.sourcePath = cp1251;
  entry.inputEncoding = "GBK";
  CBookSettingsDlg dlg(catalog, entry, Mode::kEdit);
  FakeSettingsView view(dlg);
  view.TypePath(utf8);
  EXPECT_EQ(view.Items(C::kInputEncodingList)[0], "自动 (UTF-8)");
  EXPECT_EQ(view.Selected(C::kInputEncodingList), "GBK");

  // New-book mode reads the entry's file.
  CBookEntry fresh;
  fresh.sourcePath = utf8;
  fresh.codePage = -1;
  CBookSettingsDlg add(catalog, fresh, Mode::kNewBook);
  FakeSettingsView addView(add);
  EXPECT_EQ(addView.Selected(C::kInputEncodingList), "自动 (UTF-8)");
}

}  // namespace
}  // namespace tavolin
