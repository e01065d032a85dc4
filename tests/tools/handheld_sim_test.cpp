// handheld-sim's parsing: the command line, the path rule of the store, and the link units.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tools/handheld-sim/handheld_store.h"
#include "tools/handheld-sim/link_wire.h"
#include "tools/handheld-sim/sim_options.h"

namespace tavolin::sim {
namespace {

// Checks the simulator's parsing functions and its HandheldStore by direct calls, with no line,
// thread or child process. Option tests cut a command line with Split() and hand the words to
// ParseSimOptions(). StorePathFor() is checked as a pure mapping from the desktop's path to a path
// relative to the store, and HandheldStore against real symbolic links on disk, where a file is
// written by Begin(), Write() and Commit() in that order. The link tests feed payload bytes to the
// wire functions and compare the decoded fields.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    // Runs of spaces give no empty words. There is no quoting, so a value in these tests cannot
    // contain a space.
    if (end > pos) out.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

TEST(SimOptions, AcceptsTheSwitchesInAnyForm) {
  SimOptions o;
  bool help;
  std::string error;
  ASSERT_TRUE(ParseSimOptions(Split("--store /s --pty /tmp/hh --usb --baud=9600 --noise "
                                    "--nak-repeat 2 --drop-after 0 --hangup-at before-complete "
                                    "--silent-at=echo --once --seed 5 --preload a.tvl "
                                    "/system/font/f.qzf --verbose"),
                              o, help, &error))
      << error;
  EXPECT_FALSE(help);
  EXPECT_EQ(o.store, "/s");
  EXPECT_EQ(o.ptyLink, "/tmp/hh");
  EXPECT_TRUE(o.usb && o.noise && o.once && o.verbose);
  EXPECT_EQ(o.baud, 9600u);
  EXPECT_EQ(o.nakRepeat, 2);
  // Zero is a real value for this switch, while --baud and --nak-repeat refuse it in the next
  // test.
  EXPECT_EQ(o.dropAfter, 0);
  EXPECT_EQ(o.hangupAt, Phase::BeforeComplete);
  EXPECT_EQ(o.silentAt, Phase::Echo);
  EXPECT_EQ(o.seed, 5u);
  // One --preload takes both names; the following switch ends its list.
  EXPECT_EQ(o.preload, (std::vector<std::string>{"a.tvl", "/system/font/f.qzf"}));
}

TEST(SimOptions, RefusesWhatCannotBeServed) {
  // Where a value or a switch is at fault, the line also names a store and a pty, so the refusal
  // cannot come from one of those being absent.
  const char* bad[] = {
      "--pty /tmp/hh",                          // no store
      "--store s",                              // no line
      "--store s --pty a --device /dev/ttyS0",  // two lines
      "--store s --pty a --baud 0",             // no rate
      "--store s --pty a --baud fast",
      "--store s --pty a --drop-after -1",
      "--store s --pty a --nak-repeat 0",
      "--store s --pty a --hangup-at middle",  // no such phase
      "--store s --pty a --silent=yes",        // a flag with a value
      "--store s --pty a --frobnicate",
      "--store s --pty",  // value missing
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    SimOptions o;
    bool help;
    std::string error;
    EXPECT_FALSE(ParseSimOptions(Split(line), o, help, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(StorePath, KeepsEveryFileInsideTheStore) {
  // Two forms are accepted: a bare name, with or without "./", and a name directly under
  // /system/font/. The name must be one whole component other than "." or "..", which is why
  // "..tvl" passes and "a/b" does not.
  struct Case {
    const char* remote;
    const char* stored;  // nullptr: refused
  } cases[] = {
      {"/system/font/song16.qzf", "system/font/song16.qzf"},
      {"./Book.tvl", "Book.tvl"},
      {"Book0.tvl", "Book0.tvl"},
      {"./..tvl", "..tvl"},
      {"", nullptr},
      {".", nullptr},
      {"./", nullptr},
      {"..", nullptr},
      {"./..", nullptr},
      {"../Book.tvl", nullptr},
      {"./../Book.tvl", nullptr},
      {"./sub/Book.tvl", nullptr},
      {"/etc/passwd", nullptr},
      {"/Book.tvl", nullptr},
      {"/system/font/", nullptr},
      {"/system/font/..", nullptr},
      {"/system/font/../../x", nullptr},
      {"/system/font/a/b", nullptr},
      {"//system/font/x", nullptr},
      {"/system/fonts/x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remote);
    auto got = StorePathFor(c.remote);
    if (c.stored) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c.stored);
    } else {
      // The streamed *got is evaluated only when the check fails, and then got holds a value.
      EXPECT_FALSE(got.has_value()) << *got;
    }
  }
}

// Links inside the store never carry a file out of it: a "system" that points elsewhere
// refuses fonts, and a book name that is a link to an outside file is no book and is replaced,
// not written through.
TEST(HandheldStoreTest, StaysInsideTheStoreThroughSymbolicLinks) {
  test::TempDir dir;
  const std::filesystem::path root = dir.path() / "store", outside = dir.path() / "outside";
  std::filesystem::create_directories(root);
  // The link's target has a font directory ready, so a store that followed the link could write
  // there; the emptiness check below would show it.
  std::filesystem::create_directories(outside / "font");
  const std::string secret = dir.Write("outside/secret", "outside bytes");
  std::filesystem::create_directory_symlink(outside, root / "system");
  std::filesystem::create_symlink(secret, root / "evil.tvl");

  // The links are in place before the store is opened, so it meets them as existing content.
  HandheldStore store(root, {});
  EXPECT_FALSE(store.Begin("system/font/x.qzf"));
  EXPECT_TRUE(std::filesystem::is_empty(outside / "font"));
  EXPECT_FALSE(store.Exists("evil.tvl"));

  const uint8_t bytes[] = {'b', 'o', 'o', 'k'};
  ASSERT_TRUE(store.Begin("evil.tvl"));
  ASSERT_TRUE(store.Write(bytes, sizeof bytes));
  ASSERT_TRUE(store.Commit());
  EXPECT_FALSE(std::filesystem::is_symlink(root / "evil.tvl"));
  EXPECT_EQ(test::ReadFile((root / "evil.tvl").string()), "book");
  EXPECT_EQ(test::ReadFile(secret), "outside bytes");
  EXPECT_TRUE(store.Exists("evil.tvl"));

  // A real directory is made and used as before.
  std::filesystem::remove(root / "system");
  // The link is gone, so Begin() has to make system/font itself. Commit() without a Write() still
  // leaves a file, an empty one.
  ASSERT_TRUE(store.Begin("system/font/x.qzf"));
  ASSERT_TRUE(store.Commit());
  EXPECT_TRUE(store.Exists("system/font/x.qzf"));
}

// Copies by iterator, so zero bytes inside the string are kept.
std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(LinkWire, CommandPayloads) {
  // The explicit length is needed because a string built from the bare literal would stop at its
  // first zero byte: 11 + 2 + 9 = 22.
  auto send = ParseCommand(CmdSendFileToDir, Bytes(std::string("./Book.tvl\0.\0Book.tvl\0", 22)));
  ASSERT_TRUE(send);
  EXPECT_EQ(send->path, "./Book.tvl");
  EXPECT_EQ(send->directory, ".");
  EXPECT_EQ(send->name, "Book.tvl");

  auto query = ParseCommand(CmdQueryFile, Bytes(std::string("a.tvl\0junk", 10)));
  ASSERT_TRUE(query);
  EXPECT_EQ(query->path, "a.tvl");  // the path ends at its zero byte

  EXPECT_FALSE(ParseCommand(CmdSendFile, Bytes("no terminator")));
  EXPECT_FALSE(ParseCommand(CmdQueryFile, {}));
  // Seven bytes leave out the zero after the last "a", so the third string is unterminated and the
  // whole command is refused.
  EXPECT_FALSE(ParseCommand(CmdSendFileToDir, Bytes(std::string("./a\0.\0a", 7))));
  EXPECT_TRUE(ParseCommand(CmdEndSession, {}));
}

TEST(LinkWire, EchoEndsWithTheFirstZeroByte) {
  // A frame carries two characters, so an even length needs a further frame for the zero, while in
  // "abc" the zero shares the second frame with 'c'.
  auto even = EchoFrames("ab");  // "ab" then the zero, padded
  ASSERT_EQ(even.size(), 2u);
  EXPECT_EQ(even[0].first, 'a');
  EXPECT_EQ(even[0].second, 'b');
  EXPECT_EQ(even[1].first, 0);
  auto odd = EchoFrames("abc");
  ASSERT_EQ(odd.size(), 2u);
  EXPECT_EQ(odd[1].first, 'c');
  EXPECT_EQ(odd[1].second, 0);
  for (const auto& f : odd) EXPECT_EQ(f.kind, 1);
}

TEST(LinkWire, ChecksumAndSizeValueWrapAt16Bits) {
  std::vector<uint8_t> ff(300, 0xFF);  // 300 * 255 = 76500 = 0x12AD4
  EXPECT_EQ(BlockChecksum(ff.data(), ff.size()), 0x2AD4);
  EXPECT_EQ(BlockChecksum(nullptr, 0), 0);
  // The value is size / 100 + 1, so an empty file gives 1 and 10241 gives 102 + 1.
  EXPECT_EQ(SizeValue(0), 1);
  EXPECT_EQ(SizeValue(10241), 103);
  EXPECT_EQ(SizeValue(uint64_t{65535} * 100), 0);  // 65536, cut to 16 bits
}

}  // namespace
}  // namespace tavolin::sim
