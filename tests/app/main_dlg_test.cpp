#include "app/main_dlg.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include <map>
#include <set>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "book/book_builder.h"
#include "book/book_file.h"
#include "book/source_examination.h"
#include "model/font_catalog.h"
#include "model/progress_reporter.h"
#include "model/string_table.h"
#include "tests/app/fake_main_view.h"
#include "tests/book/decoded_pages.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_fixtures.h"

namespace tavolin {
namespace {

using test::FakeMainView;
using test::FakeSettingsView;
using M = MainControl;
namespace fs = std::filesystem;

// Both numbers are positions in the port list, as ChoosePort() takes them, and they go with the
// TAVOLIN_COM3 and TAVOLIN_COM4 variables set below. Position 0 is the USB entry, so COMn sits at
// n.
constexpr int kCom3 = 3;  // a pseudo-terminal nobody answers on
constexpr int kCom4 = 4;  // a device that does not exist

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Holds one view and one dialog for each test, while the font catalogue and the pseudo-terminal
// are shared by the suite.
class MainDlgTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Built files go to a directory of this suite, so that the test can see them all. Set
    // before any thread runs.
    static std::string tmp = [] {
      std::string templ = fs::temp_directory_path().string() + "/tavolin-main-dlg-XXXXXX";
      // mkdtemp() replaces the trailing X characters in place, so it needs the string's own
      // writable buffer.
      if (!mkdtemp(templ.data())) std::abort();
      return templ;
    }();
    setenv("TMPDIR", tmp.c_str(), 1);
    // O_NOCTTY keeps the terminal from becoming the test's controlling one. The other end cannot
    // be opened before grantpt() and unlockpt() have succeeded, and the master stays open until
    // the suite ends.
    ptyMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (ptyMaster < 0 || grantpt(ptyMaster) != 0 || unlockpt(ptyMaster) != 0) std::abort();
    setenv("TAVOLIN_COM3", ptsname(ptyMaster), 1);
    // The path lies in the directory just created, where nothing makes a file of that name, so
    // opening this port has to fail.
    setenv("TAVOLIN_COM4", (tmp + "/no-such-tty").c_str(), 1);
    catalog = new CFontCatalog;
    catalog->Build();
  }
  static void TearDownTestSuite() {
    close(ptyMaster);
    delete catalog;
  }

  void TearDown() override {
    // The port matching test uses dialogs of its own and leaves this one null. Where a test has
    // already closed the dialog, OnClose() is simply called again and returns false.
    if (dlg) {
      dlg->OnClose();
      view.Seal();  // from here on no worker may touch the window
      dlg.reset();
    }
    EXPECT_EQ(view.Violations(), 0);
    // Checked after the dialog is gone, so each test also proves that closing deletes the built
    // files, including those of a build or download cut short.
    EXPECT_TRUE(BuiltFiles().empty());
  }

  // The request is handed over at construction, so a test that needs startup files must fill it
  // before this call. The same goes for translations, because OnInitDialog() already shows texts.
  void Open(LinkSessionOptions options = {}) {
    dlg = std::make_unique<CMainDlg>(view, *catalog, request, options);
    dlg->OnInitDialog();
  }
  static std::vector<std::string> BuiltFiles() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(getenv("TMPDIR"))) {
      // The prefix separates built books from anything else in the directory. Subdirectories are
      // not searched.
      if (e.path().filename().string().rfind("TAV", 0) == 0) out.push_back(e.path());
    }
    return out;
  }
  std::string Text(const std::string& name, size_t repeat = 20) {
    std::string text;
    // The sentence has 45 bytes, so the default gives 900 bytes and a repeat of 40000 gives 1.8
    // MB. Tests choose the size by how long the build should last.
    for (size_t i = 0; i < repeat; ++i) text += "The quick brown fox jumps over the lazy dog. ";
    return sources.Write(name, text);
  }
  // Adds the files with one settings dialog that takes `codePage`, and waits for the build.
  void AddBuilt(const std::vector<std::string>& paths, CodePage codePage = kLatin1) {
    view.fileDialogAnswer = paths;
    // The script stays set after this helper returns, so later dialogs in the test use it too
    // unless the test replaces it. The code page doubles as the position in the encoding list.
    view.settingsScript = [codePage](FakeSettingsView& s) {
      s.ChooseEncoding(codePage);
      return s.ClickOk();
    };
    dlg->OnAdd();
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(view.WaitIdle(*dlg));
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    // Reads the logic's own list; tests compare view.rows separately where the displayed rows
    // matter.
    for (int i = 0; i < dlg->Books().Count(); ++i) out.push_back(dlg->Books().At(i).bookName);
    return out;
  }
  void WaitForStatus(const std::string& text) {
    // Searches the whole history, so a text that has since been replaced still counts, and one
    // shown earlier ends the wait at once. There is no time limit, so wait only for a text that is
    // sure to come.
    view.RunEventLoopUntil([&] { return Contains(view.statusHistory, text); });
  }

  static inline CFontCatalog* catalog = nullptr;
  static inline int ptyMaster = -1;
  test::TempDir sources;
  FakeMainView view;
  StartupRequest request;
  std::unique_ptr<CMainDlg> dlg;  // destroyed before the view, which joins the threads
};

TEST_F(MainDlgTest, InitialisationSetsUpTheWindowIdle) {
  Open();
  EXPECT_EQ(view.systemMenu,
            (std::vector<std::pair<unsigned, std::string>>{{16, "关于 Tavolin ..."}}));
  EXPECT_TRUE(view.iconSet);
  using Width = MainView::ColumnWidth;
  EXPECT_EQ(view.columns,
            (std::vector<std::pair<std::string, Width>>{{"书名", Width::kShare},
                                                        {"文本文件", Width::kShare},
                                                        {"书的编码", Width::kShare},
                                                        {"结果", Width::kShare},
                                                        {"字体类别", Width::kFitCells},
                                                        {"字体名称", Width::kFitCells}}));
  EXPECT_EQ(view.texts[M::kStatus], "就绪");
  EXPECT_EQ(view.selectedPort, -1);
  EXPECT_FALSE(view.enabled[M::kDownload]);
  EXPECT_TRUE(view.enabled[M::kAdd]);
  EXPECT_TRUE(view.enabled[M::kBookList]);
  EXPECT_FALSE(view.enabled[M::kDelete]);
  EXPECT_EQ(view.threadsStarted, 0);

  EXPECT_FALSE(dlg->OnSysCommand(0xF060));
  EXPECT_TRUE(dlg->OnSysCommand(16 | 0x3));  // low bits are masked off
  EXPECT_EQ(view.aboutRuns, 1);
}

TEST_F(MainDlgTest, StartupPortIsMatchedByPrefixIgnoringCaseFromCom1) {
  // The given name must be a prefix of the port's name, not the other way round. "COM" fits COM1
  // and those after it, and the first match, 1, wins; "COM10" fits only position 10; "COM11" and
  // "USB1" are prefixes of no port. An empty name would fit everything, yet selects nothing.
  const std::pair<const char*, int> cases[] = {
      {"com1", 1}, {"COM", 1},   {"usb", 0}, {"U", 0},      {"COM10", 10},
      {"c", 1},    {"LPT1", -1}, {"", -1},   {"COM11", -1}, {"USB1", -1},
  };
  for (const auto& [name, want] : cases) {
    // The port is read from the request at startup, so each case needs a fresh dialog. The view is
    // declared first so that it outlives the dialog that refers to it.
    FakeMainView v;
    StartupRequest r;
    r.portName = name;
    CMainDlg d(v, *catalog, r);
    d.OnInitDialog();
    EXPECT_EQ(v.selectedPort, want) << name;
    EXPECT_FALSE(v.enabled[M::kDownload]) << name;  // no books yet
    d.OnClose();
  }
}

// A device path, typed or from the command line, becomes an item of its own and is kept for
// the next start; a name that is no port puts back the port chosen before.
TEST_F(MainDlgTest, TypedAndStartupDevicePathsAreChosenAndRemembered) {
  Open();
  const int before = view.PortCount();
  dlg->OnPortTyped("/dev/ttyUSB7");
  ASSERT_EQ(view.PortCount(), before + 1);
  EXPECT_EQ(view.selectedPort, before);
  EXPECT_EQ(view.settings["port"], "/dev/ttyUSB7");
  dlg->OnPortTyped("/dev/ttyUSB7");  // not added twice
  EXPECT_EQ(view.PortCount(), before + 1);
  dlg->OnPortTyped("com2");
  EXPECT_EQ(view.selectedPort, 2);
  EXPECT_EQ(view.settings["port"], "COM2");
  dlg->OnPortTyped("LPT1");
  EXPECT_EQ(view.selectedPort, 2);
  EXPECT_EQ(view.texts[M::kStatus], "无法打开 LPT1：未知的通信口名称");
  // A plain file is never a port, not even for a moment; a relative path is kept absolute.
  const std::string readme = Text("README");
  dlg->OnPortTyped(readme);
  EXPECT_EQ(view.PortCount(), before + 1);
  EXPECT_EQ(view.selectedPort, 2);
  EXPECT_EQ(view.settings["port"], "COM2");
  EXPECT_EQ(view.texts[M::kStatus], "无法打开 " + readme + "：不是设备，而是普通文件或文件夹");
  dlg->OnPortTyped("sim/hh");  // missing: a device may still come
  ASSERT_EQ(view.PortCount(), before + 2);
  EXPECT_EQ(view.settings["port"], (fs::current_path() / "sim/hh").string());

  // The next start selects the port used last, unless the command line names one.
  // A port kept as a plain file (an older version took "Open with" files for ports) is dropped.
  const std::pair<std::string, std::string> starts[] = {
      {"", "/dev/ttyUSB7"}, {"usb", "USB"}, {"/dev/ttyACM9", "/dev/ttyACM9"}, {readme, ""}};
  for (const auto& [portName, chosen] : starts) {
    FakeMainView next;
    next.settings["port"] = portName == readme ? readme : "/dev/ttyUSB7";
    StartupRequest r;
    if (portName != readme) r.portName = portName;
    CMainDlg d(next, *catalog, r);
    d.OnInitDialog();
    EXPECT_EQ(next.selectedPort >= 0 ? next.PortText(next.selectedPort) : "", chosen) << portName;
    d.OnClose();
  }
}

// The question about the books on the handheld: 跳过 first (the default), Escape is 取消; a
// window that is closing sends nothing.
TEST_F(MainDlgTest, BooksOnTheHandheldAreSkippedCopiedOrNotSentAsTheUserSays) {
  Open();
  const std::vector<ExistingBook> books = {{0, "a", "a.tvl"}};
  const std::pair<int, ExistingBooksChoice> answers[] = {
      {0, ExistingBooksChoice::kSkip},
      {1, ExistingBooksChoice::kCopy},
      {2, ExistingBooksChoice::kCancel},
      {-1, ExistingBooksChoice::kCancel},  // Escape
  };
  for (const auto& [answer, choice] : answers) {
    view.choiceAnswer = answer;
    EXPECT_EQ(dlg->AskExistingBooks(books), choice) << answer;
  }
  ASSERT_EQ(view.choicesAsked.size(), 4u);
  EXPECT_EQ(view.choicesAsked[0], (std::vector<std::string>{"跳过", "另存为新名字", "取消"}));
  dlg->OnClose();
  EXPECT_EQ(dlg->AskExistingBooks(books), ExistingBooksChoice::kCancel);
  EXPECT_EQ(view.choicesAsked.size(), 4u);
}

// A heading sorts the books themselves, numbers by their value and letters in either case
// alike, the other way round on a second click; rows, their tooltips and outcomes move along.
TEST_F(MainDlgTest, SortingByAColumnReordersTheBooks) {
  Open();
  AddBuilt({Text("Book 10.txt"), Text("book 9.txt"), Text("Atlas.txt")});
  const std::string first = view.toolTips[0];
  dlg->OnSortColumn(0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Atlas", "book 9", "Book 10"}));
  EXPECT_EQ(view.sortShown, (std::pair<int, bool>{0, true}));
  EXPECT_EQ(view.rows[2][0], "Book 10");
  EXPECT_EQ(view.toolTips[2], first);
  dlg->OnSortColumn(0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Book 10", "book 9", "Atlas"}));
  EXPECT_EQ(view.sortShown, (std::pair<int, bool>{0, false}));
  dlg->OnSortColumn(1);  // another column starts ascending
  EXPECT_EQ(Names(), (std::vector<std::string>{"Atlas", "book 9", "Book 10"}));
  // Alike in the column (the code page): the order stays.
  dlg->OnSortColumn(2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Atlas", "book 9", "Book 10"}));
}

// 停止 ends a connection that keeps failing at once, without a box; the port box is held while
// the download runs.
TEST_F(MainDlgTest, StopEndsTheConnectionAttemptAtOnce) {
  Open();  // the default connect timeout is far longer than the test waits
  AddBuilt({Text("a.txt")});
  view.ChoosePort(*dlg, kCom4);
  EXPECT_TRUE(view.enabled[M::kPortList]);
  EXPECT_FALSE(view.enabled[M::kStop]);
  dlg->OnDownload();
  view.RunEventLoopUntil([&] {
    return std::any_of(view.statusHistory.begin(), view.statusHistory.end(),
                       [](const std::string& s) { return s.find("再试") != std::string::npos; });
  });
  EXPECT_FALSE(view.enabled[M::kPortList]);
  EXPECT_TRUE(view.enabled[M::kStop]);
  const auto start = std::chrono::steady_clock::now();
  dlg->OnStop();
  EXPECT_FALSE(view.enabled[M::kStop]);
  ASSERT_TRUE(view.WaitIdle(*dlg));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(view.texts[M::kStatus], "下载已停止。已送到掌上电脑的书：0 / 1");
  EXPECT_TRUE(view.enabled[M::kPortList]);
  EXPECT_TRUE(view.enabled[M::kDownload]);  // the next download is not stopped
}

TEST_F(MainDlgTest, AddingThreeFilesAsksOnceAndNamesEachBookAfterItsFile) {
  Open();
  view.fileDialogAnswer = {Text("alpha.txt"), Text("beta.txt"), Text("gamma.text")};
  view.settingsScript = [](FakeSettingsView& s) {
    s.ChooseEncoding(kLatin1);
    return s.ClickOk();
  };
  dlg->OnAdd();
  EXPECT_TRUE(view.lastMultiSelect);
  EXPECT_EQ(view.settingsRuns, 1);
  // An ASCII text in an empty list offers the guess, Latin1.
  EXPECT_EQ(view.settingsSeen[0].encoding, LoadResourceString(102));
  ASSERT_EQ(view.rows.size(), 3u);
  EXPECT_FALSE(view.enabled[M::kAdd]);  // the conversion runs
  // The file column shows the file's name; its tooltip the full path.
  EXPECT_EQ(view.rows[2],
            (std::vector<std::string>{"gamma", "gamma.text", LoadResourceString(102), "",
                                      dlg->Books().At(0).fontFamily, dlg->Books().At(0).fontName}));
  EXPECT_EQ(view.toolTips[2], view.fileDialogAnswer[2]);
  ASSERT_TRUE(view.WaitIdle(*dlg));

  EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  for (int i = 0; i < 3; ++i) {
    const CBookEntry& book = dlg->Books().At(i);
    EXPECT_EQ(book.codePage, kLatin1);
    EXPECT_EQ(book.fontFamily, dlg->Books().At(0).fontFamily);
    EXPECT_TRUE(fs::exists(book.builtPath)) << book.builtPath;
  }
  EXPECT_EQ(BuiltFiles().size(), 3u);
  EXPECT_EQ(view.texts[M::kStatus], "就绪");
  EXPECT_TRUE(Contains(view.statusHistory, "alpha：正在生成页面 ..."));
  EXPECT_TRUE(view.enabled[M::kAdd]);
  EXPECT_FALSE(view.enabled[M::kDownload]);  // no port

  view.ChoosePort(*dlg, 2);
  EXPECT_TRUE(view.enabled[M::kDownload]);
}

TEST_F(MainDlgTest, AddOpensTheDialogWithTheLastBooksEncodingAndFonts) {
  // Without a font for the code page the Cyrillic choice could not be completed, so the test is
  // skipped on such a machine.
  if (!catalog->DefaultFontFor(kCyrillic)) GTEST_SKIP() << "no Cyrillic font installed";
  Open();
  AddBuilt({Text("first.txt")}, kCyrillic);
  view.settingsScript = nullptr;  // accepts what is offered
  view.fileDialogAnswer = {Text("second.txt")};
  dlg->OnAdd();
  ASSERT_TRUE(view.WaitIdle(*dlg));
  ASSERT_EQ(view.settingsSeen.size(), 2u);
  // The second text is plain ASCII, for which an empty list would offer Latin1. Getting Cyrillic
  // shows that the last book's settings take precedence for such a text.
  EXPECT_EQ(view.settingsSeen[1].encoding, LoadResourceString(103));
  EXPECT_EQ(view.settingsSeen[1].family, dlg->Books().At(0).fontFamily);
  EXPECT_EQ(view.settingsSeen[1].font, dlg->Books().At(0).fontName);
  EXPECT_EQ(dlg->Books().At(1).codePage, kCyrillic);
}

TEST_F(MainDlgTest, CancellingEitherDialogAddsNothingAndStartsNothing) {
  Open();
  // An empty answer stands for a cancelled file dialog, after which the settings dialog must not
  // open.
  view.fileDialogAnswer = {};
  dlg->OnAdd();
  EXPECT_EQ(view.settingsRuns, 0);

  view.fileDialogAnswer = {Text("a.txt"), Text("b.txt")};
  view.settingsScript = [](FakeSettingsView& s) {
    // A choice is made before cancelling, to show that it leaves no trace.
    s.ChooseEncoding(kLatin1);
    s.ClickCancel();
    return false;
  };
  dlg->OnAdd();
  dlg->OnDropFiles(view.fileDialogAnswer);
  // One run for the add and one for the drop.
  EXPECT_EQ(view.settingsRuns, 2);
  EXPECT_TRUE(view.rows.empty());
  EXPECT_EQ(view.threadsStarted, 0);
}

// 原样 chosen for several files goes to the plain texts only: an e-book among them stays auto,
// so its book is made of its text, not of its zip's bytes.
TEST_F(MainDlgTest, RawChosenForSeveralFilesLeavesTheEbooksAlone) {
  Open();
  const std::string fb2 = (sources.path() / "story.fb2.zip").string();
  ASSERT_TRUE(test::WriteZip(
      fb2, {{"story.fb2", "<FictionBook><body><p>Words of the story.</p></body></FictionBook>"}}));
  view.settingsScript = [](FakeSettingsView& s) {
    s.ChooseEncoding(kLatin1);
    s.lists[SettingsControl::kInputEncodingList].selection = 1;  // 原样
    return s.ClickOk();
  };
  dlg->OnDropFiles({Text("plain.txt"), fb2});
  ASSERT_TRUE(view.WaitIdle(*dlg));
  ASSERT_EQ(dlg->Books().Count(), 2);
  EXPECT_EQ(dlg->Books().At(0).inputEncoding, kInputEncodingRaw);
  EXPECT_EQ(dlg->Books().At(1).inputEncoding, kInputEncodingAuto);
  // The book holds the story's words, far fewer bytes than the zip they came in.
  const std::optional<CBookFile> book = CBookFile::Open(dlg->Books().At(1).builtPath);
  ASSERT_TRUE(book);
  EXPECT_LE(book->Info().textLength, std::string("Words of the story.\r\n").size() + 2);
  EXPECT_GT(fs::file_size(fb2), 100u);
}

// What the window keeps from one run to the next: the list with each book's settings, the add
// dialog's folder and a port given on the command line; a book whose file is gone is named.
// A run with books on its command line neither shows nor writes over the kept list.
TEST_F(MainDlgTest, TheListTheFolderAndThePortAreKeptForTheNextRun) {
  request.portName = "com2";
  Open();
  EXPECT_EQ(view.settings["port"], "COM2");
  const std::string gone = Text("gone.txt");
  AddBuilt({Text("a.txt"), gone, Text("c.txt")}, kLatin2);
  view.settingsScript = [](FakeSettingsView& s) {
    s.TypeName("Renamed");
    return s.ClickOk();
  };
  dlg->OnListDoubleClick(2);
  dlg->OnClose();
  std::map<std::string, std::string> kept = view.settings;
  EXPECT_EQ(kept["folder"], sources.path().string());
  fs::remove(gone);

  FakeMainView next;
  next.settings = kept;
  StartupRequest none;
  CMainDlg again(next, *catalog, none);
  again.OnInitDialog();
  again.OnFirstShow();
  ASSERT_EQ(again.Books().Count(), 2);
  EXPECT_EQ(again.Books().At(0).bookName, "a");
  EXPECT_EQ(again.Books().At(1).bookName, "Renamed");
  EXPECT_EQ(again.Books().At(1).codePage, kLatin2);
  EXPECT_EQ(again.Books().At(1).builtPath, "");  // built again when it is needed
  EXPECT_EQ(next.rows.size(), 2u);
  EXPECT_EQ(next.messages, (std::vector<std::string>{"上次清单里的这些书找不到了，没有列出：\n" +
                                                     gone + "：没有这个文件"}));
  next.fileDialogAnswer = {};
  again.OnAdd();
  EXPECT_EQ(next.fileDialogFolders.back(), sources.path().string());
  EXPECT_EQ(next.PortText(next.selectedPort), "COM2");
  again.OnClose();

  FakeMainView scripted;
  scripted.settings = kept;
  StartupRequest withBooks;
  withBooks.portName = "LPT1";
  CBookEntry book;
  book.sourcePath = Text("script.txt");
  book.codePage = kLatin1;
  book.source = ExamineSource(book.sourcePath, kInputEncodingAuto);
  ASSERT_TRUE(book.CompleteEntry(*catalog));
  withBooks.books = {book};
  {
    CMainDlg run(scripted, *catalog, withBooks);
    run.OnInitDialog();
    EXPECT_EQ(run.Books().Count(), 1);
    ASSERT_TRUE(scripted.WaitIdle(run));
    run.OnClose();
  }
  EXPECT_EQ(scripted.settings["books"], kept["books"]);
}

// A drop takes texts by their content, whatever their names; a file that is no text (a
// picture, bytes that are mostly NUL), a folder and a missing file are named in one message with
// their reasons.
TEST_F(MainDlgTest, DropTakesTextsByTheirContentAndNamesTheOthers) {
  Open();
  view.settingsScript = [](FakeSettingsView& s) {
    s.ChooseEncoding(kLatin1);
    return s.ClickOk();
  };
  const std::string wide = sources.Write("wide", std::string("\xff\xfeW\0i\0d\0e\0\n\0", 12));
  const std::string binary =
      sources.Write("picture.txt", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  const std::string zeros = sources.Write("zeros.txt", "text" + std::string(96, '\0'));
  const std::string folder = (sources.path() / "shelf.txt").string();
  fs::create_directory(folder);
  const std::string gone = sources.path().string() + "/gone.txt";
  dlg->OnDropFiles({Text("SHOUT.TXT"), Text("README"), wide, binary, zeros, folder, gone});
  ASSERT_TRUE(view.WaitIdle(*dlg));
  EXPECT_EQ(Names(), (std::vector<std::string>{"SHOUT", "README", "wide"}));
  EXPECT_EQ(view.settingsRuns, 1);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0],
            "这些文件无法加入清单：\n" + binary + "：不是文本文件或电子书（looks like PNG）\n" +
                zeros +
                "：不是文本文件或电子书（looks binary: 96% of its 100 bytes are NUL bytes）\n" +
                folder + "：是文件夹\n" + gone + "：没有这个文件");
}

TEST_F(MainDlgTest, DroppedEbooksAreNamedAfterTheirTitles) {
  Open();
  view.settingsScript = [](FakeSettingsView& s) {
    s.ChooseEncoding(kLatin1);
    return s.ClickOk();
  };
  const std::string epub = (sources.path() / "novel.EPUB").string();
  ASSERT_TRUE(
      test::WriteZip(epub, test::EpubEntries(test::Opf("<dc:title>Le Titre</dc:title>",
                                                       "<item id=\"a\" href=\"a.xhtml\" "
                                                       "media-type=\"application/xhtml+xml\"/>",
                                                       "<itemref idref=\"a\"/>"),
                                             {{"OEBPS/a.xhtml", test::Xhtml("<p>Words.</p>")}})));
  const std::string page = sources.Write(
      "page.html", "<html><head><title>A Page</title></head><body><p>Words.</p></body></html>");
  const std::string fb2 =
      sources.Write("story.fb2", "<FictionBook><body><p>Words.</p></body></FictionBook>");
  dlg->OnDropFiles({epub, page, fb2});
  ASSERT_TRUE(view.WaitIdle(*dlg));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Le Titre", "A Page", "story"}));
  for (int i = 0; i < dlg->Books().Count(); ++i)
    EXPECT_EQ(dlg->Books().At(i).buildFailure, "") << dlg->Books().At(i).sourcePath;
}

TEST_F(MainDlgTest, FilesToAddOfTheRequestAreAddedOnceTheWindowShows) {
  request.filesToAdd = {Text("one.txt"), Text("SHOUT.TXT"), Text("two.txt")};
  Open();
  EXPECT_EQ(view.settingsRuns, 0);
  EXPECT_TRUE(view.rows.empty());
  view.settingsScript = [](FakeSettingsView& s) {
    s.ChooseEncoding(kLatin1);
    return s.ClickOk();
  };
  dlg->OnFirstShow();
  EXPECT_EQ(view.settingsRuns, 1);
  ASSERT_TRUE(view.WaitIdle(*dlg));
  EXPECT_EQ(Names(), (std::vector<std::string>{"one", "SHOUT", "two"}));
  EXPECT_EQ(view.threadsStarted, 1);  // built, not downloaded
  // Shown again (restored from a minimised state, say): nothing is added twice.
  dlg->OnFirstShow();
  EXPECT_EQ(view.settingsRuns, 1);
  EXPECT_EQ(dlg->Books().Count(), 3);
}

TEST_F(MainDlgTest, DropsDuringADownloadAreIgnored) {
  Open();
  AddBuilt({Text("a.txt")});
  view.ChoosePort(*dlg, kCom3);
  dlg->OnDownload();
  // Waiting for this text makes sure that the worker has reached the connection stage. Nobody
  // answers on the pseudo-terminal, so the download is still running when the drop comes.
  WaitForStatus("正在连接 ...");
  dlg->OnDropFiles({Text("b.txt")});
  // The one run is from AddBuilt(); the drop opened no dialog. TearDown then closes the window
  // with the download still active.
  EXPECT_EQ(view.settingsRuns, 1);
  EXPECT_EQ(view.rows.size(), 1u);
  EXPECT_FALSE(view.enabled[M::kBookList]);
}

TEST_F(MainDlgTest, EditKeepsTheBuiltFileWithoutChangeAndDropsItWithANewName) {
  Open();
  AddBuilt({Text("a.txt")});
  const std::string built = dlg->Books().At(0).builtPath;

  view.settingsScript = [](FakeSettingsView& s) { return s.ClickOk(); };
  // -1 is a double click outside the rows and opens no dialog.
  dlg->OnListDoubleClick(-1);
  EXPECT_EQ(view.settingsRuns, 1);
  dlg->OnListDoubleClick(0);
  // Accepting the dialog without a change must keep the file, which spares a needless rebuild.
  EXPECT_EQ(dlg->Books().At(0).builtPath, built);
  EXPECT_TRUE(fs::exists(built));

  view.settingsScript = [](FakeSettingsView& s) {
    s.TypeName("Renamed");
    return s.ClickOk();
  };
  dlg->OnListDoubleClick(0);
  // The name is an input of the build, so the old file no longer matches the book and is deleted
  // at once. The book stays unbuilt until a preview or a download needs it.
  EXPECT_FALSE(fs::exists(built));
  EXPECT_EQ(dlg->Books().At(0).builtPath, "");
  EXPECT_EQ(view.rows[0][0], "Renamed");
  EXPECT_EQ(view.threadsStarted, 1);  // an edit starts no conversion
}

TEST_F(MainDlgTest, PreviewIsForTheSelectedBookWhileNoWorkerRuns) {
  Open();
  EXPECT_FALSE(view.enabled[M::kPreview]);  // no row selected
  AddBuilt({Text("a.txt", 200)});
  view.ClickRow(*dlg, {0});
  EXPECT_TRUE(view.enabled[M::kPreview]);

  view.fileDialogAnswer = {Text("b.txt", 4000)};
  dlg->OnAdd();  // its conversion runs now
  EXPECT_FALSE(view.enabled[M::kPreview]);
  // Called directly, past the disabled button, to show that the logic itself refuses while a
  // worker runs.
  dlg->OnPreview();
  EXPECT_EQ(view.previewRuns, 0);
  ASSERT_TRUE(view.WaitIdle(*dlg));
  EXPECT_TRUE(view.enabled[M::kPreview]);

  std::string error;
  // The built file is opened separately, so the expected page count does not come from the
  // preview.
  std::optional<CBookFile> book = CBookFile::Open(dlg->Books().At(0).builtPath, &error);
  ASSERT_TRUE(book) << error;
  dlg->OnPreview();
  EXPECT_EQ(view.previewRuns, 1);
  EXPECT_EQ(view.previewPageCount, book->Info().pageCount);
  EXPECT_EQ(view.previewText, "第 1 页，共 " + std::to_string(book->Info().pageCount) + " 页");
}

TEST_F(MainDlgTest, PreviewBuildsAnUnbuiltBookFirstAndShowsTheNewLayout) {
  Open();
  const std::string source = Text("a.txt", 100);
  AddBuilt({source});
  view.ClickRow(*dlg, {0});
  dlg->OnPreview();
  const uint32_t normalPages = view.previewPageCount;

  // The settings change to the "small" font: the built file goes, and the preview builds the
  // book again before it shows it.
  view.settingsScript = [](FakeSettingsView& s) {
    const std::vector<std::string> fonts = s.Items(SettingsControl::kFontList);
    s.ChooseFont(static_cast<int>(std::find(fonts.begin(), fonts.end(), "small") - fonts.begin()));
    return s.ClickOk();
  };
  dlg->OnListDoubleClick(0);
  ASSERT_EQ(dlg->Books().At(0).fontName, "small");
  ASSERT_EQ(dlg->Books().At(0).builtPath, "");
  view.positions.clear();
  dlg->OnPreview();
  EXPECT_EQ(view.threadsStarted, 2);
  EXPECT_FALSE(view.positions.empty());  // the build showed its progress
  EXPECT_NE(dlg->Books().At(0).builtPath, "");
  EXPECT_EQ(view.previewRuns, 2);

  NullProgressReporter quiet;
  std::string built;
  ASSERT_TRUE(BuildBookFile(source, built, "a", kLatin1, "QZInternal", "small", quiet));
  EXPECT_EQ(test::DecodedPagesMismatch(test::ReadFile(built)), "");
  std::string error;
  std::optional<CBookFile> small = CBookFile::Open(built, &error);
  fs::remove(built);
  ASSERT_TRUE(small) << error;
  EXPECT_EQ(view.previewPageCount, small->Info().pageCount);
  EXPECT_LT(view.previewPageCount, normalPages);
}

TEST_F(MainDlgTest, PreviewOfABookWhoseBuildFailedSaysSoInsteadOfShowingIt) {
  Open();
  const std::string source = Text("gone.txt");
  AddBuilt({source});
  view.settingsScript = [](FakeSettingsView& s) {
    s.TypeName("Renamed");
    return s.ClickOk();
  };
  dlg->OnListDoubleClick(0);  // the built file goes
  fs::remove(source);         // and the rebuild cannot read the text
  view.ClickRow(*dlg, {0});
  dlg->OnPreview();
  EXPECT_EQ(view.previewRuns, 0);
  EXPECT_EQ(view.messages, (std::vector<std::string>{"这本书没有生成成功，无法预览：无法读取 " +
                                                     source + "：No such file or directory"}));
}

// A text read in an encoding it is not in: the reason is in the 结果 cell and the tooltip as
// soon as the build fails, in the window's words (it used to show only in a download's details).
TEST_F(MainDlgTest, AFailedBuildSaysWhyInItsRowAtOnce) {
  Open();
  const std::string source = sources.Write("cafe.txt", "caf\xe9 cr\xe8me\r\n");
  view.fileDialogAnswer = {source};
  view.settingsScript = [](FakeSettingsView& s) {
    s.ChooseEncoding(kLatin1);
    const std::vector<std::string> items = s.Items(SettingsControl::kInputEncodingList);
    s.lists[SettingsControl::kInputEncodingList].selection =
        static_cast<int>(std::find(items.begin(), items.end(), "UTF-8") - items.begin());
    return s.ClickOk();
  };
  dlg->OnAdd();
  ASSERT_TRUE(view.WaitIdle(*dlg));
  ASSERT_EQ(dlg->Books().Count(), 1);
  const std::string why = "生成失败：" + source +
                          " 不是 UTF-8 编码的文本：第 3 字节起的字节不合 UTF-8 的规则（请把文件"
                          "编码选为“自动”或另一种编码）";
  EXPECT_EQ(view.rows[0][3], why);
  EXPECT_NE(view.toolTips[0].find(why), std::string::npos) << view.toolTips[0];
}

// A double click on one of several selected books edits them together: one dialog naming
// their files, and what is changed there goes to each of them, their names staying their own.
TEST_F(MainDlgTest, SeveralSelectedBooksAreEditedTogether) {
  Open();
  AddBuilt({Text("a.txt"), Text("b.txt"), Text("c.txt")});
  const std::string builtB = dlg->Books().At(1).builtPath;
  view.ClickRow(*dlg, {0, 2});
  std::string forFiles;
  view.settingsScript = [&forFiles](FakeSettingsView& s) {
    forFiles = s.texts[SettingsControl::kFileCount];
    EXPECT_FALSE(s.Shown(SettingsControl::kNameEdit));
    s.ChooseEncoding(kLatin2);
    return s.ClickOk();
  };
  dlg->OnListDoubleClick(2);
  EXPECT_EQ(view.settingsRuns, 2);
  EXPECT_EQ(forFiles.rfind("用于 a.txt、c.txt 这 2 个文件：", 0), 0u) << forFiles;
  EXPECT_EQ(dlg->Books().At(0).codePage, kLatin2);
  EXPECT_EQ(dlg->Books().At(1).codePage, kLatin1);
  EXPECT_EQ(dlg->Books().At(2).codePage, kLatin2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(dlg->Books().At(0).builtPath, "");  // built again at the next conversion
  EXPECT_EQ(dlg->Books().At(1).builtPath, builtB);
  EXPECT_EQ(view.rows[2][2], "中欧（拉丁2）");

  // A double click outside the selection edits that book alone.
  view.settingsScript = [&forFiles](FakeSettingsView& s) {
    forFiles = s.texts[SettingsControl::kFileCount];
    return s.ClickOk();
  };
  dlg->OnListDoubleClick(1);
  EXPECT_EQ(forFiles, "");
}

// Names that become one on the handheld (cut to its 18 bytes) are marked before the download;
// a book renamed loses the mark, and so does the one left alone.
TEST_F(MainDlgTest, BooksThatWouldGetTheSameNameAreMarked) {
  Open();
  AddBuilt({Text("A very long file name 1.txt"), Text("A very long file name 2.txt"),
            Text("other.txt")});
  EXPECT_EQ(Names()[0], Names()[1]);
  EXPECT_EQ(view.rows[0][3], "与另外 1 本书同名，将加上数字另存");
  EXPECT_EQ(view.rows[1][3], "与另外 1 本书同名，将加上数字另存");
  EXPECT_EQ(view.rows[2][3], "");
  view.settingsScript = [](FakeSettingsView& s) {
    s.TypeName("Second");
    return s.ClickOk();
  };
  dlg->OnListDoubleClick(1);
  EXPECT_EQ(view.rows[0][3], "");
  EXPECT_EQ(view.rows[1][3], "");
}

TEST_F(MainDlgTest, DeleteRemovesEverySelectedRowAndItsBuiltFile) {
  Open();
  AddBuilt({Text("a.txt"), Text("b.txt"), Text("c.txt"), Text("d.txt"), Text("e.txt")});
  std::vector<std::string> built;
  // The paths are collected first, because positions shift once rows are deleted.
  for (int i = 0; i < 5; ++i) built.push_back(dlg->Books().At(i).builtPath);
  // Alternate rows expose mistakes in shifting: once row 0 is gone, the old row 2 is at 1. Only b
  // and d may remain.
  view.ClickRow(*dlg, {0, 2, 4});
  EXPECT_TRUE(view.enabled[M::kDelete]);
  dlg->OnDelete();

  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "d"}));
  ASSERT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(view.rows[1][0], "d");
  for (int i : {0, 2, 4}) EXPECT_FALSE(fs::exists(built[i]));
  for (int i : {1, 3}) EXPECT_TRUE(fs::exists(built[i]));
  EXPECT_FALSE(view.enabled[M::kDelete]);
}

// The list's context menu: its items and when each is enabled, and what each does.
// Removing more than one book asks first; the line under the list counts the books.
TEST_F(MainDlgTest, RemovingSeveralBooksAsksAndTheListCountsItsBooks) {
  Open();
  EXPECT_EQ(view.texts[M::kBookCount], "共 0 本书");
  AddBuilt({Text("a.txt"), Text("b.txt"), Text("c.txt")});
  EXPECT_EQ(view.texts[M::kBookCount], "共 3 本书");
  view.ClickRow(*dlg, {0, 1, 2});
  view.questionAnswer = false;
  dlg->OnDelete();
  EXPECT_EQ(view.questions, std::vector<std::string>{"从清单删除这 3 本书吗？"});
  EXPECT_EQ(dlg->Books().Count(), 3);
  view.questionAnswer = true;
  view.ClickRow(*dlg, {1, 2});
  dlg->OnDelete();
  EXPECT_EQ(Names(), std::vector<std::string>{"a"});
  view.ClickRow(*dlg, {0});
  dlg->OnDelete();  // one book: no question
  EXPECT_EQ(view.questions.size(), 2u);
  EXPECT_EQ(view.texts[M::kBookCount], "共 0 本书");
}

// A failed download leaves each book's reason in its row's outcome column.
TEST_F(MainDlgTest, OutcomeColumnSaysWhyEachBookDidNotArrive) {
  LinkSessionOptions options;
  options.connectTimeout = std::chrono::milliseconds(300);
  Open(options);
  AddBuilt({Text("a.txt"), Text("b.txt")});
  view.ChoosePort(*dlg, kCom4);
  dlg->OnDownload();
  ASSERT_TRUE(view.WaitIdle(*dlg));
  EXPECT_TRUE(view.questions.empty());  // nothing arrived before
  const std::string why = "无法打开 " + std::string(getenv("TAVOLIN_COM4")) + "：没有这个设备";
  for (int row : {0, 1}) EXPECT_EQ(view.rows[row][3], why) << row;
  // A changed book loses its outcome.
  view.settingsScript = [](FakeSettingsView& s) {
    s.TypeName("Renamed");
    return s.ClickOk();
  };
  dlg->OnListDoubleClick(1);
  EXPECT_EQ(view.rows[1][3], "");
  EXPECT_EQ(view.rows[0][3], why);
}

TEST_F(MainDlgTest, ListContextMenuEditsRemovesAndOpensTheAboutBox) {
  using Item = MainView::MenuItem;
  Open();
  AddBuilt({Text("a.txt"), Text("b.txt"), Text("c.txt")});
  const auto texts = [](const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const Item& item : items) out.push_back(item.text + (item.enabled ? "" : " (off)"));
    return out;
  };

  // Outside the rows, nothing selected: only the About item is enabled.
  dlg->OnListContextMenu(-1);
  ASSERT_EQ(view.menusShown.size(), 1u);
  EXPECT_EQ(texts(view.menusShown[0]),
            (std::vector<std::string>{"编辑 (off)", "预览 (off)", "从清单删除 (off)", " (off)",
                                      "关于 Tavolin ..."}));

  struct Case {
    const char* what;
    int row;
    std::set<int> selected;
    int choice;  // index in the menu
    std::vector<std::string> namesAfter;
    int settingsRuns, previewRuns, aboutRuns;
  };
  const Case cases[] = {
      {"edit the row under the pointer", 1, {1}, 0, {"a", "Renamed", "c"}, 1, 0, 0},
      {"preview the selected book", 2, {2}, 1, {"a", "Renamed", "c"}, 1, 1, 0},
      {"remove the selected rows", 0, {0, 2}, 2, {"Renamed"}, 1, 1, 0},
      {"the separator does nothing", 0, {0}, 3, {"Renamed"}, 1, 1, 0},
      {"about", 0, {}, 4, {"Renamed"}, 1, 1, 1},
      {"dismissed", 0, {0}, -1, {"Renamed"}, 1, 1, 1},
  };
  view.settingsScript = [](FakeSettingsView& s) {
    s.TypeName("Renamed");
    return s.ClickOk();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.ClickRow(*dlg, c.selected);
    view.popupAnswer = [&c](const std::vector<Item>&) { return c.choice; };
    dlg->OnListContextMenu(c.row);
    ASSERT_TRUE(view.WaitIdle(*dlg));
    EXPECT_EQ(Names(), c.namesAfter);
    EXPECT_EQ(view.settingsRuns - 1, c.settingsRuns);  // the first ran when adding
    EXPECT_EQ(view.previewRuns, c.previewRuns);
    EXPECT_EQ(view.aboutRuns, c.aboutRuns);
  }
  EXPECT_EQ(texts(view.menusShown[3]),
            (std::vector<std::string>{"编辑", "预览", "从清单删除", " (off)", "关于 Tavolin ..."}));

  // While a worker runs, the list's commands are off and choosing them changes nothing.
  view.ChoosePort(*dlg, kCom3);
  dlg->OnDownload();
  view.popupAnswer = [](const std::vector<Item>&) { return 2; };
  view.ClickRow(*dlg, {0});
  dlg->OnListContextMenu(0);
  EXPECT_EQ(texts(view.menusShown.back()),
            (std::vector<std::string>{"编辑 (off)", "预览 (off)", "从清单删除 (off)", " (off)",
                                      "关于 Tavolin ..."}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Renamed"}));
}

// Tool tips follow their rows when one is removed, and an edit to another text shows its path.
TEST_F(MainDlgTest, ToolTipsFollowRemovedRowsAndEditedPaths) {
  Open();
  const std::string a = Text("a.txt"), b = Text("b.txt"), c = Text("c.txt");
  AddBuilt({a, b, c});
  EXPECT_EQ(view.toolTips, (std::vector<std::string>{a, b, c}));
  view.ClickRow(*dlg, {0});
  dlg->OnDelete();
  EXPECT_EQ(view.toolTips, (std::vector<std::string>{b, c}));
  // An edit that picks another text shows the new path.
  const std::string other = Text("other.txt");
  view.settingsScript = [&](FakeSettingsView& s) {
    s.TypePath(other);
    return s.ClickOk();
  };
  // After the deletion row 1 is the former third book, c.
  dlg->OnListDoubleClick(1);
  EXPECT_EQ(view.toolTips[1], other);
}

// Every file dialog of the run starts in the folder of the file chosen last, in the main
// window's dialog or in the settings dialog's.
TEST_F(MainDlgTest, FileDialogsStartInTheFolderLastUsed) {
  Open();
  // An empty answer cancels the dialog and so leaves the remembered folder empty.
  view.fileDialogAnswer = {};
  dlg->OnAdd();  // cancelled: no folder yet
  const std::string first = Text("one.txt");
  AddBuilt({first});
  fs::create_directories(sources.path() / "later");
  const std::string later = sources.Write("later/two.txt", "Some more words.");
  std::vector<std::string> browsed;
  view.settingsScript = [&](FakeSettingsView& s) {
    s.ClickBrowse(later);
    // Copied out because the settings view exists only while the dialog runs.
    browsed = s.browseFolders;
    return s.ClickOk();
  };
  dlg->OnListDoubleClick(0);
  view.fileDialogAnswer = {};
  dlg->OnAdd();
  const std::string folder = sources.path().string();
  // The first dialog was cancelled and the second opened before any file had been chosen, so both
  // started with no folder. The third starts where the settings dialog's browse last picked a
  // file.
  EXPECT_EQ(view.fileDialogFolders, (std::vector<std::string>{"", "", folder + "/later"}));
  EXPECT_EQ(browsed, (std::vector<std::string>{folder}));
  // A file in the root keeps the slash as its folder, and a bare name has none.
  EXPECT_EQ(FolderOf("/a.txt"), "/");
  EXPECT_EQ(FolderOf("a.txt"), "");
}

// The view translates every text of the logic it is shown: the table's, the workers' and
// those the outcome is made of.
TEST_F(MainDlgTest, TextsGoThroughTheViewsTranslation) {
  view.translations = {{"就绪", "Ready"},
                       {"书名", "Nom"},
                       {"关于 Tavolin ...", "About Tavolin ..."},
                       {"西欧及英文（拉丁1）", "Latin 1"},
                       {"正在连接 ...", "Connecting ..."},
                       {"Connection time out!", "Timed out"},
                       {"已送到掌上电脑的书：%1 / %2", "Arrived: %1 of %2"},
                       {"无法打开 %1：%2", "cannot open %1: %2"},
                       {"没有这个设备", "no such device"},
                       {"%1，再试 … 还有 %2 秒", "%1, again within %2 s"},
                       {"请检查数据线是否接好，或选择另一个通信口。", "Check the cable."},
                       {"编辑", "Edit"}};
  LinkSessionOptions options;
  options.connectTimeout = std::chrono::milliseconds(300);
  Open(options);
  EXPECT_EQ(view.texts[M::kStatus], "Ready");
  EXPECT_EQ(view.columns[0].first, "Nom");
  EXPECT_EQ(view.systemMenu[0].second, "About Tavolin ...");
  AddBuilt({Text("a.txt")});
  EXPECT_EQ(view.rows[0][2], "Latin 1");
  dlg->OnListContextMenu(0);
  EXPECT_EQ(view.menusShown[0][0].text, "Edit");
  view.ChoosePort(*dlg, kCom4);
  dlg->OnDownload();
  ASSERT_TRUE(view.WaitIdle(*dlg));
  EXPECT_TRUE(Contains(view.statusHistory, "Connecting ..."));
  const std::string cannotOpen =
      "cannot open " + std::string(getenv("TAVOLIN_COM4")) + ": no such device";
  EXPECT_TRUE(Contains(view.statusHistory, cannotOpen + ", again within 1 s"));
  // One box, without the session's "Connection time out!" of its own.
  EXPECT_EQ(view.messages,
            std::vector<std::string>{"Arrived: 0 of 1\n\n" + cannotOpen + "\nCheck the cable."});
  EXPECT_EQ(view.texts[M::kStatus], "Arrived: 0 of 1");
}

TEST_F(MainDlgTest, DownloadOfBuiltBooksSendsThemUnchangedAndReportsTheFailure) {
  LinkSessionOptions options;
  options.connectTimeout = std::chrono::milliseconds(300);
  Open(options);
  AddBuilt({Text("a.txt")});
  const std::string built = dlg->Books().At(0).builtPath;
  const auto written = fs::last_write_time(built);
  view.ChoosePort(*dlg, kCom4);
  dlg->OnDownload();
  EXPECT_FALSE(view.enabled[M::kAdd]);
  ASSERT_TRUE(view.WaitIdle(*dlg));

  EXPECT_EQ(dlg->Books().At(0).builtPath, built);
  EXPECT_EQ(fs::last_write_time(built), written);
  EXPECT_TRUE(Contains(view.statusHistory, "正在连接 ..."));
  // One box: the outcome with the reason the port gave and what to do.
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0], "已送到掌上电脑的书：0 / 1\n\n无法打开 " +
                                  std::string(getenv("TAVOLIN_COM4")) +
                                  "：没有这个设备\n请检查数据线是否接好，或选择另一个通信口。");
  EXPECT_EQ(view.texts[M::kStatus], "已送到掌上电脑的书：0 / 1");
  EXPECT_TRUE(view.enabled[M::kAdd]);
  EXPECT_TRUE(view.enabled[M::kDownload]);
}

TEST_F(MainDlgTest, ClosingDuringABuildStopsAfterTheCurrentBookAndDeletesTheFiles) {
  Open();
  view.fileDialogAnswer = {Text("a.txt", 40000), Text("b.txt", 40000), Text("c.txt", 40000)};
  view.settingsScript = [](FakeSettingsView& s) {
    s.ChooseEncoding(kLatin1);
    return s.ClickOk();
  };
  dlg->OnAdd();
  // Ends at the first progress position, when a build is surely under way; the second condition
  // prevents an endless wait if the worker finishes first.
  view.RunEventLoopUntil([&] { return !view.positions.empty() || !dlg->WorkersRunning(); });
  ASSERT_TRUE(dlg->WorkersRunning()) << "the build ended before the test could close";

  EXPECT_TRUE(dlg->OnClose());
  // OnClose() returns only after the workers have ended, so this needs no further wait.
  EXPECT_FALSE(dlg->WorkersRunning());
  EXPECT_TRUE(dlg->TornDown());
  EXPECT_TRUE(Contains(view.statusHistory, "正在停止 ..."));
  EXPECT_EQ(view.texts[M::kStatus], "正在停止 ...");
  // The third book was never reached: closing ends the run between books.
  EXPECT_TRUE(dlg->Books().At(2).builtPath.empty());
  EXPECT_FALSE(dlg->OnClose());  // already closed
}

// The user's close asks only while a worker runs; No keeps the window and its worker.
TEST_F(MainDlgTest, ClosingByTheUserWhileBusyAsksFirst) {
  Open();
  AddBuilt({Text("idle.txt")});
  view.fileDialogAnswer = {Text("a.txt", 40000), Text("b.txt", 40000)};
  dlg->OnAdd();
  view.RunEventLoopUntil([&] { return !view.positions.empty() || !dlg->WorkersRunning(); });
  ASSERT_TRUE(dlg->WorkersRunning()) << "the build ended before the test could close";

  view.questionAnswer = false;
  EXPECT_FALSE(dlg->OnCloseRequest());
  EXPECT_EQ(view.questions, std::vector<std::string>{LoadResourceString(kIdsAskCloseWhileBusy)});
  EXPECT_FALSE(dlg->TornDown());
  view.questionAnswer = true;
  EXPECT_TRUE(dlg->OnCloseRequest());
  EXPECT_TRUE(dlg->TornDown());
  EXPECT_FALSE(dlg->WorkersRunning());
  EXPECT_EQ(view.questions.size(), 2u);
}

TEST_F(MainDlgTest, ClosingByTheUserWhileIdleAsksNothing) {
  Open();
  AddBuilt({Text("a.txt")});
  EXPECT_TRUE(dlg->OnCloseRequest());
  EXPECT_TRUE(view.questions.empty());
  EXPECT_TRUE(dlg->TornDown());
}

TEST_F(MainDlgTest, ClosingDuringADownloadCancelsTheSessionWithoutAMessage) {
  Open();  // the default connect timeout is far longer than the test waits
  AddBuilt({Text("a.txt")});
  view.ChoosePort(*dlg, kCom3);
  dlg->OnDownload();
  WaitForStatus("正在连接 ...");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(dlg->OnClose());
  // The bound is well below the default connect timeout, so meeting it means that the session was
  // cancelled and did not simply run out of time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(dlg->WorkersRunning());
  // A session cancelled by closing shows neither its own message nor the outcome box.
  EXPECT_TRUE(view.messages.empty());
}

// Several files at once: one dialog that says how many; each file keeps its own guess unless
// the user changes it there, which then holds for all.
TEST_F(MainDlgTest, EachAddedFileKeepsItsOwnGuessUnlessTheDialogChangesIt) {
  if (!catalog->DefaultFontFor(kCyrillic)) GTEST_SKIP() << "no Cyrillic font installed";
  const std::string russian = sources.Write(
      "ru.txt",
      test::ReadFile(std::string(TAVOLIN_SOURCE_DIR) + "/tests/book/texts/cyrillic.utf8.txt"));
  std::string frenchText;
  while (frenchText.size() < 2000)
    frenchText += "Le caf\xC3\xA9 est d\xC3\xA9j\xC3\xA0 pr\xC3\xAAt. ";
  const std::string french = sources.Write("fr.txt", frenchText);
  Open();
  std::vector<std::string> counts;
  const struct {
    const char* what;
    int chosen;       // -1: the dialog is confirmed as offered
    bool unsimplify;  // 繁体转简体 is unchecked
    bool typeset;     // 优化排版 is checked
    CodePage ru, fr;
  } cases[] = {{"as offered", -1, false, false, kCyrillic, kLatin1},
               {"Latin2 chosen", kLatin2, false, false, kLatin2, kLatin2},
               {"simplifying unchecked", -1, true, false, kCyrillic, kLatin1},
               {"typesetting checked", -1, false, true, kCyrillic, kLatin1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view.fileDialogAnswer = {russian, french};
    view.settingsScript = [&](FakeSettingsView& s) {
      counts.push_back(s.texts[SettingsControl::kFileCount]);
      if (c.chosen >= 0) s.ChooseEncoding(c.chosen);
      if (c.unsimplify) s.checks[SettingsControl::kSimplifiedCheck] = false;
      if (c.typeset) s.checks[SettingsControl::kTypesetCheck] = true;
      return s.ClickOk();
    };
    const int before = dlg->Books().Count();
    dlg->OnAdd();
    ASSERT_TRUE(view.WaitIdle(*dlg));
    ASSERT_EQ(dlg->Books().Count(), before + 2);
    EXPECT_EQ(dlg->Books().At(before).codePage, c.ru);
    EXPECT_EQ(dlg->Books().At(before + 1).codePage, c.fr);
    EXPECT_EQ(dlg->Books().At(before + 1).bookName, "fr");
    EXPECT_EQ(dlg->Books().At(before + 1).buildFailure, "");
    for (int row : {before, before + 1}) {
      EXPECT_EQ(dlg->Books().At(row).simplified == SimplifiedChinese::kNever, c.unsimplify);
      EXPECT_EQ(dlg->Books().At(row).typeset, c.typeset);
    }
  }
  EXPECT_EQ(view.settingsRuns, 4);
  ASSERT_EQ(counts.size(), 4u);
  EXPECT_EQ(counts[0].rfind("用于 ru.txt、fr.txt 这 2 个文件：", 0), 0u) << counts[0];
}

// Files that cannot be added are named in one message; the others are added, also when the
// first one named is missing.
TEST_F(MainDlgTest, FilesThatCannotBeAddedAreListedInOneMessage) {
  Open();
  const std::string missing = sources.path().string() + "/missing.txt";
  const std::string folder = sources.path().string() + "/folder.txt";
  fs::create_directory(folder);
  const std::string good = Text("good.txt");
  view.fileDialogAnswer = {missing, folder, good};
  dlg->OnAdd();
  ASSERT_TRUE(view.WaitIdle(*dlg));
  EXPECT_EQ(view.messages, std::vector<std::string>{"这些文件无法加入清单：\n" + missing +
                                                    "：没有这个文件\n" + folder + "：是文件夹"});
  ASSERT_EQ(Names(), std::vector<std::string>{"good"});
  EXPECT_EQ(view.settingsRuns, 1);

  // Nothing readable: the message, and no dialog.
  view.messages.clear();
  view.fileDialogAnswer = {missing};
  dlg->OnAdd();
  EXPECT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.settingsRuns, 1);
}

// Added files open the settings dialog with the code page guessed from the first one, and the
// conversion its guess asks for; after the build the row's tooltip says what was converted.
TEST_F(MainDlgTest, AddOffersTheGuessedCodePageAndTheRowSaysWhatWasConverted) {
  const auto cyrillicFont = catalog->DefaultFontFor(kCyrillic);
  if (!cyrillicFont) GTEST_SKIP() << "no Cyrillic font installed";
  const std::string russian =
      test::ReadFile(std::string(TAVOLIN_SOURCE_DIR) + "/tests/book/texts/cyrillic.utf8.txt");
  ASSERT_FALSE(russian.empty());
  std::string koi8r;
  for (unsigned char c : std::string("\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2! "))  // KOI8-R
    koi8r += static_cast<char>(c);
  std::string koi8rText;
  while (koi8rText.size() < 3000) koi8rText += koi8r;
  const struct {
    const char* name;
    std::string text;
    const char* offeredInput;  // the 文件编码 item the dialog shows selected
    const char* storedInput;
    std::string note;  // the tooltip's lines after the path
  } cases[] = {
      {"utf8.txt", russian + "\xE4\xB8\xAD\n", "自动 (UTF-8)", "auto",
       "\n文本从 UTF-8 转换\n书的编码里没有其中 1 个字符，已换成相近的字符或“?”。"},
      // Read as KOI8-RU, KOI8-R's superset with the Ukrainian and Belarusian letters, which the
      // dialog calls KOI8-R.
      {"koi8.txt", koi8rText, "KOI8-R", "KOI8-RU", "\n文本从 KOI8-RU 转换"},
      // A name the locale's charset cannot hold goes in the code page's, and the row says so.
      {"Война.txt", russian, "自动 (UTF-8)", "auto",
       "\n文本从 UTF-8 转换\n书籍名称用书的编码 CP1251 写入"},
  };
  const test::ScopedEnv names = test::NameLocale("en_US.UTF-8");
  Open();
  AddBuilt({Text("first.txt")}, kLatin1);
  view.settingsScript = nullptr;  // accepts what is offered
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = sources.Write(c.name, c.text);
    view.fileDialogAnswer = {path};
    dlg->OnAdd();
    ASSERT_TRUE(view.WaitIdle(*dlg));
    const FakeMainView::SettingsSnapshot& seen = view.settingsSeen.back();
    EXPECT_EQ(seen.encoding, LoadResourceString(kIdsCyrillic));
    EXPECT_EQ(seen.family, cyrillicFont->first);  // by the encoding rule
    EXPECT_EQ(seen.font, cyrillicFont->second);
    EXPECT_EQ(seen.inputEncoding, c.offeredInput);
    const int row = dlg->Books().Count() - 1;
    const CBookEntry& book = dlg->Books().At(row);
    EXPECT_EQ(book.codePage, kCyrillic);
    EXPECT_EQ(book.inputEncoding, c.storedInput);
    ASSERT_EQ(view.toolTips.size(), view.rows.size());
    EXPECT_EQ(view.toolTips[static_cast<size_t>(row)], path + c.note);
  }
  EXPECT_EQ(view.toolTips[0], dlg->Books().At(0).sourcePath);  // an ASCII text, as it is
}

}  // namespace
}  // namespace tavolin
