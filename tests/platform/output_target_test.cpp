#include "platform/output_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/binary_file.h"
#include "platform/temp_file.h"
#include "platform/temporary_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_tmpfs.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the umask for the scope of the object.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// Runs `work` as the user nobody when the tests run as root, so that a folder's permission bits
// hold (root passes them all), and gives back the line it returned; in this process otherwise.
std::string AsAnOrdinaryUser(const std::function<std::string()>& work) {
  if (::geteuid() != 0) return work();
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string line = "cannot become nobody";
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) line = work();
    int error = 0;
    WriteAll(fds[1], line.data(), line.size(), error);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string line;
  char chunk[512];
  for (ssize_t n; (n = ReadSome(fds[0], chunk, sizeof chunk)) > 0;) line.append(chunk, n);
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return line;
}

// The hidden names a writer leaves in `folder` (none, when all went well).
std::vector<std::string> HiddenNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const std::string& name : Names(folder))
    if (name[0] == '.') names.push_back(name);
  return names;
}

TEST(OutputFile, ReplacesWholeAndKeepsTheModeOfTheFileItReplaces) {
  test::TempDir dir;
  ScopedUmask mask(027);
  struct Case {
    const char* name;
    mode_t before;  // 0: no file there yet
    mode_t after;
  };
  const Case cases[] = {
      {"new.bin", 0, 0640},  // 0666 less the umask
      {"private.tvl", 0600, 0600},
      {"shared.tvl", 0664, 0664},
      {"odd.tvl", 0751, 0751},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / c.name;
    if (c.before) {
      dir.Write(c.name, "old bytes");
      ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    }
    ASSERT_TRUE(WriteOutputFile(path, "new bytes"));
    EXPECT_EQ(ReadFile(path), "new bytes");
    EXPECT_EQ(ModeOf(path), c.after);
  }
  // Through a link: the target is replaced and keeps its mode, the link stays a link.
  fs::create_symlink("private.tvl", dir.path() / "link");
  ASSERT_TRUE(WriteOutputFile(dir.path() / "link", "through the link"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
  EXPECT_EQ(ReadFile(dir.path() / "private.tvl"), "through the link");
  EXPECT_EQ(ModeOf(dir.path() / "private.tvl"), 0600u);
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"link", "new.bin", "odd.tvl", "private.tvl", "shared.tvl"}));
}

TEST(OutputFile, WritesUnderAHiddenNameInTheSameFolderUntilCommitted) {
  test::TempDir dir;
  const fs::path path = dir.path() / "book.tvl";
  dir.Write("book.tvl", "old");
  {
    OutputFile out;
    ASSERT_TRUE(out.Open(path));
    ASSERT_TRUE(out.Write("new"));
    const std::vector<std::string> names = Names(dir.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind(".book.tvl.", 0), 0u) << names[0];
    // Registered: a stop now would remove it.
    EXPECT_EQ(RegisteredTemporaries(), std::vector<std::string>{(dir.path() / names[0]).string()});
    EXPECT_EQ(ReadFile(path), "old");
    // Left without a commit: the old file stays, the hidden one goes.
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"book.tvl"});
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_TRUE(RegisteredTemporaries().empty());

  OutputFile out;
  ASSERT_TRUE(out.Open(path));
  ASSERT_TRUE(out.Write("new"));
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_TRUE(RegisteredTemporaries().empty());
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"book.tvl"});

  // A name as long as a name may be still gets a hidden partner within the limit.
  const std::string longName(255, 'n');
  ASSERT_TRUE(WriteOutputFile(dir.path() / longName, "long"));
  EXPECT_EQ(ReadFile(dir.path() / longName), "long");
}

TEST(OutputFile, ADeviceOrFifoIsWrittenIntoOnlyWhenNamed) {
  test::TempDir dir;
  const fs::path fifo = dir.path() / "GB2312X16.fft";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<fs::path> streams = {fifo, "/dev/null"};
  // A character device node of our own (as root), named like a font file.
  const fs::path node = dir.path() / "node.fft";
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) streams.push_back(node);
  for (const fs::path& path : streams) {
    SCOPED_TRACE(path);
    OutputOptions unnamed;
    unnamed.streamAllowed = false;
    std::string failure;
    // Refused before it is opened: opening a fifo without a reader would wait for ever.
    EXPECT_FALSE(WriteOutputFile(path, "bytes", unnamed, &failure));
    EXPECT_NE(failure.find("cannot write " + path.string() + ": it is a "), std::string::npos)
        << failure;
    EXPECT_NE(failure.find(path == fifo ? "a fifo" : "a character device"), std::string::npos);
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  ASSERT_TRUE(WriteOutputFile("/dev/null", "bytes"));  // named: written into
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(OutputFile, RefusesWhatCannotTakeAFile) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "folder");
  dir.Write("plain", "x");
  fs::create_symlink("loop", dir.path() / "loop");
  struct Case {
    std::string output, message;
  };
  const Case cases[] = {
      {"folder", "Is a directory"},
      {"folder/", "Is a directory"},
      {"missing/out", "No such file or directory"},
      {"plain/out", "Not a directory"},
      {"loop", "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string output = (dir.path() / c.output).string();
    std::string failure;
    EXPECT_FALSE(WriteOutputFile(output, "bytes", {}, &failure));
    EXPECT_EQ(failure, "cannot write " + output + ": " + c.message);
  }
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"folder", "loop", "plain"}));
  EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

// Root replacing a user's book keeps it the user's: the owner and group of the file replaced
// stay, for a file written, moved in on one file system or copied from another, and a page.
TEST(OutputFile, KeepsTheOwnerAndGroupOfTheFileItReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
  test::TempDir dir;
  test::TinyTmpfs other(1024 * 1024);
  const fs::path here = dir.path() / "book.tvl";
  std::vector<fs::path> outputs = {here};
  if (other.Mounted()) outputs.push_back(other.path() / "book.tvl");
  const std::function<bool(const fs::path&)> writers[] = {
      [](const fs::path& out) { return WriteOutputFile(out, "written"); },
      [&](const fs::path& out) { return MoveToOutput(dir.Write("built", "moved"), out); },
      [](const fs::path& out) {
        OutputBatch batch;
        std::string staged;
        OutputOptions options;
        options.staged = true;
        return batch.Open(out.parent_path()) && batch.Add(out, staged) &&
               WriteOutputFile(staged, "a page", options) && batch.Commit();
      },
  };
  for (const fs::path& out : outputs) {
    for (size_t k = 0; k < std::size(writers); ++k) {
      SCOPED_TRACE(out.string() + " writer " + std::to_string(k));
      { std::ofstream(out) << "the user's"; }
      ASSERT_EQ(::chown(out.c_str(), 12345, 23456), 0);
      ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
      ASSERT_TRUE(writers[k](out));
      struct stat st {};
      ASSERT_EQ(::stat(out.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 12345u);
      EXPECT_EQ(st.st_gid, 23456u);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      EXPECT_NE(ReadFile(out), "the user's");
    }
  }
}

// "Permission denied" from a folder that takes no new file says that the folder refuses, also
// when the file itself could be written; a folder is named with one "/" after it.
TEST(OutputFile, AFolderThatTakesNoNewFileIsNamedAsTheCause) {
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const fs::path ro = dir.path() / "ro";
  fs::create_directory(ro);
  { std::ofstream(ro / "old.tvl") << "old"; }
  ASSERT_EQ(::chmod((ro / "old.tvl").c_str(), 0666), 0);
  const fs::path rw = dir.path() / "rw";  // where the user's own built file lies
  fs::create_directory(rw);
  ASSERT_EQ(::chmod(rw.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
  const std::string cause =
      ": Permission denied: the folder " + ro.string() + " does not let this user make files in it";
  struct Case {
    const char* what;
    std::function<std::string()> write;
    std::string message;
  };
  const Case cases[] = {
      {"a new file",
       [&] {
         std::string failure;
         WriteOutputFile(ro / "new.tvl", "bytes", {}, &failure);
         return failure;
       },
       "cannot write " + (ro / "new.tvl").string() + cause},
      {"a writable file",
       [&] {
         std::string failure;
         WriteOutputFile(ro / "old.tvl", "bytes", {}, &failure);
         return failure;
       },
       "cannot write " + (ro / "old.tvl").string() + cause},
      {"a move",
       [&] {
         std::string failure;
         { std::ofstream(rw / "built") << "built"; }
         MoveToOutput(rw / "built", ro / "moved.tvl", {}, &failure);
         return failure;
       },
       "cannot write " + (ro / "moved.tvl").string() + cause},
      {"pages",
       [&] {
         std::string failure;
         OutputBatch batch;
         batch.Open(ro.string() + "/", {}, &failure);
         return failure;
       },
       "cannot write " + ro.string() + "/: Permission denied: the folder " + ro.string() +
           "/ does not let this user make files in it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AsAnOrdinaryUser(c.write), c.message);
  }
  ::chmod(ro.c_str(), 0755);
  EXPECT_EQ(Names(ro), std::vector<std::string>{"old.tvl"});
  EXPECT_EQ(ReadFile(ro / "old.tvl"), "old");
}

// The hidden file is reached through its folder, not its path: a folder renamed while the
// file is written loses no hidden file to a failure, to a stop, or to a commit.
TEST(OutputFile, AFolderRenamedMeanwhileKeepsNoHiddenFile) {
  test::TempDir dir;
  const fs::path before = dir.path() / "before", after = dir.path() / "after";
  auto start = [&](OutputFile& out) {
    fs::remove_all(before);
    fs::remove_all(after);
    fs::create_directory(before);
    if (!out.Open(before / "book.tvl") || !out.Write("the new book")) return false;
    fs::rename(before, after);
    return true;
  };
  {
    OutputFile out;
    ASSERT_TRUE(start(out));
    out.Abandon();
    EXPECT_EQ(Names(after), std::vector<std::string>{});
  }
  {
    OutputFile out;
    ASSERT_TRUE(start(out));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(Names(after), std::vector<std::string>{"book.tvl"});
    EXPECT_EQ(ReadFile(after / "book.tvl"), "the new book");
  }
  // A stop: the handler removes what is registered, and the process ends.
  const pid_t pid = ::fork();
  if (pid == 0) {
    OutputFile out;
    if (!start(out)) ::_exit(1);
    RemoveTemporariesForStop();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Names(after), std::vector<std::string>{});
}

TEST(OutputFile, AFullFileSystemSaysSoAndLeavesTheOldFile) {
  test::TinyTmpfs small(64 * 1024);
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs";
  const fs::path path = small.path() / "book.tvl";
  { std::ofstream(path) << "the old book"; }
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  std::string failure;
  EXPECT_FALSE(WriteOutputFile(path, std::string(256 * 1024, 'x'), {}, &failure));
  EXPECT_EQ(failure, "cannot write " + path.string() + ": No space left on device");
  EXPECT_EQ(ReadFile(path), "the old book");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(Names(small.path()), std::vector<std::string>{"book.tvl"});
}

TEST(MoveToOutput, RenamesOrCopiesAcrossFileSystemsKeepingTheMode) {
  test::TempDir dir;
  test::TinyTmpfs other(1024 * 1024);
  ScopedUmask mask(022);
  std::vector<fs::path> folders = {dir.path() / "here"};
  if (other.Mounted()) folders.push_back(other.path());
  fs::create_directory(folders[0]);
  for (const fs::path& folder : folders) {
    SCOPED_TRACE(folder);
    for (mode_t before : {mode_t{0}, mode_t{0600}}) {
      const fs::path out = folder / "book.tvl";
      fs::remove(out);
      if (before) {
        std::ofstream(out) << "old";
        ASSERT_EQ(::chmod(out.c_str(), before), 0);
      }
      const std::string built = dir.Write("built", "the built book");
      ASSERT_EQ(::chmod(built.c_str(), 0600), 0);  // as mkstemp made it
      std::string failure;
      ASSERT_TRUE(MoveToOutput(built, out, {}, &failure)) << failure;
      EXPECT_FALSE(fs::exists(built));
      EXPECT_EQ(ReadFile(out), "the built book");
      EXPECT_EQ(ModeOf(out), before ? before : 0644u);
      EXPECT_EQ(Names(folder), std::vector<std::string>{"book.tvl"});
    }
  }
  // A failure leaves the built file where it was.
  const std::string built = dir.Write("built", "the built book");
  EXPECT_FALSE(MoveToOutput(built, dir.path() / "nowhere" / "book.tvl"));
  EXPECT_EQ(ReadFile(built), "the built book");
}

TEST(OutputBatch, AllOutputsAppearTogetherOrNone) {
  test::TempDir dir;
  dir.Write("p-0002.png", "old page 2");
  ASSERT_EQ(::chmod((dir.path() / "p-0002.png").c_str(), 0600), 0);
  auto stage = [&](OutputBatch& batch, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      std::string staged;
      std::string failure;
      if (!batch.Add(dir.path() / name, staged, &failure)) return failure;
      OutputOptions options;
      options.staged = true;
      options.shownAs = name;
      if (!WriteOutputFile(staged, "page " + name, options)) return std::string("staging failed");
    }
    return std::string();
  };
  {
    OutputBatch batch;
    ASSERT_TRUE(batch.Open(dir.path()));
    ASSERT_EQ(RegisteredTemporaries().size(), 1u);
    EXPECT_EQ(fs::path(RegisteredTemporaries()[0]).filename().string().rfind(".tvl-pages.", 0), 0u);
    ASSERT_EQ(stage(batch, {"p-0001.png", "p-0002.png"}), "");
    // Not committed (a later page failed): nothing new, nothing left.
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"p-0002.png"});
  EXPECT_EQ(ReadFile(dir.path() / "p-0002.png"), "old page 2");
  EXPECT_TRUE(RegisteredTemporaries().empty());

  OutputBatch batch;
  ASSERT_TRUE(batch.Open(dir.path()));
  ASSERT_EQ(stage(batch, {"p-0001.png", "p-0002.png", "p-0003.png"}), "");
  EXPECT_EQ(Names(dir.path()).size(), 2u);  // the old page and the private folder
  ASSERT_TRUE(batch.Commit());
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"p-0001.png", "p-0002.png", "p-0003.png"}));
  EXPECT_EQ(ReadFile(dir.path() / "p-0002.png"), "page p-0002.png");
  EXPECT_EQ(ModeOf(dir.path() / "p-0002.png"), 0600u);
  EXPECT_TRUE(RegisteredTemporaries().empty());

  // A fifo or a directory under a page's name is refused before anything is written there.
  ASSERT_EQ(::mkfifo((dir.path() / "q-0001.png").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "q-0002.png");
  for (const char* name : {"q-0001.png", "q-0002.png"}) {
    OutputBatch refused;
    ASSERT_TRUE(refused.Open(dir.path()));
    const std::string failure = stage(refused, {name});
    EXPECT_NE(failure.find("cannot write " + (dir.path() / name).string()), std::string::npos)
        << failure;
  }
  EXPECT_TRUE(fs::is_fifo(dir.path() / "q-0001.png"));
  EXPECT_EQ(Names(dir.path()).size(), 5u);
}

// Pages through a link into another file system are staged there, so that the set is all
// moved in; a move that fails part-way puts back the pages moved before it.
TEST(OutputBatch, PagesOnTwoFileSystemsMoveAllOrNone) {
  test::TempDir dir;
  test::TinyTmpfs other(1024 * 1024);
  if (!other.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs";
  const fs::path pages = dir.path() / "pages", elsewhere = other.path() / "elsewhere";
  fs::create_directory(pages);
  fs::create_directory(elsewhere);
  auto reset = [&] {
    for (const fs::path& p : {pages / "p-1.png", elsewhere / "p-2.png"}) std::ofstream(p) << "old";
    fs::remove(pages / "p-3.png");
    fs::remove(pages / "p-2.png");
    fs::create_symlink(elsewhere / "p-2.png", pages / "p-2.png");
  };
  auto stage = [&](OutputBatch& batch) {
    if (!batch.Open(pages)) return false;
    for (const char* name : {"p-1.png", "p-2.png", "p-3.png"}) {
      std::string staged;
      OutputOptions options;
      options.staged = true;
      if (!batch.Add(pages / name, staged) || !WriteOutputFile(staged, "new", options))
        return false;
    }
    return true;
  };
  reset();
  {
    OutputBatch batch;
    ASSERT_TRUE(stage(batch));
    std::string failure;
    ASSERT_TRUE(batch.Commit(&failure)) << failure;
  }
  EXPECT_EQ(ReadFile(pages / "p-1.png"), "new");
  EXPECT_EQ(ReadFile(elsewhere / "p-2.png"), "new");
  EXPECT_EQ(ReadFile(pages / "p-3.png"), "new");
  EXPECT_TRUE(fs::is_symlink(pages / "p-2.png"));
  EXPECT_EQ(HiddenNames(pages), std::vector<std::string>{});
  EXPECT_EQ(HiddenNames(elsewhere), std::vector<std::string>{});

  // The second page cannot be moved (its private folder is gone): nothing changes.
  reset();
  OutputBatch batch;
  ASSERT_TRUE(stage(batch));
  for (const std::string& name : HiddenNames(elsewhere)) fs::remove_all(elsewhere / name);
  std::string failure;
  EXPECT_FALSE(batch.Commit(&failure));
  EXPECT_EQ(failure,
            "cannot write " + (pages / "p-2.png").string() + ": No such file or directory");
  EXPECT_EQ(ReadFile(pages / "p-1.png"), "old");
  EXPECT_EQ(ReadFile(elsewhere / "p-2.png"), "old");
  EXPECT_FALSE(fs::exists(pages / "p-3.png"));
}

// A page that fails while it is written is named as the user named it, never by the staged
// name in the private folder.
TEST(OutputBatch, AFailedPageIsNamedAsTheOutput) {
  test::TinyTmpfs small(64 * 1024);
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs";
  OutputBatch batch;
  ASSERT_TRUE(batch.Open(small.path()));
  std::string failure;
  for (int page = 1; page < 100 && failure.empty(); ++page) {
    const std::string output = (small.path() / ("p-" + std::to_string(page) + ".png")).string();
    std::string staged;
    ASSERT_TRUE(batch.Add(output, staged));
    OutputOptions options;
    options.staged = true;
    options.shownAs = output;
    if (!WriteOutputFile(staged, std::string(16 * 1024, 'x'), options, &failure)) {
      EXPECT_EQ(failure, "cannot write " + output + ": No space left on device");
    }
  }
  EXPECT_NE(failure, "");
  EXPECT_EQ(failure.find(".tvl-pages."), std::string::npos);
}

}  // namespace
}  // namespace tavolin
