#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "book/book_builder.h"
#include "book/book_file.h"
#include "book/page_renderer.h"
#include "model/progress_reporter.h"
#include "tests/book/decoded_pages.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_tmpfs.h"
#include "tests/support/tvl_runner.h"
#include "tests/support/zip_fixtures.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::TvlPath;

using Outcome = test::TvlOutcome;

// stderr after the line that a command building a text without --codepage starts with, the code
// page it chose ("tvl build: code page latin1 for a.txt: an ASCII text"): what else it says.
std::string AfterTheCodePageLine(const std::string& err) {
  const size_t end = err.find('\n');
  const bool codePageLine = err.rfind("tvl ", 0) == 0 && end != std::string::npos &&
                            err.find(": code page ") < end && err.find(" for ") < end;
  return codePageLine ? err.substr(end + 1) : err;
}

// tvl in work/ with TMPDIR in tmp/ and the umask 027.
class Tvl : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work() / "font");
    tvl_.SetUmask(027);
  }
  fs::path work() const { return tvl_.Work(); }
  fs::path tmp() const { return tvl_.Tmp(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    return dir_.Write("work/" + name, bytes);
  }
  pid_t Start(const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {}) const {
    return tvl_.Start(args, env);
  }
  Outcome Wait(pid_t pid) const { return tvl_.Wait(pid); }
  Outcome Tool(const std::vector<std::string>& args) const { return tvl_.Run(args); }
  // For the tests of a search that finds no GB2312 glyph file: tvl runs from an installation
  // of its own whose font folder is missing, not beside the build tree's.
  void WithoutInstalledFonts() { tvl_.InstallUnder(dir_.path() / "prefix"); }
  std::vector<std::string> TmpEntries() const { return tvl_.TmpEntries(); }

  TempDir dir_;
  test::TvlRunner tvl_{dir_.path() / "work", dir_.path() / "tmp"};
};

TEST_F(Tvl, BuildWritesTheBookThatTheBuilderMakes) {
  // Lines of some 230 characters: a text that does not look hard-wrapped, so that tvl build
  // has nothing to say about it.
  std::string text = "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
  for (int i = 0; i < 2; ++i) text += text;
  text += "\r\n";
  for (int i = 0; i < 6; ++i) text += text;
  std::string source = Write("story.old.txt", text);
  Outcome run = Tool({"build", "story.old.txt", "-o", "story.tvl"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "tvl build: code page latin1 for story.old.txt: an ASCII text\n");

  // The entry as CompleteEntry makes it: the file name cut before its last dot, and the
  // default font of the catalogue.
  NullProgressReporter quiet;
  std::string built;
  ASSERT_TRUE(BuildBookFile(source, built, "story.old", 0, "QZInternal", "normal", quiet));
  EXPECT_EQ(ReadFile((work() / "story.tvl").string()), ReadFile(built));
  EXPECT_EQ(test::DecodedPagesMismatch(ReadFile(built)), "");
  fs::remove(built);

  struct stat st;
  ASSERT_EQ(stat((work() / "story.tvl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // 0666 less the umask 027
  EXPECT_TRUE(TmpEntries().empty());

  Outcome info = Tool({"info", "story.tvl"});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("book name:      story.old\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("font family:    QZInternal\n"), std::string::npos);
  EXPECT_NE(info.out.find("status:         0x0000"), std::string::npos);
  Outcome json = Tool({"info", "--json", "story.tvl"});
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"bookName\": \"story.old\""), std::string::npos) << json.out;

  Outcome page = Tool({"page", "story.tvl", "1"});
  EXPECT_EQ(page.status, 0);
  ASSERT_FALSE(page.out.empty());
  EXPECT_EQ(text.substr(0, page.out.size()), page.out);
}

TEST_F(Tvl, InfoOfTheAbcBook) {
  Write("abc.txt", "abc");
  ASSERT_EQ(Tool({"build", "abc.txt", "-o", "abc.tvl", "--family", "Rom", "--font", "latin2Normal",
                  "--codepage", "latin2", "--name", "Book"})
                .status,
            0);
  Outcome info = Tool({"info", "abc.tvl"});
  // T = 55, so the stream starts at 55 + 1029 = 0x43C; its one byte holds all 6 bits of the text.
  const char* lines[] = {"version:        2\n",          "font name:      latin2Normal\n",
                         "text length:    3\n",          "section length: 1030\n",
                         "valid bits:     6\n",          "code page:      3 (Latin2)\n",
                         "page count:     1\n",          "first page:     0x0800043C\n",
                         "last page:      0x0800043C\n", "end:            0x0200043C\n"};
  for (const char* line : lines) {
    EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
  }
}

TEST_F(Tvl, NamesGoInTheNameCharsetOfTheLocaleAndReadBackAsUtf8) {
  Write("text.txt", "some text");
  struct Case {
    const char* locale;
    std::string file;   // the source's name, which names the book
    std::string field;  // the name field's bytes
    std::string shown;  // what tvl info shows
  } cases[] = {
      // Eight Chinese characters after the "a": a ninth would end on byte 19.
      {"zh_CN.UTF-8", "a第一章山中小屋记事.txt",
       "a\xB5\xDA\xD2\xBB\xD5\xC2\xC9\xBD\xD6\xD0\xD0\xA1\xCE\xDD\xBC\xC7", "a第一章山中小屋记"},
      {"ru_RU.UTF-8", "Преступление и наказание.txt",
       "\xCF\xF0\xE5\xF1\xF2\xF3\xEF\xEB\xE5\xED\xE8\xE5 \xE8 \xED\xE0\xEA", "Преступление и нак"},
      {"C", "Café 一.txt", "Caf\xE9 ?", "Café ?"},
      // A file name already in the handheld's bytes is kept.
      {"zh_CN.UTF-8",
       "\xB5\xDA"
       "1.txt",
       "\xB5\xDA"
       "1",
       "第1"},
  };
  for (const Case& c : cases) {
    const test::ScopedEnv env = test::NameLocale(c.locale);
    fs::copy_file(work() / "text.txt", work() / c.file, fs::copy_options::overwrite_existing);
    ASSERT_EQ(Tool({"build", c.file, "-o", "named.tvl"}).status, 0) << c.locale;
    std::string error;
    std::optional<CBookFile> book = CBookFile::Open((work() / "named.tvl").string(), &error);
    ASSERT_TRUE(book) << error;
    EXPECT_EQ(book->Info().bookName, c.field) << c.locale;
    EXPECT_NE(Tool({"info", "named.tvl"}).out.find("book name:      " + c.shown + "\n"),
              std::string::npos)
        << c.locale;
    EXPECT_NE(Tool({"info", "--json", "named.tvl"}).out.find("\"bookName\": \"" + c.shown + "\""),
              std::string::npos)
        << c.locale;
  }
  // --name is cut the same way, and raw names keep today's plain byte cut.
  const test::ScopedEnv env = test::NameLocale("zh_CN.UTF-8");
  ASSERT_EQ(Tool({"build", "text.txt", "-o", "named.tvl", "--name", "一二三四五六七八九十"}).status,
            0);
  std::string error;
  EXPECT_EQ(CBookFile::Open((work() / "named.tvl").string(), &error)->Info().bookName,
            "\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5");
  const test::ScopedEnv raw("TAVOLIN_NAME_CHARSET", "raw");
  ASSERT_EQ(Tool({"build", "text.txt", "-o", "named.tvl", "--name", "一二三四五六七八九十"}).status,
            0);
  EXPECT_EQ(CBookFile::Open((work() / "named.tvl").string(), &error)->Info().bookName,
            std::string("一二三四五六七八九十").substr(0, 18));
}

TEST_F(Tvl, FailedBuildsSayWhyAndLeaveNothing) {
  WithoutInstalledFonts();
  fs::create_directory(work() / "folder");
  Write("text.txt", "some text");
  ASSERT_EQ(mkfifo((work() / "input.fifo").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"build", "missing.txt", "-o", "out.tvl"},
       "tvl build: cannot read missing.txt: No such file or directory\n"},
      {{"build", "folder", "-o", "out.tvl"}, "tvl build: cannot read folder: Is a directory\n"},
      // Refused at once, never waited for.
      {{"build", "input.fifo", "-o", "out.tvl", "--name", "x"},
       "tvl build: cannot read input.fifo: not a regular file\n"},
      {{"info", "input.fifo"}, "tvl info: cannot open input.fifo: not a regular file\n"},
      {{"page", "input.fifo", "1"}, "tvl page: cannot open input.fifo: not a regular file\n"},
      {{"build", "text.txt", "-o", "out.tvl", "--codepage", "2"}, "tvl gb2312-font"},
      {{"build", "text.txt", "-o", "no-dir/out.tvl"},
       "tvl build: cannot write no-dir/out.tvl: No such file or directory\n"},
      {{"build", "text.txt", "-o", "folder"}, "tvl build: cannot write folder: Is a directory\n"},
      {{"build", "text.txt", "-o", "folder/"}, "tvl build: cannot write folder/: Is a directory\n"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    Outcome run = Tool(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    const std::string said = AfterTheCodePageLine(run.err);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(work() / "out.tvl"));
    EXPECT_TRUE(TmpEntries().empty());
  }
  // Without a temporary directory a book is built beside its output, and nothing of the
  // building stays there; standard output has no folder to fall back on.
  const std::map<std::string, std::string> gone = {{"TMPDIR", (tmp() / "gone").string()}};
  Outcome run = Wait(Start({"build", "text.txt", "-o", "-"}, gone));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot create a temporary file in " + (tmp() / "gone").string() +
                         ": No such file or directory"),
            std::string::npos)
      << run.err;
  run = Wait(Start({"build", "text.txt", "-o", "out.tvl"}, gone));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(work() / "out.tvl"));
}

TEST_F(Tvl, UsageErrorsExitWithTwo) {
  Write("abc.txt", "abc");
  ASSERT_EQ(Tool({"build", "abc.txt", "-o", "abc.tvl"}).status, 0);
  const std::vector<std::string> cases[] = {
      {},
      {"frobnicate"},
      {"build"},
      {"build", "abc.txt"},
      {"build", "abc.txt", "-o"},
      {"build", "abc.txt", "-o", "x.tvl", "--codepage", "9"},
      {"build", "abc.txt", "-o", "x.tvl", "--colour"},
      {"build", "abc.txt", "other.txt", "-o", "x.tvl"},
      {"info"},
      {"page", "abc.tvl"},
      {"page", "abc.tvl", "0"},
      {"page", "abc.tvl", "one"},
      {"fonts", "extra"},
      {"qzf0-font", "-o", "x.qzf"},
      {"qzf0-font", "--codepage", "1"},
      // One output: a second -o would silently win over the first.
      {"build", "abc.txt", "-o", "x.tvl", "-o", "y.tvl"},
      {"build", "abc.txt", "-o", "x.tvl", "--output=y.tvl"},
      {"render", "abc.tvl", "-o", "x.png", "--output", "y.png"},
      {"gb2312-font", "-o", "x.fft", "-o", "y.fft"},
      {"qzf0-font", "--codepage", "0", "-o", "x.qzf", "-o", "y.qzf"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    Outcome run = Tool(args);
    EXPECT_EQ(run.status, 2) << joined << run.err;
    EXPECT_FALSE(run.err.empty()) << joined;
  }
  EXPECT_FALSE(fs::exists(work() / "x.tvl"));
  for (const char* command : {"build", "info", "page", "fonts", "gb2312-font", "qzf0-font"}) {
    Outcome help = Tool({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_EQ(help.out.rfind(std::string("usage: tvl ") + command, 0), 0u) << help.out;
  }
  Outcome help = Tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("gb2312-font"), std::string::npos);
  Outcome version = Tool({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out.rfind("tvl (Tavolin) 2.", 0), 0u) << version.out;
  // A page the book does not have is a failed request, not a usage error.
  Outcome page = Tool({"page", "abc.tvl", "2"});
  EXPECT_EQ(page.status, 1);
  EXPECT_NE(page.err.find("no page 2"), std::string::npos) << page.err;
}

// Every command answers a usage error alike: what is wrong, the command's synopsis, and where
// the whole help is; nothing goes to stdout.
TEST_F(Tvl, UsageErrorsOfEveryCommandAreOneLineAndWhereTheHelpIs) {
  for (const char* command :
       {"build", "info", "page", "fonts", "send", "gb2312-font", "qzf0-font"}) {
    Outcome run = Tool({command, "--no-such-option"});
    EXPECT_EQ(run.status, 2) << command;
    EXPECT_EQ(run.err, std::string("tvl ") + command + ": unknown option --no-such-option\n" +
                           "Try 'tvl " + command + " --help'.\n");
    EXPECT_EQ(run.out, "") << command;
  }
}

// A word that names no command gets one line naming it and where the commands are listed, not
// the whole usage.
TEST_F(Tvl, AnUnknownCommandIsOneLineNamingIt) {
  const struct {
    const char* word;
    const char* said;
  } cases[] = {
      {"bogus", "tvl: 'bogus' is not a tvl command. See 'tvl --help'.\n"},
      {"Build", "tvl: 'Build' is not a tvl command. See 'tvl --help'.\n"},
      {"--bogus", "tvl: unknown option '--bogus'. See 'tvl --help'.\n"},
      {"\x1b]0;x\a", "tvl: '\\x1B]0;x\\x07' is not a tvl command. See 'tvl --help'.\n"},
  };
  for (const auto& c : cases) {
    const Outcome run = Tool({c.word});
    EXPECT_EQ(run.status, 2) << c.word;
    EXPECT_EQ(run.err, c.said);
    EXPECT_EQ(run.out, "");
  }
}

// A temporary directory that takes no file (read-only) does not stop a build whose output
// folder may be written: the temporary files go beside the output, and none of them stays.
TEST_F(Tvl, AReadOnlyTemporaryDirectoryLeavesTheWorkBesideTheOutput) {
  test::TinyTmpfs readOnly(64 * 1024);
  std::string tmpdir;
  if (readOnly.Mounted() && readOnly.MakeReadOnly()) {
    tmpdir = readOnly.path().string();
  } else if (geteuid() != 0) {
    tmpdir = (tmp() / "ro").string();
    fs::create_directory(tmpdir);
    fs::permissions(tmpdir, fs::perms::owner_read | fs::perms::owner_exec);
  } else {
    GTEST_SKIP() << "no read-only folder at hand";
  }
  Write("plain.txt", "some text\r\n");
  Write("utf8.txt", "caf\xc3\xa9 au lait\r\n");
  ASSERT_TRUE(
      test::WriteZip((work() / "b.epub").string(),
                     test::EpubEntries(test::Opf("<dc:title>B</dc:title>",
                                                 "<item id=\"c\" href=\"c.xhtml\" "
                                                 "media-type=\"application/xhtml+xml\"/>",
                                                 "<itemref idref=\"c\"/>"),
                                       {{"OEBPS/c.xhtml", test::Xhtml("<p>Some words.</p>")}})));
  fs::create_directory(work() / "out");
  const std::vector<std::string> cases[] = {
      {"build", "plain.txt", "-o", "out/plain.tvl"},
      {"build", "utf8.txt", "-o", "out/utf8.tvl"},
      {"build", "b.epub", "-o", "out/b.tvl"},
      {"text", "b.epub", "-o", "out/b.txt"},
      {"render", "utf8.txt", "--codepage", "auto", "-o", "out/u.png"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const Outcome run = Wait(Start(args, {{"TMPDIR", tmpdir}}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(work() / args.back()));
  }
  std::vector<std::string> hidden;
  for (const auto& e : fs::directory_iterator(work() / "out"))
    if (e.path().filename().string()[0] == '.') hidden.push_back(e.path().filename());
  EXPECT_EQ(hidden, std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(tmpdir));
}

TEST_F(Tvl, OutputOnAnotherFileSystemIsCopied) {
  struct stat a, b;
  if (stat("/dev/shm", &b) != 0 || stat(tmp().c_str(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at hand";
  std::string shmDir = "/dev/shm/tvl-test-" + std::to_string(getpid());
  fs::create_directory(shmDir);
  Write("abc.txt", "abc");
  Outcome run = Tool({"build", "abc.txt", "-o", shmDir + "/abc.tvl"});
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat st;
  ASSERT_EQ(stat((shmDir + "/abc.tvl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_size, 1361);
  size_t entries = std::distance(fs::directory_iterator(shmDir), fs::directory_iterator());
  EXPECT_EQ(entries, 1u);  // no partial copy left beside it
  EXPECT_TRUE(TmpEntries().empty());
  fs::remove_all(shmDir);
}

// Reads a fifo to its end while `run` writes into it.
std::string ReadFifoWhile(const fs::path& fifo, const std::function<void()>& start) {
  start();
  int fd = open(fifo.c_str(), O_RDONLY);  // returns once the writer has opened it
  std::string bytes;
  char chunk[4096];
  for (ssize_t n; fd >= 0 && (n = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, n);
  if (fd >= 0) close(fd);
  return bytes;
}

// A device, a fifo, a link or standard output as OUTPUT stays what it is and gets the bytes;
// the same for the font makers. A regular file is still replaced (the other tests).
TEST_F(Tvl, OutputsThatAreNotPlainFilesGetTheBytesAndStayWhatTheyAre) {
  Write("abc.txt", "abc");
  ASSERT_EQ(Tool({"build", "abc.txt", "-o", "ref.tvl"}).status, 0);
  const std::string book = ReadFile((work() / "ref.tvl").string());
  // One glyph is enough for a font.
  Write("one.hex", "0041:0000000018242442427E424242420000\n");
  ASSERT_EQ(Tool({"qzf0-font", "--codepage", "0", "--from", "one.hex", "-o", "ref.qzf"}).status, 0);
  const std::string font = ReadFile((work() / "ref.qzf").string());
  ASSERT_EQ(Tool({"render", "ref.tvl", "1", "-o", "ref.png"}).status, 0);
  const std::string picture = ReadFile((work() / "ref.png").string());

  struct Case {
    std::vector<std::string> args;
    const std::string* bytes;
  };
  const Case cases[] = {
      {{"build", "abc.txt", "-o", "OUT"}, &book},
      {{"qzf0-font", "--codepage", "0", "--from", "one.hex", "-o", "OUT"}, &font},
      {{"gb2312-font", "--from", "one.hex", "-o", "OUT"}, nullptr},
      {{"render", "ref.tvl", "1", "-o", "OUT"}, &picture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto with = [&](const std::string& output) {
      std::vector<std::string> args = c.args;
      std::replace(args.begin(), args.end(), std::string("OUT"), output);
      return args;
    };
    // /dev/null stays the character device it is.
    Outcome null = Tool(with("/dev/null"));
    EXPECT_EQ(null.status, 0) << null.err;
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // Standard output.
    Outcome out = Tool(with("-"));
    EXPECT_EQ(out.status, 0) << out.err;
    if (c.bytes) {
      EXPECT_EQ(out.out, *c.bytes);
    }

    // A fifo is written into, and is still a fifo afterwards.
    const fs::path fifo = work() / "out.fifo";
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t pid = -1;
    std::string got = ReadFifoWhile(fifo, [&] { pid = Start(with("out.fifo")); });
    Outcome run = Wait(pid);
    EXPECT_EQ(run.status, 0) << run.err;
    if (c.bytes) {
      EXPECT_EQ(got, *c.bytes);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A link is written through, to an existing file and to a file it names that is missing.
    for (const char* target : {"old.bin", "new.bin"}) {
      fs::remove(work() / "old.bin");
      fs::remove(work() / "new.bin");
      fs::remove(work() / "link");
      Write("old.bin", "old contents");
      fs::create_symlink(target, work() / "link");
      Outcome linked = Tool(with("link"));
      EXPECT_EQ(linked.status, 0) << linked.err;
      EXPECT_TRUE(fs::is_symlink(work() / "link"));
      if (c.bytes) {
        EXPECT_EQ(ReadFile((work() / target).string()), *c.bytes) << target;
      }
    }
    EXPECT_TRUE(TmpEntries().empty());
  }

  // A block device is refused and left alone (a node of our own, for a device that need not
  // exist: nothing opens it).
  const fs::path disk = work() / "disk";
  if (mknod(disk.c_str(), S_IFBLK | 0600, makedev(7, 250)) == 0) {
    for (const Case& c : cases) {
      std::vector<std::string> args = c.args;
      std::replace(args.begin(), args.end(), std::string("OUT"), std::string("disk"));
      Outcome run = Tool(args);
      EXPECT_EQ(run.status, 1) << c.args[0];
      EXPECT_NE(run.err.find("cannot write disk: it is a block device"), std::string::npos)
          << run.err;
      EXPECT_TRUE(fs::is_block_file(disk));
    }
  }
}

// A book rebuilt over an older one keeps that one's permissions, through a link too; a new book
// gets 0666 less the umask. Nothing is left beside it under a temporary name.
TEST_F(Tvl, RebuildingKeepsTheModeOfTheBookItReplaces) {
  Write("abc.txt", "abc");
  struct Case {
    const char* output;
    const char* file;  // what gets the bytes
    mode_t before;     // 0: no book yet
    mode_t after;
  };
  const Case cases[] = {
      {"new.tvl", "new.tvl", 0, 0640},
      {"private.tvl", "private.tvl", 0600, 0600},
      {"link.tvl", "target.tvl", 0600, 0600},
      {"group.tvl", "group.tvl", 0664, 0664},
  };
  fs::create_symlink("target.tvl", work() / "link.tvl");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const fs::path file = work() / c.file;
    if (c.before) {
      Write(c.file, "an older book");
      ASSERT_EQ(chmod(file.c_str(), c.before), 0);
    }
    Outcome run = Tool({"build", "abc.txt", "-o", c.output});
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.after);
    EXPECT_EQ(st.st_size, 1361);
  }
  EXPECT_TRUE(fs::is_symlink(work() / "link.tvl"));
  for (const auto& e : fs::directory_iterator(work()))
    EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
}

// Beyond a file size limit the build fails as any failed write does: one line, exit 1, nothing
// left, where the signal of the limit used to end it with 153 and no word.
TEST_F(Tvl, AFileSizeLimitFailsTheBuildInWords) {
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "Line " + std::to_string(i) + " of it.\r\n";
  Write("big.txt", text);
  tvl_.SetFileSizeLimit(16384);
  Outcome run = Tool({"build", "big.txt", "-o", "big.tvl"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  const std::string said = AfterTheCodePageLine(run.err);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << run.err;
  EXPECT_FALSE(fs::exists(work() / "big.tvl"));
  EXPECT_TRUE(TmpEntries().empty());
}

// A temporary directory that fills up is named as the user set it, and is left empty.
TEST_F(Tvl, AFullTemporaryDirectoryIsNamedAsGiven) {
  test::TinyTmpfs small(16 * 1024);
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs";
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "Line " + std::to_string(i) + " of it.\r\n";
  Write("big.txt", text);
  Write("utf8.txt", text + "caf\xc3\xa9\r\n");
  const std::vector<std::string> cases[] = {
      {"build", "big.txt", "-o", "big.tvl"},
      {"build", "utf8.txt", "-o", "big.tvl"},
      {"render", "big.txt", "--codepage", "0", "-o", "big.png"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1] + " " + args[0]);
    Outcome run = Wait(Start(args, {{"TMPDIR", small.path().string()}}));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(" in " + small.path().string() + ": No space left on device\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("tvl-"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(small.path()));
  }
}

// Starts tvl in `cwd` with its standard output on `fd`, stderr into cwd/stderr.txt and TMPDIR
// set to `tmpdir` (on top of `env`).
pid_t StartOnFd(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& tmpdir,
                int fd, std::map<std::string, std::string> env = {}) {
  std::vector<std::string> argv = {TvlPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  test::ChildOptions options;
  options.cwd = cwd;
  options.outFd = fd;
  options.err = "stderr.txt";
  options.env = std::move(env);
  options.env["TMPDIR"] = tmpdir.string();
  return test::StartChild(argv, options);
}

// What the child of StartOnFd said on stderr; the file is removed.
std::string TakeStderr(const fs::path& cwd) {
  std::string err = ReadFile((cwd / "stderr.txt").string());
  fs::remove(cwd / "stderr.txt");
  return err;
}

// Runs tvl with its standard output on `fd`.
Outcome ToolWithStdout(const std::vector<std::string>& args, const fs::path& cwd,
                       const fs::path& tmpdir, int fd) {
  Outcome run;
  run.status = test::WaitChild(StartOnFd(args, cwd, tmpdir, fd));
  run.err = TakeStderr(cwd);
  return run;
}

// Output that does not arrive is a failure of the command, said in one line: a full device,
// and a pipe whose reader is gone while SIGPIPE is ignored.
TEST_F(Tvl, AFailedWriteToStandardOutputFailsTheCommand) {
  Write("abc.txt", "abc");
  ASSERT_EQ(Tool({"build", "abc.txt", "-o", "abc.tvl"}).status, 0);
  const std::vector<std::string> cases[] = {
      {"info", "abc.tvl"},
      {"info", "abc.tvl", "--json"},
      {"fonts"},
      {"page", "abc.tvl", "1"},
      {"render", "abc.tvl", "--text"},
      {"render", "abc.tvl", "-o", "-"},
      {"build", "abc.txt", "-o", "-"},
      {"--help"},
      {"--version"},
      {"info", "--help"},
  };
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);
  // An ignored signal stays ignored in the child.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    for (int fd : {full, pipeEnds[1]}) {
      SCOPED_TRACE(joined + (fd == full ? "> /dev/full" : "| (closed)"));
      Outcome run = ToolWithStdout(args, work(), tmp(), fd);
      EXPECT_EQ(run.status, 1) << run.err;
      const std::string said = AfterTheCodePageLine(run.err);
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << run.err;
      EXPECT_NE(run.err.find(fd == full ? "No space left on device" : "Broken pipe"),
                std::string::npos)
          << run.err;
    }
  }
  sigaction(SIGPIPE, &old, nullptr);
  close(full);
  close(pipeEnds[1]);
  EXPECT_TRUE(TmpEntries().empty());
}

// OUTPUT naming INPUT, whatever the spelling, is refused before anything is written.
// An OUTPUT that is a file the command reads, by any spelling or link, is refused by every
// command with the same words, and nothing is written: not the input, not beside it.
TEST_F(Tvl, OutputThatIsTheInputIsRefused) {
  const std::string text = "the text that must survive";
  Write("s.txt", text);
  fs::create_directory(work() / "sub");
  fs::create_hard_link(work() / "s.txt", work() / "hard.txt");
  fs::create_symlink("s.txt", work() / "soft.txt");
  ASSERT_EQ(Tool({"build", "s.txt", "-o", "book.tvl"}).status, 0);
  Write("one.hex", "0041:0000000018242442427E424242420000\n");
  ASSERT_TRUE(
      test::WriteZip((work() / "b.epub").string(),
                     test::EpubEntries(test::Opf("<dc:title>B</dc:title>",
                                                 "<item id=\"c\" href=\"c.xhtml\" "
                                                 "media-type=\"application/xhtml+xml\"/>",
                                                 "<itemref idref=\"c\"/>"),
                                       {{"OEBPS/c.xhtml", test::Xhtml("<p>Some words.</p>")}})));
  std::map<std::string, std::string> before;
  for (const auto& e : fs::directory_iterator(work()))
    if (e.is_regular_file()) before[e.path().filename()] = ReadFile(e.path().string());
  const std::vector<std::string> cases[] = {
      {"build", "s.txt", "-o", "s.txt"},
      {"build", "s.txt", "-o", "./s.txt"},
      {"build", "s.txt", "-o", "sub/../s.txt"},
      {"build", "s.txt", "-o", "hard.txt"},
      {"build", "s.txt", "-o", "soft.txt"},
      {"text", "s.txt", "-o", "s.txt"},
      {"text", "b.epub", "-o", "b.epub"},
      {"render", "book.tvl", "-o", "book.tvl"},
      {"render", "book.tvl", "all", "--sheet", "-o", "book.tvl"},
      {"render", "s.txt", "--codepage", "0", "-o", "hard.txt"},
      {"render", "b.epub", "-o", "b.epub"},
      {"render", "b.epub", "--codepage", "auto", "-o", "b.epub"},
      {"gb2312-font", "--from", "one.hex", "-o", "one.hex"},
      {"qzf0-font", "--codepage", "0", "--from", "one.hex", "-o", "one.hex"},
  };
  for (const auto& args : cases) {
    const std::string output = args.back();
    SCOPED_TRACE(args[0] + " " + output);
    const Outcome run = Tool(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tvl " + args[0] + ": " + output + " is the INPUT itself; give another OUTPUT\n");
    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(work()))
      if (e.is_regular_file()) after[e.path().filename()] = ReadFile(e.path().string());
    EXPECT_EQ(after, before);
    EXPECT_TRUE(TmpEntries().empty());
  }
  EXPECT_TRUE(fs::is_symlink(work() / "soft.txt"));
}

// A name the locale's charset cannot hold travels in the book's code page and says so; a name
// charset that would put NUL bytes or byte-order marks into names is refused before any work.
TEST_F(Tvl, NamesTheLocaleCannotHoldAndCharsetsThatCannotCarryNames) {
  Write("text.txt", "some text");
  fs::create_directories(work() / "font");
  std::ofstream(work() / "font" / "GB2312X16.fft", std::ios::binary) << test::Gb2312File();
  {
    const test::ScopedEnv env = test::NameLocale("en_US.UTF-8");
    const Outcome run =
        Tool({"build", "text.txt", "-o", "n.tvl", "--codepage", "gb2312", "--name", "說明書"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("tvl build: the book name 說明書 is made simplified (说明书) and is "
                           "written in GB2312, the charset of the book's code page: the name "
                           "charset CP1252 of the locale cannot hold it\n"),
              std::string::npos)
        << run.err;
    std::string error;
    EXPECT_EQ(CBookFile::Open((work() / "n.tvl").string(), &error)->Info().bookName,
              "\xCB\xB5\xC3\xF7\xCA\xE9");
    EXPECT_NE(Tool({"info", "n.tvl"}).out.find("book name:      说明书\n"), std::string::npos);
    // A name the locale holds says nothing.
    EXPECT_EQ(AfterTheCodePageLine(
                  Tool({"build", "text.txt", "-o", "n.tvl", "--name", "Caf\xC3\xA9"}).err),
              "");
  }
  for (const char* charset : {"UTF-16", "UTF-32", "UTF-16LE", "UTF-8", "NO-SUCH-SET"}) {
    SCOPED_TRACE(charset);
    const test::ScopedEnv env("TAVOLIN_NAME_CHARSET", charset);
    const Outcome run = Tool({"build", "text.txt", "-o", "refused.tvl"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("TAVOLIN_NAME_CHARSET"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(work() / "refused.tvl"));
  }
  const test::ScopedEnv env("TAVOLIN_NAME_CHARSET", "KOI8-R");
  EXPECT_EQ(Tool({"build", "text.txt", "-o", "koi.tvl"}).status, 0);
}

// A damaged book says what is wrong with it: an index cut short, a page that starts outside the
// compressed text; a crafted name cannot drive the terminal; a page number names its bound.
TEST_F(Tvl, DamagedBooksAndCraftedNamesAreSaidPlainly) {
  Write("abc.txt", "abc");
  // A converted name has its control bytes replaced; raw names keep them, as a crafted book
  // would hold them.
  ASSERT_EQ(Tool({"build", "abc.txt", "-o", "abc.tvl", "--name", "a\x1b[2Jb\nc"}).status, 0);
  EXPECT_NE(Tool({"info", "abc.tvl"}).out.find("book name:      a_[2Jb_c\n"), std::string::npos);
  std::optional<test::ScopedEnv> raw;
  raw.emplace("TAVOLIN_NAME_CHARSET", "raw");
  ASSERT_EQ(Tool({"build", "abc.txt", "-o", "abc.tvl", "--name", "a\x1b[2Jb\nc"}).status, 0);
  raw.reset();
  const std::string book = ReadFile((work() / "abc.tvl").string());

  Outcome info = Tool({"info", "abc.tvl"});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("book name:      a\\x1B[2Jb\\x0Ac\n"), std::string::npos) << info.out;

  // One page: two index entries at the end of the file. Without the last one the index is cut
  // short; without both as well.
  for (size_t cut : {4, 8}) {
    SCOPED_TRACE(cut);
    Write("cut.tvl", book.substr(0, book.size() - cut));
    const std::string want =
        "tvl info: cut.tvl: the page index is cut short: " + std::to_string(2 - cut / 4) +
        " of 2 entries\n";
    for (const char* json : {"", "--json"}) {
      std::vector<std::string> args = {"info", "cut.tvl"};
      if (*json) args.push_back(json);
      Outcome run = Tool(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, want);
      EXPECT_NE(run.out.find("1"), std::string::npos);  // the fields are still shown
    }
    // The page is said to be cut short, not missing, and nothing is drawn of it.
    const std::string cutShort = want.substr(std::string("tvl info: cut.tvl: ").size());
    Outcome read = Tool({"page", "cut.tvl", "1"});
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(read.err, "tvl page: " + cutShort);
    Outcome drawn = Tool({"render", "cut.tvl", "-o", "cut.png"});
    EXPECT_EQ(drawn.status, 1);
    EXPECT_EQ(drawn.err, "tvl render: " + cutShort);
    EXPECT_FALSE(fs::exists(work() / "cut.png"));
  }

  // The first page's position moved past the end of the compressed text.
  std::string moved = book;
  const size_t first = moved.size() - 8;
  moved[first] = '\xFF';
  moved[first + 1] = '\xFF';
  moved[first + 2] = '\x7F';
  Write("moved.tvl", moved);
  Outcome page = Tool({"page", "moved.tvl", "1"});
  EXPECT_EQ(page.status, 1);
  EXPECT_EQ(page.err, "tvl page: page 1 starts outside the compressed text\n");

  for (const char* number : {"0", "65536", "1234567"}) {
    Outcome run = Tool({"page", "abc.tvl", number});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("the page number must be 1 to 65535"), std::string::npos) << run.err;
  }
}

// Runs tvl with its standard output on a terminal (the slave end of a pty) and gives what the
// terminal received.
Outcome ToolOnTerminal(const std::vector<std::string>& args, const fs::path& cwd,
                       const fs::path& tmpdir, const std::map<std::string, std::string>& env = {}) {
  test::PtyPair pty;
  EXPECT_TRUE(pty.ok());
  const int slave = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
  EXPECT_GE(slave, 0);
  const pid_t pid = StartOnFd(args, cwd, tmpdir, slave, env);
  close(slave);
  Outcome run;
  run.status = test::WaitChild(pid);
  const std::vector<uint8_t> bytes = pty.Read(1 << 20, std::chrono::milliseconds(200));
  run.out.assign(bytes.begin(), bytes.end());
  run.err = TakeStderr(cwd);
  return run;
}

// Escape sequences of a crafted book (a window title, a cleared screen, OSC 52 setting the
// clipboard, C1 controls) reach a terminal escaped; a file or pipe gets the bytes as they are.
TEST_F(Tvl, ControlCharactersOfABookNeverDriveTheTerminal) {
  const std::string text =
      "a\x1b]0;title\x07"
      "b\x1b[2Jc\x1b]52;c;ZXZpbA==\x07"
      "d\x9b"
      "1me\r\nend";
  Write("crafted.txt", text);
  const std::map<std::string, std::string> latin1 = {{"TAVOLIN_NAME_CHARSET", "ISO-8859-1"}};
  {
    std::vector<std::string> argv = {TvlPath(),
                                     "build",
                                     "crafted.txt",
                                     "-o",
                                     "crafted.tvl",
                                     "--input-encoding",
                                     "raw",
                                     "--name",
                                     "n\xc2\x9b"
                                     "1m"};
    test::ChildOptions options;
    options.cwd = work();
    options.env = latin1;
    options.env["TMPDIR"] = tmp().string();
    ASSERT_EQ(test::WaitChild(test::StartChild(argv, options)), 0);
  }
  struct Case {
    std::vector<std::string> args;
    std::string shown;  // on a terminal
  };
  const Case cases[] = {
      {{"page", "crafted.tvl", "1"},
       "a\\x1B]0;title\\x07b\\x1B[2Jc\\x1B]52;c;ZXZpbA==\\x07d\\x9B1me\r\nend"},
      // CP1252 0x9B is a quotation mark, no control.
      {{"page", "crafted.tvl", "1", "--utf8"},
       "a\\x1B]0;title\\x07b\\x1B[2Jc\\x1B]52;c;ZXZpbA==\\x07d\u203a1me\r\nend"},
      {{"info", "crafted.tvl"}, "book name:      n\\u009B1m\n"},
      {{"info", "crafted.tvl", "--json"}, "\"bookName\": \"n\\u009b1m\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Outcome run = ToolOnTerminal(c.args, work(), tmp(), latin1);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  }
  // Into a file: the page's bytes as the book holds them.
  Outcome file = Tool({"page", "crafted.tvl", "1"});
  EXPECT_EQ(file.status, 0);
  EXPECT_EQ(file.out, text);
}

// --font-dir must name a directory: an empty value made every font name a path from the root
// ("--font passwd" opened /passwd), and a missing path, a file or a loop were taken silently.
TEST_F(Tvl, AFontDirThatIsNoDirectoryIsRefused) {
  Write("abc.txt", "abc");
  Write("plain", "x");
  fs::create_symlink("loop", work() / "loop");
  ASSERT_EQ(Tool({"build", "abc.txt", "-o", "abc.tvl"}).status, 0);
  struct Case {
    std::string dir;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"", 2, ": --font-dir needs a directory, not an empty value\n"},
      {"missing", 1, ": --font-dir missing: No such file or directory\n"},
      {"plain", 1, ": --font-dir plain: Not a directory\n"},
      {"loop", 1, ": --font-dir loop: Too many levels of symbolic links\n"},
  };
  const std::vector<std::string> commands[] = {
      {"build", "abc.txt", "-o", "x.tvl"},
      {"render", "abc.tvl", "-o", "x.png"},
      {"fonts"},
      {"send", "/dev/null", "abc.txt", "0"},
  };
  for (const Case& c : cases) {
    for (std::vector<std::string> args : commands) {
      SCOPED_TRACE(args[0] + " --font-dir '" + c.dir + "'");
      args.push_back("--font-dir=" + c.dir);
      Outcome run = Tool(args);
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(run.err.rfind("tvl " + args[0] + c.message, 0), 0u) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
  EXPECT_FALSE(fs::exists(work() / "x.tvl"));
  EXPECT_FALSE(fs::exists(work() / "x.png"));
  // A directory is taken, through a link too.
  fs::create_directory(work() / "fonts");
  fs::create_symlink("fonts", work() / "fonts-link");
  EXPECT_EQ(Tool({"fonts", "--font-dir", "fonts-link"}).status, 0);
}

// A line that gives back every byte (a loopback plug) was taken for a handheld: "session open",
// then 10.7 s of waiting and a transfer error. The echo is seen in the first exchange.
TEST_F(Tvl, ALineThatEchoesIsNoHandheld) {
  Write("abc.txt", "abc");
  test::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const int keep = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);  // no hang-up between opens
  ASSERT_GE(keep, 0);
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    while (!stop) {
      const std::vector<uint8_t> bytes = pty.Read(4096, std::chrono::milliseconds(5));
      if (!bytes.empty()) pty.Write(bytes);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  Outcome run = Tool({"send", pty.slavePath(), "abc.txt", "0", "--connect-timeout", "20"});
  const auto took = std::chrono::steady_clock::now() - start;
  stop = true;
  echo.join();
  close(keep);
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("did not answer: the line gives back every byte sent to it"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("session open"), std::string::npos) << run.err;
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_TRUE(TmpEntries().empty());
}

// A GB2312 glyph file that is there but is none is named as such, not as missing: a file of
// the wrong length, a directory, and (where the suggested "tvl gb2312-font" used to hang) a
// fifo, a link loop or a dangling link under its name.
TEST_F(Tvl, AGlyphFileOfTheWrongShapeIsNotCalledMissing) {
  WithoutInstalledFonts();
  Write("zh.txt", "\xD6\xD0");
  const fs::path glyphs = work() / "font" / "GB2312X16.fft";
  const std::string notGlyphs = "GB2312X16.fft is not a 16 x 16 GB2312 glyph file ";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string said;
  };
  const Case cases[] = {
      {"short", [&] { std::ofstream(glyphs) << std::string(1000, '\0'); },
       notGlyphs + "(1000 bytes, want 243648)"},
      {"long", [&] { std::ofstream(glyphs) << std::string(243649, '\0'); },
       notGlyphs + "(243649 bytes, want 243648)"},
      {"directory", [&] { fs::create_directory(glyphs); },
       notGlyphs + "(a directory, want 243648)"},
      {"fifo", [&] { mkfifo(glyphs.c_str(), 0600); },
       "GB2312X16.fft is a fifo, not a glyph file; remove it, then make it with: tvl gb2312-font"},
      {"loop", [&] { fs::create_symlink("GB2312X16.fft", glyphs); },
       "GB2312X16.fft: Too many levels of symbolic links; make it with: tvl gb2312-font"},
      {"dangling", [&] { fs::create_symlink("gone.fft", glyphs); },
       "GB2312X16.fft: No such file or directory; make it with"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(glyphs);
    c.make();
    Outcome run = Tool({"build", "zh.txt", "-o", "zh.tvl", "--codepage", "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("missing"), std::string::npos) << run.err;
  }
}

// A glyph file in the working directory, outside every font folder, gave a book naming no font
// ("the font   cannot be opened ... and the book still names  ") where tvl send refused the
// text; both refuse it now, saying where the file is and where it belongs.
TEST_F(Tvl, AGlyphFileOutsideTheFontFoldersIsRefusedAlike) {
  WithoutInstalledFonts();
  Write("zh.txt", "\xD6\xD0");
  std::ofstream(work() / "GB2312X16.fft", std::ios::binary) << test::Gb2312File();
  const std::string want =
      "GB2312X16.fft is in the working directory, where font files are not "
      "listed; move it to " +
      fs::canonical(work()).string() + "/font/GB2312X16.fft";
  Outcome build = Tool({"build", "zh.txt", "-o", "zh.tvl", "--codepage", "2"});
  EXPECT_EQ(build.status, 1);
  EXPECT_NE(build.err.find(want), std::string::npos) << build.err;
  EXPECT_FALSE(fs::exists(work() / "zh.tvl"));
  Outcome render = Tool({"render", "zh.txt", "--codepage", "2", "-o", "zh.png"});
  EXPECT_EQ(render.status, 1);
  EXPECT_NE(render.err.find(want), std::string::npos) << render.err;
  Outcome send = Tool({"send", "/dev/null", "zh.txt", "2", "--connect-timeout", "0.1"});
  EXPECT_NE(send.status, 0);
  EXPECT_NE(send.err.find("left out zh.txt: no font for GB2312 text: " + want), std::string::npos)
      << send.err;
  EXPECT_TRUE(TmpEntries().empty());
}

// The font maker writes into a fifo only when -o names it: a fifo at its default place, which
// the build's advice used to send the user into, is refused at once, not waited on.
TEST_F(Tvl, TheFontMakerNeverWaitsOnAFifoItWasNotGiven) {
  const fs::path glyphs = work() / "font" / "GB2312X16.fft";
  ASSERT_EQ(mkfifo(glyphs.c_str(), 0600), 0);
  Write("one.hex", "0041:0000000018242442427E424242420000\n");
  const pid_t pid = Start({"gb2312-font", "--from", "one.hex"});
  const std::optional<int> status = test::WaitChildFor(pid, std::chrono::seconds(10));
  if (!status) kill(pid, SIGKILL);
  Outcome run = Wait(pid);
  ASSERT_TRUE(status) << "tvl gb2312-font waited on the fifo";
  EXPECT_EQ(*status, 1);
  EXPECT_NE(run.err.find("cannot write font/GB2312X16.fft: it is a fifo"), std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::is_fifo(glyphs));
}

// Every font folder is read: ./font holding only a QZF0 font used to hide the installed (or
// the user's) glyph file, and a GB2312 book failed as "missing". The first folder that holds a
// name wins, and tvl fonts says which folder each file comes from.
TEST_F(Tvl, EachFontFileIsLookedUpThroughEveryFolder) {
  std::ofstream(work() / "font" / "cyr.qzf", std::ios::binary) << test::Qzf0File(1, 36, 6, 12);
  std::ofstream(work() / "font" / "both.qzf", std::ios::binary) << test::Qzf0File(1, 36, 6, 12);
  const fs::path data = dir_.path() / "data";
  const fs::path dataFont = data / "tavolin" / "font";
  fs::create_directories(dataFont);
  std::ofstream(dataFont / "GB2312X16.fft", std::ios::binary) << test::Gb2312File();
  std::ofstream(dataFont / "both.qzf", std::ios::binary) << test::Qzf0File(3, 36, 6, 12);
  Write("zh.txt", "\xD6\xD0");
  test::ScopedEnv dataHome("XDG_DATA_HOME", data.c_str());
  Outcome build = Tool({"build", "zh.txt", "-o", "zh.tvl", "--codepage", "2"});
  EXPECT_EQ(build.status, 0) << build.err;
  Outcome info = Tool({"info", "zh.tvl"});
  EXPECT_NE(info.out.find("font family:    GB2312X16\n"), std::string::npos) << info.out;

  Outcome fonts = Tool({"fonts"});
  EXPECT_EQ(fonts.status, 0) << fonts.err;
  const std::string workFont = fs::canonical(work()).string() + "/font/";
  const std::string dataFolder = dataFont.string() + "/";
  for (const std::string& line :
       {"GB2312X16.fft                        2 GB2312       yes      " + dataFolder + "\n",
        "cyr.qzf                              1 Cyrillic     yes      " + workFont + "\n",
        // In both folders: the first one's file, a Cyrillic font, not the Latin2 one.
        "both.qzf                             1 Cyrillic     yes      " + workFont + "\n",
        "font directory: " + workFont + " (./font of the working directory)\nfont directory: " +
            dataFolder + " (the user's data directory)\n"})
    EXPECT_NE(fonts.out.find(line), std::string::npos) << line << "\n" << fonts.out;
  EXPECT_EQ(fonts.out.find("3 Latin2       yes"), std::string::npos) << fonts.out;
  // --font-dir puts its folder alone.
  Outcome given = Tool({"fonts", "--font-dir", "font"});
  EXPECT_EQ(given.out.find("GB2312X16.fft "), std::string::npos) << given.out;
}

// A font that cannot be opened, or one made for another code page, still builds the book with
// the names given, and the user is told which font the pages were laid out in.
TEST_F(Tvl, BuildSaysWhichFontThePagesWereLaidOutIn) {
  Write("a.txt", "some text");
  struct Case {
    std::vector<std::string> fonts;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {{"--family", "QZExternal", "--font", "absent.qzf"},
       "tvl build: warning: the font QZExternal absent.qzf cannot be opened; the pages are laid "
       "out in QZInternal normal, the default font of code page 0, and the book still names "
       "QZExternal absent.qzf\n"},
      {{"--family", "NoSuchFamily", "--font", "normal"},
       "tvl build: warning: the font NoSuchFamily normal cannot be opened; the pages are laid out "
       "in QZInternal normal, the default font of code page 0, and the book still names "
       "NoSuchFamily normal\n"},
      {{"--family", "Rom", "--font", "cyrillicNormal"},
       "tvl build: warning: the pages are laid out in Rom cyrillicNormal, a font for code page 1; "
       "the text is code page 0\n"},
      {{"--family", "QZInternal", "--font", "bold"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"build", "a.txt", "-o", "a.tvl"};
    args.insert(args.end(), c.fonts.begin(), c.fonts.end());
    Outcome run = Tool(args);
    SCOPED_TRACE(c.fonts.empty() ? "defaults" : c.fonts[3]);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(AfterTheCodePageLine(run.err), c.warning);
    if (!c.fonts.empty()) {
      EXPECT_NE(Tool({"info", "a.tvl"}).out.find("font name:      " + c.fonts[3] + "\n"),
                std::string::npos);  // the header keeps the name given
    }
  }
}

TEST_F(Tvl, FontsListsTheCatalogueOfTheFontDirectory) {
  std::string qzf0 = test::Qzf0File(1, 36, 6, 12);
  fs::create_directories(work() / "fonts");
  std::ofstream(work() / "fonts" / "cyr.qzf", std::ios::binary) << qzf0;
  Outcome run = Tool({"fonts", "--font-dir", "fonts"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("QZInternal   normal"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Rom          latin2Normal"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("QZExternal   cyr.qzf                              1 Cyrillic     yes"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("GB2312X16    (none)"), std::string::npos) << run.out;
}

TEST_F(Tvl, FontsSaysWhichFontDirectoryItRead) {
  WithoutInstalledFonts();
  // Without ./font the user's data directory serves; with neither, the line says where it looked.
  fs::remove_all(work() / "font");
  const fs::path data = dir_.path() / "data";
  fs::create_directories(data / "tavolin/font");
  std::ofstream(data / "tavolin/font/cyr.qzf", std::ios::binary) << test::Qzf0File(1, 36, 6, 12);
  Write("zh.txt", "\xD6\xD0");
  Outcome fromData, none, noneBuild, fromWork;
  {
    test::ScopedEnv dataHome("XDG_DATA_HOME", data.c_str());
    fromData = Tool({"fonts"});
    fs::remove_all(data);
    none = Tool({"fonts"});
    noneBuild = Tool({"build", "zh.txt", "-o", "zh.tvl", "--codepage", "gb2312"});
    fs::create_directories(work() / "font");
    fromWork = Tool({"fonts"});
  }

  const std::string workFont = fs::canonical(work()).string() + "/font/";
  EXPECT_EQ(fromData.status, 0) << fromData.err;
  EXPECT_NE(fromData.out.find("QZExternal   cyr.qzf"), std::string::npos) << fromData.out;
  EXPECT_NE(fromData.out.find("font directory: " + data.string() +
                              "/tavolin/font/ (the user's data directory)\n"),
            std::string::npos)
      << fromData.out;
  EXPECT_NE(none.out.find("font directory: none; looked for " + workFont + ", " + data.string() +
                          "/tavolin/font/, "),
            std::string::npos)
      << none.out;
  // A GB2312 book with no font directory anywhere names every place the glyph file may go.
  EXPECT_EQ(noneBuild.status, 1);
  EXPECT_NE(noneBuild.err.find("none of the font directories exists: " + workFont + ", " +
                               data.string() + "/tavolin/font/, "),
            std::string::npos)
      << noneBuild.err;
  EXPECT_NE(fromWork.out.find("font directory: " + workFont + " (./font of the working directory)"),
            std::string::npos)
      << fromWork.out;
}

// A family or a font given alone names no font, and a --name beyond the 18 bytes of the name
// field loses its end: each used to happen without a word.
TEST_F(Tvl, OptionsTheBookCannotTakeAsGivenAreSaid) {
  Write("a.txt", "some words");
  const std::string defaults =
      "the book gets QZInternal normal, the first font of the catalogue "
      "for code page 0";
  const struct {
    std::vector<std::string> args;
    std::string said;  // "" for no warning
  } cases[] = {
      {{"build", "a.txt", "-o", "a.tvl", "--family", "QZExternal"},
       "tvl build: warning: --family QZExternal without --font names no font: " + defaults +
           "; give --font too\n"},
      {{"build", "a.txt", "-o", "a.tvl", "--font", "bold"},
       "tvl build: warning: --font bold without --family names no font: " + defaults +
           "; give --family too\n"},
      {{"render", "a.txt", "--codepage", "0", "--text", "--family", "Rom"},
       "tvl render: warning: --family Rom without --font names no font: " + defaults +
           "; give --font too\n"},
      {{"build", "a.txt", "-o", "a.tvl", "--name", "nineteen-bytes-abcd"},
       "tvl build: warning: the book name nineteen-bytes-abcd is cut to the 18 bytes of the name "
       "field: the handheld shows nineteen-bytes-abc\n"},
      {{"build", "a.txt", "-o", "a.tvl", "--name", "eighteen-bytes-abc"}, ""},
      {{"build", "a.txt", "-o", "a.tvl", "--family", "QZInternal", "--font", "bold"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome run = Tool(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(AfterTheCodePageLine(run.err), c.said);
  }
  // tvl send says it once for all its books, before building them.
  const Outcome send = Tool({"send", "--family", "QZExternal", "--connect-timeout", "0.1",
                             "/dev/null", "a.txt", "0", "a.txt", "0"});
  EXPECT_EQ(send.err.rfind("tvl send: warning: --family QZExternal without --font names no font: "
                           "each book gets the first font of the catalogue for its code page; "
                           "give --font too\n",
                           0),
            0u)
      << send.err;
  EXPECT_EQ(send.err.find("warning: --family", send.err.find('\n')), std::string::npos) << send.err;
}

TEST_F(Tvl, WarnsWhenTheEndOfTheTextFitsNoPage) {
  // A glyph of 255 rows makes every line of the font taller than the screen: no page holds
  // anything. The book is complete all the same, with no page.
  std::string tall = test::Qzf0File(0, 260, 8, 9);
  test::SetQzf0Glyph(tall, 'T', 8, 255);
  std::ofstream(work() / "font" / "tall.qzf", std::ios::binary) << tall;
  Write("text.txt", "short words\r\nand then a Tall one");
  Outcome run =
      Tool({"build", "text.txt", "-o", "t.tvl", "--family", "QZExternal", "--font", "tall.qzf"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("warning: the text from page 1 on fits no page"), std::string::npos)
      << run.err;
  Outcome plain = Tool({"build", "text.txt", "-o", "p.tvl"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(AfterTheCodePageLine(plain.err), "");
}

// A raw GB2312 text that ends in a lone lead byte loses that half character, and says so in
// those words rather than as a character too large for a page.
TEST_F(Tvl, AGb2312TextEndingInHalfACharacterSaysSo) {
  std::ofstream(work() / "font" / "GB2312X16.fft", std::ios::binary) << test::Gb2312File();
  struct Case {
    std::string text;
    std::string warning;  // empty: no warning at all
  };
  const Case cases[] = {
      {"\xc4\xe3\xba\xc3\xb0",
       "warning: the text ends in half a GB2312 character (a lead byte "
       "at byte 4 with no byte after it), which is left out of the book"},
      {"ab\xc4\xe3\xba", "(a lead byte at byte 4 "},
      {"\xc4\xe3\xba\xc3", ""},
      {"\xc4\xe3\xba\xc3\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write("gb.txt", c.text);
    Outcome run =
        Tool({"build", "gb.txt", "-o", "gb.tvl", "--codepage", "2", "--input-encoding", "raw"});
    EXPECT_EQ(run.status, 0) << run.err;
    if (c.warning.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("fits no page"), std::string::npos) << run.err;
    }
  }
}

// A QZF0 font's name is its file name, at most 35 bytes: such a font is made and listed, a longer
// name is refused before anything is written, since the catalogue would never list it.
TEST_F(Tvl, AFontNameBeyondItsLimitIsRefused) {
  Write("one.hex", "0041:0000000018242442427E424242420000\n");
  fs::create_directories(work() / "font");
  const std::string longest(31, 'f');  // with ".qzf": 35 bytes
  const struct {
    std::string name;
    int status;
  } cases[] = {{longest + ".qzf", 0}, {longest + "g.qzf", 2}, {std::string(40, 'x'), 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome made =
        Tool({"qzf0-font", "--codepage", "0", "--from", "one.hex", "-o", "font/" + c.name});
    EXPECT_EQ(made.status, c.status) << made.err;
    EXPECT_EQ(fs::exists(work() / "font" / c.name), c.status == 0);
    if (c.status != 0) {
      EXPECT_NE(made.err.find("the font name " + c.name + " is " + std::to_string(c.name.size()) +
                              " bytes"),
                std::string::npos)
          << made.err;
    }
  }
  EXPECT_NE(Tool({"fonts"}).out.find(longest + ".qzf"), std::string::npos);
}

// The build makes the GB2312 glyph file where the installed layout has it, beside bin/: the
// programs of a fresh build tree build a Chinese book with no font folder of the user's.
TEST_F(Tvl, TheProgramsFindTheGlyphFileTheBuildMade) {
  const fs::path made =
      fs::path(test::TvlPath()).parent_path().parent_path() / "share/tavolin/font/GB2312X16.fft";
  // The build makes it from Unifont when that is installed.
  if (!fs::exists("/usr/share/unifont/unifont.hex")) GTEST_SKIP() << "no Unifont";
  fs::remove_all(work() / "font");
  Write("zh.txt", "\xD6\xD0\xCE\xC4");
  const std::map<std::string, std::string> env = {
      {"XDG_DATA_HOME", (dir_.path() / "no-data-home").string()}};
  const Outcome build = tvl_.Run({"build", "zh.txt", "-o", "zh.tvl", "--codepage", "gb2312"}, env);
  EXPECT_EQ(build.status, 0) << build.err;
  const Outcome fonts = tvl_.Run({"fonts"}, env);
  EXPECT_NE(fonts.out.find("GB2312X16.fft "), std::string::npos) << fonts.out;
  EXPECT_NE(fonts.out.find(fs::canonical(made.parent_path()).string() + "/"), std::string::npos)
      << fonts.out;
}

TEST_F(Tvl, MadeFontsServeBooks) {
  if (!fs::exists("/usr/share/unifont/unifont.hex")) GTEST_SKIP() << "no Unifont";
  Outcome gb = Tool({"gb2312-font"});
  ASSERT_EQ(gb.status, 0) << gb.err;
  EXPECT_EQ(fs::file_size(work() / "font" / "GB2312X16.fft"), 243648u);
  // 中文 in GB2312, then a line end and ASCII.
  Write("zh.txt", "\xD6\xD0\xCE\xC4\r\nabc");
  Outcome build = Tool({"build", "zh.txt", "-o", "zh.tvl", "--codepage", "gb2312"});
  ASSERT_EQ(build.status, 0) << build.err;
  Outcome page = Tool({"page", "zh.tvl", "1", "--utf8"});
  EXPECT_EQ(page.out, "\xE4\xB8\xAD\xE6\x96\x87\r\nabc");

  Outcome qzf0 = Tool({"qzf0-font", "--codepage", "cyrillic", "-o", "font/cyr.qzf"});
  ASSERT_EQ(qzf0.status, 0) << qzf0.err;
  Write("ru.txt", "\xCF\xF0\xE8\xE2\xE5\xF2");  // Привет in CP1251
  ASSERT_EQ(Tool({"build", "ru.txt", "-o", "ru.tvl", "--codepage", "1", "--family", "QZExternal",
                  "--font", "cyr.qzf"})
                .status,
            0);
  Outcome info = Tool({"info", "ru.tvl"});
  EXPECT_NE(info.out.find("font name:      cyr.qzf\n"), std::string::npos) << info.out;
  EXPECT_EQ(Tool({"page", "ru.tvl", "1", "--utf8"}).out,
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
}

}  // namespace
}  // namespace tavolin

namespace tavolin {
namespace {

// A PNG read back as grey levels, one byte a pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;
  bool Black(int x, int y) const { return grey[static_cast<size_t>(y) * width + x] < 128; }
};

std::optional<Picture> ReadPng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_GRAY;
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.grey.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.grey.data(), 0, nullptr)) return std::nullopt;
  return picture;
}

// The page as CPageRenderer draws it, to compare the pictures with.
PageRaster DrawnPage(const fs::path& book, uint32_t page) {
  std::string error;
  auto renderer = CPageRenderer::Open(book.string(), &error);
  PageRaster raster;
  EXPECT_TRUE(renderer && renderer->DrawPage(page, raster, &error)) << error;
  return raster;
}

// Each picture pixel of `picture` at (left + x * scale .. , top + y * scale ..) is black
// exactly where the page has ink.
void ExpectPageAt(const Picture& picture, const PageRaster& page, int left, int top, int scale) {
  int wrong = 0;
  for (int y = 0; y < PageRaster::kSize * scale; ++y)
    for (int x = 0; x < PageRaster::kSize * scale; ++x)
      if (picture.Black(left + x, top + y) != page.Ink(x / scale, y / scale)) ++wrong;
  EXPECT_EQ(wrong, 0);
}

class TvlRender : public Tvl {
 protected:
  void SetUp() override {
    Tvl::SetUp();
    std::string text;
    for (int i = 0; text.size() < 6000; ++i)
      text += "Line " + std::to_string(i) + " of a story, with words that wrap.\r\n";
    Write("story.txt", text);
    ASSERT_EQ(Tool({"build", "story.txt", "-o", "story.tvl"}).status, 0);
    std::string error;
    auto renderer = CPageRenderer::Open((work() / "story.tvl").string(), &error);
    ASSERT_TRUE(renderer) << error;
    pages_ = renderer->PageCount();
    ASSERT_GT(pages_, 4u);
  }
  std::string Pages() const { return std::to_string(pages_); }
  // STEM.tvl of `lines` one-letter lines, some 13 to a page.
  void BuildLinesBook(const std::string& stem, int lines) const {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "x\r\n";
    Write(stem + ".txt", text);
    ASSERT_EQ(Tool({"build", stem + ".txt", "-o", stem + ".tvl"}).status, 0);
  }
  std::string PastTheEnd() const { return std::to_string(pages_ + 1); }

  uint32_t pages_ = 0;
};

TEST_F(TvlRender, OnePageIsThePageAsDrawnEnlargedByTheScale) {
  for (int scale : {1, 3}) {
    SCOPED_TRACE(scale);
    Outcome run =
        Tool({"render", "story.tvl", "2", "-o", "page.png", "--scale", std::to_string(scale)});
    ASSERT_EQ(run.status, 0) << run.err;
    std::optional<Picture> picture = ReadPng(work() / "page.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 160 * scale);
    EXPECT_EQ(picture->height, 160 * scale);
    ExpectPageAt(*picture, DrawnPage(work() / "story.tvl", 1), 0, 0, scale);
  }
  struct stat st;
  ASSERT_EQ(stat((work() / "page.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // 0666 less the umask 027
  EXPECT_TRUE(TmpEntries().empty());

  // "-": the same picture on standard output.
  Outcome out = Tool({"render", "story.tvl", "2", "-o", "-", "--scale", "3"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, ReadFile((work() / "page.png").string()));
}

TEST_F(TvlRender, SeveralPagesGiveNumberedPicturesOrOneSheet) {
  const fs::path book = work() / "story.tvl";
  ASSERT_EQ(Tool({"render", "story.tvl", "2-3", "-o", "p.png"}).status, 0);
  EXPECT_FALSE(fs::exists(work() / "p.png"));
  for (uint32_t page : {2u, 3u}) {
    std::optional<Picture> picture = ReadPng(work() / ("p-000" + std::to_string(page) + ".png"));
    ASSERT_TRUE(picture) << page;
    ExpectPageAt(*picture, DrawnPage(book, page - 1), 0, 0, 1);
  }

  Outcome sheet = Tool({"render", "story.tvl", "1-3", "--sheet", "-o", "s.png", "--scale", "2"});
  ASSERT_EQ(sheet.status, 0) << sheet.err;
  std::optional<Picture> picture = ReadPng(work() / "s.png");
  ASSERT_TRUE(picture);
  // Three pages in a row, 8 pixels apart and from the edges, numbered below.
  EXPECT_EQ(picture->width, 2 * (8 + 3 * 168));
  EXPECT_EQ(picture->height, 2 * (8 + 160 + 12 + 8));
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    ExpectPageAt(*picture, DrawnPage(book, k), 2 * (8 + 168 * static_cast<int>(k)), 2 * 8, 2);
    EXPECT_TRUE(picture->Black(2 * (8 + 168 * static_cast<int>(k) - 1), 2 * 8)) << "its frame";
  }
  EXPECT_TRUE(TmpEntries().empty());
}

// Several pages go to files of their own: into a directory, or numbered beside a name; never
// beside a device or fifo that -o names (as root "-o /dev/null" filled /dev with them).
TEST_F(TvlRender, SeveralPagesGoToFilesNeverBesideADevice) {
  fs::create_directory(work() / "pages");
  for (const char* folder : {"pages", "pages/"}) {
    SCOPED_TRACE(folder);
    Outcome run = Tool({"render", "story.tvl", "2-3", "-o", folder});
    ASSERT_EQ(run.status, 0) << run.err;
    for (uint32_t page : {2u, 3u}) {
      std::optional<Picture> picture =
          ReadPng(work() / "pages" / ("story-000" + std::to_string(page) + ".png"));
      ASSERT_TRUE(picture) << page;
      ExpectPageAt(*picture, DrawnPage(work() / "story.tvl", page - 1), 0, 0, 1);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(work() / "pages"), fs::directory_iterator()), 2);
  }
  // One page into a directory is named as each of several is.
  Outcome one = Tool({"render", "story.tvl", "4", "-o", "pages/"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(ReadPng(work() / "pages" / "story-0004.png"));
  ASSERT_EQ(mkfifo((work() / "out.fifo").c_str(), 0600), 0);
  std::vector<std::string> streams = {"/dev/null", "out.fifo"};
  if (mknod((work() / "dev").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) streams.push_back("dev");
  for (const std::string& output : streams) {
    SCOPED_TRACE(output);
    Outcome run = Tool({"render", "story.tvl", "1-3", "-o", output});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("several pages go to a directory or to numbered files"),
              std::string::npos)
        << run.err;
  }
  EXPECT_FALSE(fs::exists("/dev/null-0001"));
  for (const auto& e : fs::directory_iterator(work()))
    EXPECT_EQ(e.path().filename().string().find("-0001"), std::string::npos) << e.path();
  EXPECT_TRUE(TmpEntries().empty());
}

// A render that fails part-way (the file system fills up) leaves none of its pictures and no
// temporary file, says the errno's words, and an older picture under a page's name stays.
TEST_F(TvlRender, AFailurePartWayLeavesNoPicture) {
  test::TinyTmpfs small(48 * 1024);
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs";
  { std::ofstream(small.path() / "p-0001.png") << "an older picture"; }
  const std::string folder = small.path().string() + "/";
  // The page that failed is named as the user would name it: no private folder, no "//".
  const struct {
    std::string output, sheet, failed;
  } cases[] = {
      {folder + "p.png", "", folder + "p-[0-9]{4}\\.png"},
      {folder + "p.png", "--sheet", folder + "p\\.png"},
      {folder, "", folder + "story-[0-9]{4}\\.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output + " " + c.sheet);
    std::vector<std::string> args = {"render", "story.tvl", "all", "--scale", "16", "-o", c.output};
    if (!c.sheet.empty()) args.push_back(c.sheet);
    Outcome run = Tool(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(std::regex_match(run.err, std::regex("tvl render: cannot write " + c.failed +
                                                     ": No space left on device\n")))
        << run.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(small.path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"p-0001.png"});
    EXPECT_EQ(ReadFile((small.path() / "p-0001.png").string()), "an older picture");
  }
  EXPECT_TRUE(TmpEntries().empty());
}

// A sheet taller than a PNG picture may be is refused before it is drawn, naming the limit.
TEST_F(TvlRender, ASheetTooTallForPngIsRefusedFirst) {
  BuildLinesBook("tall", 60000);
  Outcome run = Tool({"render", "tall.tvl", "all", "--sheet", "--scale", "16", "-o", "t.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("a PNG picture has at most 1000000 a side"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(work() / "t.png"));
}

TEST_F(TvlRender, TextPrintsEachPageInBlockCharacters) {
  Outcome run = Tool({"render", "story.tvl", "1-2", "--text"});
  ASSERT_EQ(run.status, 0) << run.err;
  const PageRaster page = DrawnPage(work() / "story.tvl", 0);
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "page 1 of " + Pages());
  for (int row = 0; row < 80; ++row) {
    ASSERT_TRUE(std::getline(lines, line));
    std::string expected;
    for (int x = 0; x < 160; ++x) {
      const int cell = (page.Ink(x, 2 * row) ? 1 : 0) | (page.Ink(x, 2 * row + 1) ? 2 : 0);
      expected += std::array<const char*, 4>{" ", "\u2580", "\u2584", "\u2588"}[cell];
    }
    ASSERT_EQ(line, expected) << "line " << row;
  }
  std::getline(lines, line);
  EXPECT_EQ(line, "page 2 of " + Pages());
}

TEST_F(TvlRender, ATextIsBuiltInATemporaryPlaceFirst) {
  // A UTF-8 text: taken as tvl build takes it, converted into the code page.
  std::string utf8;
  while (utf8.size() < 4000)
    utf8 += "\xd0\x9a\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0 \xe2\x80\x94 book\r\n";
  Write("utf8.txt", utf8);
  struct Case {
    const char* text;
    std::vector<std::string> font;  // for both tvl build and tvl render
  };
  const Case cases[] = {
      {"story.txt", {"--codepage", "0"}},
      {"story.txt", {"--codepage", "latin2", "--family", "Rom", "--font", "latin2Normal"}},
      {"story.txt", {"--codepage", "0", "--family", "QZInternal", "--font", "title"}},
      {"utf8.txt", {"--codepage", "cyrillic"}},
      {"utf8.txt", {"--codepage", "auto"}},
      // Without --codepage, a file that is no book file is a text with the code page auto
      // chooses, as tvl build takes it.
      {"utf8.txt", {}},
      {"story.txt", {"--family", "QZInternal", "--font", "title"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + (c.font.empty() ? "" : c.font.back()));
    std::vector<std::string> build = {"build", c.text, "-o", "again.tvl"};
    build.insert(build.end(), c.font.begin(), c.font.end());
    ASSERT_EQ(Tool(build).status, 0);
    std::vector<std::string> render = {"render", c.text, "3", "-o", "t.png"};
    render.insert(render.end(), c.font.begin(), c.font.end());
    Outcome run = Tool(render);
    ASSERT_EQ(run.status, 0) << run.err;
    std::optional<Picture> picture = ReadPng(work() / "t.png");
    ASSERT_TRUE(picture);
    ExpectPageAt(*picture, DrawnPage(work() / "again.tvl", 2), 0, 0, 1);
    EXPECT_TRUE(TmpEntries().empty());
  }
}

TEST_F(TvlRender, FailuresWriteNoPicture) {
  // The last two index entries gone: every page but the last two can still be drawn.
  const std::string story = ReadFile((work() / "story.tvl").string());
  Write("cut.tvl", story.substr(0, story.size() - 8));
  Write("named.tvl", "Some text, not a book.\r\n");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"render", "story.tvl", PastTheEnd(), "-o", "x.png"}, 1},
      {{"render", "story.tvl", "2-" + PastTheEnd(), "-o", "x.png"}, 1},
      {{"render", "cut.tvl", "all", "-o", "x.png"}, 1},
      {{"render", "named.tvl", "-o", "x.png"}, 1},  // named as a book, so no text to build
      {{"render", "story.tvl", "-o", "nowhere/x.png"}, 1},
      {{"render", "story.tvl", "0", "-o", "x.png"}, 2},
      {{"render", "story.tvl", "3-2", "-o", "x.png"}, 2},
      {{"render", "story.tvl", "first", "-o", "x.png"}, 2},
      {{"render", "story.tvl"}, 2},  // neither -o nor --text
      {{"render", "story.tvl", "--text", "-o", "x.png"}, 2},
      {{"render", "story.tvl", "2-3", "-o", "-"}, 2},
      {{"render", "story.tvl", "-o", "x.png", "--scale", "0"}, 2},
      {{"render", "story.tvl", "-o", "x.png", "--scale", "17"}, 2},
      {{"render", "story.tvl", "-o", "x.png", "--family", "Rom"}, 2},
      {{"render", "story.txt", "-o", "x.png", "--codepage", "7"}, 2},
      {{"render", "story.tvl", "-o", "x.png", "--input-encoding", "UTF-8"}, 2},
      {{"render", "story.txt", "-o", "x.png", "--codepage", "0", "--input-encoding", "NOPE"}, 2},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    Outcome run = Tool(c.args);
    EXPECT_EQ(run.status, c.status) << joined << run.err;
    EXPECT_FALSE(run.err.empty()) << joined;
  }
  for (const auto& e : fs::directory_iterator(work()))  // no x.png, x-0005.png or partial file
    EXPECT_NE(e.path().filename().string().rfind("x", 0), 0u) << "left behind: " << e.path();
  EXPECT_TRUE(TmpEntries().empty());
}

}  // namespace
}  // namespace tavolin
