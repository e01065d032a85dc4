#include "tools/tvl/console_host.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tavolin::tvl {
namespace {

// The rule itself is link/port_name's; here only how its choice becomes the host's port.
TEST(MatchPort, ListedPortsByTheirIndexPathsAfterThem) {
  struct Case {
    const char* name;
    int index;
    const char* text;
  } cases[] = {
      {"com1", 1, "COM1"},      {"COM10", 10, "COM10"}, {"U", 0, "USB"},
      {"LPT1", -1, ""},         {"", -1, ""},           {"/dev/pts/7", 11, "/dev/pts/7"},
      {"sim/hh", 11, "sim/hh"},
  };
  for (const Case& c : cases) {
    const SelectedPortInfo port = MatchPort(c.name);
    EXPECT_EQ(port.index, c.index) << c.name;
    EXPECT_EQ(port.text, c.text) << c.name;
  }
}

// The display's output captured in memory.
class Captured {
 public:
  Captured() : file_(open_memstream(&buffer_, &size_)) {}
  ~Captured() {
    // Closing comes first, since fclose may still flush into the buffer; after it the buffer is
    // ours to free.
    std::fclose(file_);
    std::free(buffer_);
  }
  std::FILE* file() { return file_; }
  std::string Text() {
    // open_memstream brings buffer_ and size_ up to date only on a flush or close.
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  // Both must stay declared before file_: members initialize in this order, so later initializers
  // would overwrite what open_memstream stored.
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

TEST(ConsoleDisplay, PlainOutputIsOneLinePerStatus) {
  Captured out;
  ConsoleDisplay display(out.file(), false);
  CControlProgressReporter reporter(display);
  reporter.BeginTask(100, "a: Creating pages...");
  reporter.SetRange(5000);
  // Half of the range is reached, yet plain output gains nothing from it.
  reporter.SetPosition(2500);
  reporter.Finish();
  reporter.BeginTask(300, "Sending file ./a.tvl ...");
  reporter.Advance(300);
  display.WriteLine("tvl send: note");
  reporter.Finish();
  EXPECT_EQ(out.Text(), "a: Creating pages...\nSending file ./a.tvl ...\ntvl send: note\n");
}

TEST(ConsoleDisplay, TerminalRedrawsOneLineAndEndsIt) {
  Captured out;
  ConsoleDisplay display(out.file(), true);
  CControlProgressReporter reporter(display);
  reporter.BeginTask(200, "Sending file ./a.tvl ...");
  // 100 of 200 is 50%, which fills 12 of the bar's 24 cells.
  reporter.Advance(100);
  display.WriteLine("  a trace line");  // clears the bar, writes the line
  reporter.Advance(100);
  reporter.Finish();
  const std::string text = out.Text();
  EXPECT_NE(text.find("\rSending file ./a.tvl ... [############............]  50%"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\x1b[K  a trace line\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[########################] 100%"), std::string::npos) << text;
  // The finished bar stays on its own line: the reset of Finish draws nothing over it.
  EXPECT_EQ(text.substr(text.size() - 4), "\x1b[K\n") << text;
  // The two leading spaces keep "50%" and "100%" from matching.
  EXPECT_EQ(text.find("  0%"), std::string::npos) << text;
  EXPECT_EQ(text.find("就绪"), std::string::npos);
}

TEST(ConsoleHost, StopRaisesTheLinkCancelAndTimesTasks) {
  Captured out;
  ConsoleDisplay display(out.file(), false);
  CConsoleHost host(display, MatchPort("COM2"));
  EXPECT_EQ(host.SelectedPort().text, "COM2");
  EXPECT_FALSE(host.StopRequested());
  EXPECT_FALSE(host.LinkCancel()->load());
  host.RequestStop();
  EXPECT_TRUE(host.StopRequested());
  EXPECT_TRUE(host.LinkCancel()->load());

  host.BeginTask(10, "Sending file x ...");
  host.Finish();
  host.Finish();  // a Finish without a task (the end of the download) times nothing
  // ASSERT rather than EXPECT, because the next lines index element 0.
  ASSERT_EQ(host.TaskTimes().size(), 1u);
  EXPECT_EQ(host.TaskTimes()[0].text, "Sending file x ...");
  // The total comes from BeginTask; nothing was advanced.
  EXPECT_EQ(host.TaskTimes()[0].total, 10);

  host.ShowMessage("Connection time out!");
  EXPECT_EQ(host.Messages(), std::vector<std::string>{"Connection time out!"});
  // The stored message is bare; only the printed one carries the prefix.
  EXPECT_NE(out.Text().find("tvl send: Connection time out!\n"), std::string::npos);
}

}  // namespace
}  // namespace tavolin::tvl
