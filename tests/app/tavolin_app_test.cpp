#include "app/tavolin_app.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "book/source_examination.h"
#include "font/font_registry.h"
#include "model/string_table.h"
#include "tests/app/fake_main_view.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::FakeMainView;

// What the window showed during a run that nobody touched, until its workers had ended.
struct StartupRun {
  std::vector<std::string> calls;  // platform steps, in order
  int selectedPort = -2;
  std::vector<std::vector<std::string>> rows;
  std::vector<CBookEntry> books;
  std::vector<std::string> statusHistory;
  std::vector<std::string> messages;
  int threadsStarted = 0;
  int settingsRuns = 0;
  int violations = 0;
};

class RecordingPlatform : public AppPlatform {
 public:
  explicit RecordingPlatform(StartupRun& run) : run_(run) {}
  void EnableEmbeddedControls() override { run_.calls.push_back("embedded"); }
  void EnableControlLook() override { run_.calls.push_back("look"); }
  std::unique_ptr<MainView> CreateMainView() override {
    run_.calls.push_back("view");
    return std::make_unique<FakeMainView>();
  }
  void RunModal(MainView& view, CMainDlg& dlg) override {
    run_.calls.push_back("modal");
    auto& fake = static_cast<FakeMainView&>(view);
    fake.settingsScript = settingsScript;
    dlg.OnInitDialog();
    // Nothing asks the user before the window shows.
    EXPECT_EQ(fake.settingsRuns, 0);
    dlg.OnFirstShow();
    run_.selectedPort = fake.selectedPort;
    EXPECT_TRUE(fake.WaitIdle(dlg));
    run_.rows = fake.rows;
    for (int i = 0; i < dlg.Books().Count(); ++i) run_.books.push_back(dlg.Books().At(i));
    run_.statusHistory = fake.statusHistory;
    run_.messages = fake.messages;
    run_.threadsStarted = fake.threadsStarted;
    run_.settingsRuns = fake.settingsRuns;
    EXPECT_TRUE(dlg.OnClose());
    fake.Seal();
    run_.violations = fake.Violations();
  }

  // What the user does in a settings dialog; none: accepts what it offers.
  std::function<bool(test::FakeSettingsView&)> settingsScript;

 private:
  StartupRun& run_;
};

class TavolinAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // COM2 names a device that does not exist, so each download ends with a timeout.
    setenv("TAVOLIN_COM2", "/nonexistent/tavolin-tty", 1);
    setenv("TAVOLIN_USB", "/nonexistent/tavolin-usb", 1);
    // A GB2312 glyph file in the font directory gives the catalogue its GB2312 family.
    static test::TempDir fonts;
    fonts.Write("font/GB2312X16.fft", test::Gb2312File());
    SetFontDirectory(fonts.path().string() + "/font/");
  }

  StartupRun Start(std::vector<std::string> args,
                   std::function<bool(test::FakeSettingsView&)> settingsScript = nullptr) {
    for (std::string& arg : args) {
      if (arg == "a.txt" || arg == "b.txt" || arg == "notes.md" || arg == "gone.txt")
        arg = files.path().string() + "/" + arg;
    }
    LinkSessionOptions options;
    options.connectTimeout = std::chrono::milliseconds(200);
    CTavolinApp app(options);
    StartupRun run;
    RecordingPlatform platform(run);
    platform.settingsScript = std::move(settingsScript);
    EXPECT_EQ(app.InitInstance(platform, args), 0);
    EXPECT_EQ(run.violations, 0);
    EXPECT_EQ(run.calls, (std::vector<std::string>{"embedded", "look", "view", "modal"}));
    return run;
  }
  bool HasFont(CodePage codePage) {
    CFontCatalog catalog;
    catalog.Build();
    return catalog.DefaultFontFor(codePage).has_value();
  }

  test::TempDir files;
  std::string a = files.Write("a.txt", "Some text for the first book.");
  std::string b = files.Write("b.txt", "\xD6\xD0\xCE\xC4 text.");
  std::string notes = files.Write("notes.md", "Not a text file by its name.");
};

TEST_F(TavolinAppTest, PortAndTwoBooksAreBuiltAndDownloadedWithoutUserAction) {
  if (!HasFont(kGb2312)) GTEST_SKIP() << "no GB2312 font installed";
  const StartupRun run = Start({"COM2", "a.txt", "0", "b.txt", "2"});
  EXPECT_EQ(run.selectedPort, 2);
  ASSERT_EQ(run.books.size(), 2u);
  EXPECT_EQ(run.books[0].sourcePath, a);
  EXPECT_EQ(run.books[0].codePage, kLatin1);
  EXPECT_EQ(run.books[1].codePage, kGb2312);
  EXPECT_EQ(run.rows[1][2], LoadResourceString(104));
  for (const CBookEntry& book : run.books) EXPECT_FALSE(book.builtPath.empty());
  EXPECT_EQ(run.threadsStarted, 2);  // conversion, then the download over COM2
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0],
            "已送到掌上电脑的书：0 / 2\n\n无法打开 /nonexistent/tavolin-tty：没有这个设备\n"
            "请检查数据线是否接好，或选择另一个通信口。");
  for (const CBookEntry& book : run.books) EXPECT_FALSE(std::filesystem::exists(book.builtPath));
}

TEST_F(TavolinAppTest, CommandLinesWithoutCompletePairs) {
  struct Case {
    std::vector<std::string> args;
    int port;
    std::vector<std::string> names;
    std::vector<CodePage> codePages;
    int threads;  // started: the conversion, then the download when there is a port
  };
  std::vector<Case> cases = {
      {{"COM2", "a.txt"}, 2, {}, {}, 0},
      {{"COM2", "a.txt", "2", "b.txt"}, 2, {"a"}, {kGb2312}, 2},
      {{"-usb", "a.txt", "1"}, 0, {"a"}, {kCyrillic}, 2},
      {{"COM2", "a.txt", "AUTO", "b.txt", "gb2312"}, 2, {"a", "b"}, {kLatin1, kGb2312}, 2},
      // An existing file first: every argument is a file to add, as a drop; "1" is no file.
      // The dialog offers the ASCII text's guess, Latin1; the book is built, not downloaded.
      {{"a.txt", "1"}, -1, {"a"}, {kLatin1}, 1},
      {{}, -1, {}, {}, 0},
  };
  for (const Case& c : cases) {
    if (!c.codePages.empty() && !HasFont(c.codePages[0])) continue;
    const StartupRun run = Start(c.args);
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    EXPECT_EQ(run.selectedPort, c.port) << line;
    std::vector<std::string> names;
    std::vector<CodePage> codePages;
    for (const CBookEntry& book : run.books) {
      names.push_back(book.bookName);
      codePages.push_back(book.codePage);
    }
    EXPECT_EQ(names, c.names) << line;
    EXPECT_EQ(codePages, c.codePages) << line;
    // Books are built and then downloaded; without books nothing starts at all.
    EXPECT_EQ(run.threadsStarted, c.threads) << line;
  }
}

// A code page that is no word of the command line (it used to become Latin1, a book of garbage)
// ends the start-up with status 2 before any window opens.
TEST_F(TavolinAppTest, AnUnknownCodePageWordOpensNoWindow) {
  for (const char* word : {"x", "9", "latin3"}) {
    CTavolinApp app;
    StartupRun run;
    RecordingPlatform platform(run);
    EXPECT_EQ(app.InitInstance(platform, {"COM2", a, word}), 2) << word;
    EXPECT_EQ(run.calls, (std::vector<std::string>{"embedded"})) << word;
  }
}

// A pair the command line cannot make a book of is named once the window shows, with why.
TEST_F(TavolinAppTest, PairsLeftOutAreNamedWhenTheWindowShows) {
  const StartupRun run = Start({"LPT1", "gone.txt", "0", "a.txt", "0"});
  ASSERT_EQ(run.books.size(), 1u);
  ASSERT_FALSE(run.messages.empty());
  EXPECT_EQ(run.messages[0],
            "这些文件没有加入清单：\n" + files.path().string() + "/gone.txt：没有这个文件");
}

TEST_F(TavolinAppTest, BooksWithAPortThatMatchesNothingEndWithThePortMessage) {
  const StartupRun run = Start({"LPT1", "a.txt", "0"});
  EXPECT_EQ(run.selectedPort, -1);
  ASSERT_EQ(run.books.size(), 1u);
  EXPECT_EQ(run.messages, (std::vector<std::string>{"请选择通信口"}));
  // The status line does not stay at "正在连接 ..." once the download worker has ended.
  EXPECT_EQ(run.statusHistory.back(), "就绪");
}

// "Open with Tavolin": an existing file first, whatever its name, makes every argument a file
// to add, as a drop adds them: one settings dialog for the batch, the arguments that are no
// readable text named in one message, and nothing downloaded. The dialog's code page, left as
// offered, stays each file's own guess.
TEST_F(TavolinAppTest, AnExistingFileFirstAddsEveryArgumentAsADropDoes) {
  const std::string readme = files.Write("README", "A text without an extension.");
  const StartupRun run = Start({readme, "a.txt", "notes.md", "COM2", "b.txt"}, [](auto& s) {
    s.ChooseEncoding(kLatin1);
    return s.ClickOk();
  });
  EXPECT_EQ(run.settingsRuns, 1);
  EXPECT_EQ(run.selectedPort, -1);  // COM2 is one of the files here, and no file at all
  ASSERT_EQ(run.books.size(), 4u);
  EXPECT_EQ(run.books[0].sourcePath, readme);
  EXPECT_EQ(run.books[1].sourcePath, a);
  EXPECT_EQ(run.books[2].sourcePath, notes);
  EXPECT_EQ(run.books[3].sourcePath, b);
  EXPECT_EQ(run.books[0].codePage, kLatin1);
  EXPECT_EQ(run.books[3].codePage, ExamineSource(b, kInputEncodingAuto, true).guess->codePage);
  for (const CBookEntry& book : run.books) EXPECT_FALSE(book.builtPath.empty());
  EXPECT_EQ(run.threadsStarted, 1);  // the conversion only
  EXPECT_EQ(run.messages, std::vector<std::string>{"这些文件无法加入清单：\nCOM2：没有这个文件"});

  // Cancelling that dialog adds nothing; a first ".txt" that does not exist keeps the old
  // meaning, a port: given as a path, it is a device path, which then does not open.
  const StartupRun cancelled = Start({"a.txt", "b.txt"}, [](auto& s) {
    s.ClickCancel();
    return false;
  });
  EXPECT_EQ(cancelled.settingsRuns, 1);
  EXPECT_TRUE(cancelled.books.empty());
  EXPECT_EQ(cancelled.threadsStarted, 0);
  const StartupRun missing = Start({"gone.txt", "a.txt", "0"});
  EXPECT_EQ(missing.settingsRuns, 0);
  ASSERT_EQ(missing.books.size(), 1u);
  ASSERT_EQ(missing.messages.size(), 1u);
  EXPECT_NE(missing.messages[0].find("gone.txt：没有这个设备"), std::string::npos);
}

}  // namespace
}  // namespace tavolin

namespace tavolin {
namespace {

TEST_F(TavolinAppTest, ANameCharsetThatCannotCarryNamesOpensNoWindow) {
  const test::ScopedEnv env("TAVOLIN_NAME_CHARSET", "UTF-16");
  CTavolinApp app;
  StartupRun run;
  RecordingPlatform platform(run);
  EXPECT_EQ(app.InitInstance(platform, {}), 2);
  EXPECT_TRUE(run.calls.empty());
}

}  // namespace
}  // namespace tavolin
