#include "link/download_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <thread>

#include "font/font_registry.h"
#include "platform/wirelink/wirelink.h"
#include "tests/support/recording_host.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_wirelink.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::RecordingHost;
using test::TempDir;

// An in-process handheld behind the Wirelink entry names: it answers the synchronisation,
// queries from its store, echoes paths, requests and acknowledges blocks and stores what
// arrives complete. Bytes it sends wait in a queue that SerialReceiveBlock drains.
struct FakeHandheld {
  bool openSucceeds = true;
  bool refuseTransfers = false;
  std::map<std::string, std::string> store;  // path without a leading "./" -> contents
  int opens = 0;
  int closes = 0;
  bool ended = false;
  std::vector<std::string> queried;

  std::deque<uint8_t> out;
  std::vector<uint8_t> in;
  std::string receivingPath;
  std::string received;
  bool receiving = false;

  static std::string Normal(std::string path) {
    return path.rfind("./", 0) == 0 ? path.substr(2) : path;
  }
  void Send(std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }
  void Frame(uint8_t kind, uint8_t a, uint8_t b) { Send({0x0A, 0x0B, 0x01, kind, a, b}); }

  // Consumes whole units at the start of `in`; bytes that start no unit (sync bytes) go.
  void Parse() {
    for (;;) {
      if (in.empty()) return;
      if (in[0] == 0x0A) {
        if (in.size() < 6) return;
        if (in[1] != 0x0B || in[2] != 0x01) {
          Drop(1);
          continue;
        }
        OnFrame(in[3], in[4], in[5]);
        Drop(6);
      } else if (in[0] == 0x00) {
        if (in.size() < 7) return;
        const size_t length = in[4] | (in[5] << 8);
        if (in.size() < 4 + length) return;
        OnCommand(in[6], std::string(in.begin() + 7, in.begin() + 4 + length));
        Drop(4 + length);
      } else if (in[0] == 0x0D) {
        if (in.size() < 7) return;
        const size_t length = (in[3] << 8) | in[4];
        if (in.size() < 7 + length) return;
        unsigned sum = 0;
        for (size_t i = 0; i < length; ++i) sum += in[7 + i];
        const bool good = (sum & 0xFFFFu) == static_cast<unsigned>((in[5] << 8) | in[6]);
        if (good) received.append(in.begin() + 7, in.begin() + 7 + length);
        Frame(2, good ? 3 : 4, 0);
        Drop(7 + length);
      } else {
        Drop(1);
      }
    }
  }
  void Drop(size_t n) { in.erase(in.begin(), in.begin() + static_cast<long>(n)); }

  void OnFrame(uint8_t kind, uint8_t a, uint8_t b) {
    if (kind == 0 && a == 1) {  // the desktop's probe: answer it and probe back
      Frame(2, 0, static_cast<uint8_t>(~b));
      Frame(0, 1, 0x55);
    } else if (kind == 3 && receiving) {
      if (refuseTransfers) {
        receiving = false;
        Frame(2, 6, 0);
      } else {
        Frame(2, 1, 0);
      }
    } else if (kind == 4 && receiving) {
      store[Normal(receivingPath)] = received;
      receiving = false;
      Frame(2, 5, 0);
    }
  }

  void OnCommand(uint8_t code, const std::string& payload) {
    out.clear();  // a new command: whatever the desktop left unread is abandoned
    const std::string path = payload.substr(0, payload.find('\0'));
    if (code == 0) {
      queried.push_back(path);
      Send({0x00, 0xB0, 0xAC, 0xDA, 0x03, 0x00,
            static_cast<uint8_t>(store.count(Normal(path)) ? 4 : 0)});
    } else if (code == 1 || code == 2) {
      receiving = true;
      receivingPath = path;
      received.clear();
      std::string echo = path;
      echo += '\0';
      if (echo.size() % 2) echo += '\0';
      for (size_t i = 0; i < echo.size(); i += 2) {
        Frame(1, static_cast<uint8_t>(echo[i]), static_cast<uint8_t>(echo[i + 1]));
      }
    } else if (code == 3) {
      ended = true;
    }
  }
};

FakeHandheld* g_handheld = nullptr;  // the backend's entry names reach the fake through it

const wirelink::WirelinkBackend kFakeBackend = {
    .setSerialPort = [](const char*) {},
    .serialOpen =
        [](SerialByteCallBack) {
          ++g_handheld->opens;
          if (!g_handheld->openSucceeds) return false;
          g_handheld->out.assign({3, 4, 5, 6, 7, 8});
          return true;
        },
    .serialSendBlock = [](MemOffset block, uint32_t count) -> uint32_t {
      const uint8_t* bytes = *block.address + block.offset;
      g_handheld->in.insert(g_handheld->in.end(), bytes, bytes + count);
      g_handheld->Parse();
      return count;
    },
    .serialReceiveBlock = [](MemOffset block, uint32_t count) -> uint32_t {
      uint32_t n = 0;
      for (; n < count && !g_handheld->out.empty(); ++n) {
        (*block.address)[block.offset + n] = g_handheld->out.front();
        g_handheld->out.pop_front();
      }
      return n;
    },
    .serialClose = [] { ++g_handheld->closes; },
    // No descriptor, no reason for a failed opening, a line that never hangs up.
    .descriptor = nullptr,
    .lastOpenResult = nullptr,
    .lineGone = nullptr,
};

class DownloadJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_handheld = &handheld_;
    wirelink::SetWirelinkBackend(&kFakeBackend);
    SetFontDirectory((fonts_.path() / "font").string());
    fonts_.Write("font/ext.fnt", "external font bytes");
    host_.port = {2, "COM2"};
    host_.downloadMarker = true;  // as StartDownload leaves it
  }
  void TearDown() override {
    wirelink::SetWirelinkBackend(nullptr);
    g_handheld = nullptr;
  }
  CBookEntry Book(const std::string& name, const std::string& family, const std::string& font,
                  const std::string& contents) {
    return {"/src/" + name + ".txt",
            0,
            name,
            family,
            font,
            books_.Write(name + std::to_string(++built_) + ".tvl", contents)};
  }
  // Runs the job on a worker thread, as the window does, and waits for it.
  DownloadReport Run(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000),
                     const std::function<void(const DownloadReport&)>& ended = {},
                     const std::atomic<bool>* cancel = nullptr) {
    DownloadReport report;
    LinkSessionOptions options;
    options.connectTimeout = timeout;
    options.cancel = cancel;
    std::thread worker([&] { DownloadJob(host_, options, &report, ended); });
    worker.join();
    return report;
  }
  // The host calls without the per-transfer progress.
  std::vector<std::string> HostCalls() const {
    return host_.CallsWithout({"BeginTask", "Advance", "SetRange", "SetPosition"});
  }

  TempDir fonts_, books_;
  int built_ = 0;
  FakeHandheld handheld_;
  RecordingHost host_;
};

using Calls = std::vector<std::string>;

TEST_F(DownloadJobTest, FontsOnceFreeNamesAndBookForAnEmptyName) {
  handheld_.store["Same0.tvl"] = "already there";
  host_.books.Append(Book("Same", "QZExternal", "ext.fnt", "first"));
  host_.books.Append(Book("Same", "QZExternal", "ext.fnt", "second"));
  CBookEntry unnamed = Book("x", "QZInternal", "normal", std::string(25000, 'z'));
  unnamed.bookName.clear();
  host_.books.Append(unnamed);
  host_.books.Append(Book("Same", "NoSuchFamily", "ext.fnt", "third"));

  const DownloadReport report = Run();
  ASSERT_EQ(report.transfers.size(), 5u);
  const std::pair<const char*, int> want[] = {{"/system/font/ext.fnt", 0},
                                              {"./Same.tvl", 0},
                                              {"./Same1.tvl", 1},
                                              {"./Book.tvl", 2},
                                              {"./Same2.tvl", 3}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(report.transfers[i].remotePath, want[i].first);
    EXPECT_EQ(report.transfers[i].bookIndex, want[i].second);
    EXPECT_EQ(report.transfers[i].result, TransferOk);
  }
  EXPECT_EQ(report.transfers[0].localPath, FontDirectory() + "ext.fnt");
  // Each transfer's own size: the font, then the four books.
  const int32_t bytes[] = {19, 5, 6, 25000, 5};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(report.transfers[i].bytes, bytes[i]) << i;
  EXPECT_EQ(handheld_.store["/system/font/ext.fnt"], "external font bytes");
  EXPECT_EQ(handheld_.store["Same.tvl"], "first");
  EXPECT_EQ(handheld_.store["Same0.tvl"], "already there");
  EXPECT_EQ(handheld_.store["Same1.tvl"], "second");
  EXPECT_EQ(handheld_.store["Book.tvl"], std::string(25000, 'z'));  // three blocks
  EXPECT_EQ(host_.books.At(2).bookName, "Book");
  // The second book's font query finds the font the first one sent.
  EXPECT_EQ(std::count(handheld_.queried.begin(), handheld_.queried.end(), "/system/font/ext.fnt"),
            2);
  EXPECT_TRUE(handheld_.ended);
  EXPECT_EQ(handheld_.closes, 1);

  Calls want_calls = {"RefreshControls downloading", "Books", "SelectedPort"};
  for (int i = 0; i < 5; ++i) want_calls.push_back("Finish");  // one per transfer
  want_calls.insert(want_calls.end(), {"Finish", "ClearDownloadMarker", "RefreshControls"});
  EXPECT_EQ(HostCalls(), want_calls);
}

// The books whose file the handheld holds already are named in one question once the session
// is open, before anything is sent; the answer skips them, sends them as numbered copies or
// sends nothing.
TEST_F(DownloadJobTest, BooksAlreadyOnTheHandheldAreAskedAboutOnceBeforeAnythingIsSent) {
  const struct {
    ExistingBooksChoice choice;
    std::vector<std::string> sent;
    int skipped;
  } cases[] = {
      {ExistingBooksChoice::kSkip, {"./b.tvl", "./d.tvl"}, 2},
      {ExistingBooksChoice::kCopy, {"./a0.tvl", "./b.tvl", "./c0.tvl", "./d.tvl"}, 0},
      {ExistingBooksChoice::kCancel, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.choice));
    handheld_.store = {{"a.tvl", "old a"}, {"c.tvl", "old c"}};
    host_.books = CBookList();
    for (const char* name : {"a", "b", "c", "d"})
      host_.books.Append(Book(name, "QZInternal", "normal", name));
    host_.ClearCalls();
    host_.sending.clear();
    host_.existingChoice = c.choice;
    host_.downloadMarker = true;
    const DownloadReport report = Run();

    std::vector<std::string> sent;
    for (const DownloadReport::Transfer& transfer : report.transfers)
      sent.push_back(transfer.remotePath);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(report.SkippedCount(), c.skipped);
    EXPECT_EQ(report.cancelled, c.choice == ExistingBooksChoice::kCancel);
    EXPECT_EQ(report.AllArrived(), c.choice != ExistingBooksChoice::kCancel);
    EXPECT_EQ(handheld_.store["a.tvl"], "old a");
    EXPECT_TRUE(handheld_.ended);  // also a cancelled session says goodbye
    const Calls calls = HostCalls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[3], "AskExistingBooks a.tvl,c.tvl");  // before any transfer's Finish
    if (c.choice == ExistingBooksChoice::kSkip) {
      EXPECT_EQ(report.books[0].state, DownloadReport::BookState::kSkipped);
      EXPECT_EQ(report.books[0].remotePath, "./a.tvl");
      EXPECT_EQ(host_.sending, (std::vector<std::string>{"1/2", "2/2"}));
    }
  }

  // Nothing of the list on the handheld: no question.
  handheld_.store.clear();
  host_.ClearCalls();
  host_.downloadMarker = true;
  Run();
  for (const std::string& call : HostCalls())
    EXPECT_EQ(call.rfind("AskExistingBooks", 0), std::string::npos);
}

// The bar over all the books counts their files' bytes, block by block, the fonts left out; a
// book that fails moves it on all the same, and the end empties it.
TEST_F(DownloadJobTest, OverallProgressCountsTheBooksBytes) {
  host_.books.Append(Book("a", "QZExternal", "ext.fnt", std::string(25000, 'a')));
  CBookEntry gone = Book("b", "QZInternal", "normal", "12345");
  gone.builtPath += ".gone";
  host_.books.Append(gone);
  host_.books.Append(Book("c", "QZInternal", "normal", "1234567"));
  Run();
  const auto& overall = host_.overall;
  ASSERT_GE(overall.size(), 5u);
  EXPECT_EQ(overall.front(), (std::pair<int64_t, int64_t>{0, 25007}));
  EXPECT_EQ(overall.back(), (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_EQ(overall[overall.size() - 2], (std::pair<int64_t, int64_t>{25007, 25007}));
  // Between the first block and the whole book, and never back.
  EXPECT_NE(std::find(overall.begin(), overall.end(), std::pair<int64_t, int64_t>{10240, 25007}),
            overall.end());
  for (size_t i = 1; i + 1 < overall.size(); ++i)
    EXPECT_LE(overall[i - 1].first, overall[i].first) << i;
}

// A name taken again and again is not searched from 0 each time: every numbered form is asked
// about once, and a name once known is not asked about again.
TEST_F(DownloadJobTest, NumberedNamesGoOnFromTheLastFreeNumber) {
  handheld_.store["Same.tvl"] = "old";
  for (int i = 0; i < 6; ++i) host_.books.Append(Book("Same", "QZInternal", "normal", "x"));
  const DownloadReport report = Run();
  ASSERT_EQ(report.transfers.size(), 6u);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(report.transfers[static_cast<size_t>(i)].remotePath,
              "./Same" + std::to_string(i) + ".tvl");
  std::vector<std::string> books;
  for (const std::string& path : handheld_.queried)
    if (path.rfind("/system/", 0) != 0) books.push_back(path);
  EXPECT_EQ(books, (std::vector<std::string>{"Same.tvl", "Same0.tvl", "Same1.tvl", "Same2.tvl",
                                             "Same3.tvl", "Same4.tvl", "Same5.tvl"}));
}

TEST_F(DownloadJobTest, EarlyEnds) {
  // An empty list: nothing shown, no port asked for, no session.
  Run();
  EXPECT_EQ(HostCalls(), (Calls{"RefreshControls downloading", "Books", "ClearDownloadMarker",
                                "RefreshControls"}));
  EXPECT_EQ(handheld_.opens, 0);

  host_.ClearCalls();
  host_.downloadMarker = true;
  host_.books.Append(Book("a", "QZInternal", "normal", "a"));
  host_.port = {-1, ""};
  DownloadReport report = Run();
  EXPECT_TRUE(report.noPort);
  EXPECT_EQ(HostCalls(),
            (Calls{"RefreshControls downloading", "Books", "SelectedPort",
                   "ShowMessage 请选择通信口", "ClearDownloadMarker", "RefreshControls"}));
  EXPECT_EQ(handheld_.opens, 0);

  host_.ClearCalls();
  host_.downloadMarker = true;
  host_.port = {1, "COM1"};
  handheld_.openSucceeds = false;
  const auto start = std::chrono::steady_clock::now();
  report = Run(std::chrono::milliseconds(300));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(report.notConnected);
  EXPECT_TRUE(report.transfers.empty());
  // No Finish: the status keeps "正在连接 ..." that the window set; the link is still closed.
  EXPECT_EQ(HostCalls(),
            (Calls{"RefreshControls downloading", "Books", "SelectedPort",
                   "ShowMessage Connection time out!", "ClearDownloadMarker", "RefreshControls"}));
  EXPECT_GE(handheld_.opens, 1);
  EXPECT_EQ(handheld_.closes, 1);
}

TEST_F(DownloadJobTest, FailedTransfersDoNotStopTheJob) {
  CBookEntry missing = Book("gone", "QZInternal", "normal", "");
  std::filesystem::remove(missing.builtPath);
  host_.books.Append(missing);
  host_.books.Append(Book("kept", "QZInternal", "normal", "kept text"));
  DownloadReport report = Run();
  ASSERT_EQ(report.transfers.size(), 2u);
  EXPECT_EQ(report.transfers[0].result, TransferNoLocalFile);
  EXPECT_EQ(report.transfers[1].result, TransferOk);
  // Only the transfer that read its file carries figures, and they are its own.
  EXPECT_FALSE(report.transfers[0].measured);
  EXPECT_EQ(report.transfers[0].bytes, 0);
  EXPECT_TRUE(report.transfers[1].measured);
  EXPECT_EQ(report.transfers[1].bytes, 9);
  EXPECT_GE(report.transfers[1].seconds, 0.0);
  EXPECT_EQ(handheld_.store.count("gone.tvl"), 0u);
  EXPECT_EQ(handheld_.store["kept.tvl"], "kept text");
  EXPECT_TRUE(handheld_.ended);

  // A handheld that refuses every transfer: each book is tried, the session still ends.
  handheld_ = FakeHandheld{};
  handheld_.refuseTransfers = true;
  host_.downloadMarker = true;
  report = Run();
  ASSERT_EQ(report.transfers.size(), 2u);
  EXPECT_EQ(report.transfers[1].result, TransferRefused);
  EXPECT_TRUE(report.transfers[1].measured);  // refused after the file was read
  EXPECT_TRUE(handheld_.ended);
}

// A book whose build failed is never sent (not its file of status 0xFFFF, not an empty file,
// not a missing one), and the report gives each such book with the reason.
TEST_F(DownloadJobTest, BooksWhoseBuildFailedAreNotSentAndSayWhy) {
  CBookEntry gone = Book("gone", "QZExternal", "ext.fnt", "status FFFF, no pages");
  gone.buildFailure = "cannot read /src/gone.txt: No such file or directory";
  CBookEntry empty = Book("empty", "QZInternal", "normal", "");
  empty.buildFailure = "cannot write the book file: No space left on device";
  CBookEntry none = Book("none", "QZInternal", "normal", "x");
  none.builtPath.clear();  // the build made no file at all
  none.buildFailure = "cannot create a temporary file in /tmp: No space left on device";
  host_.books.Append(gone);
  host_.books.Append(Book("good", "QZInternal", "normal", "good"));
  host_.books.Append(empty);
  host_.books.Append(none);

  using State = DownloadReport::BookState;
  auto expectFailedBooks = [&](const DownloadReport& report) {
    ASSERT_EQ(report.books.size(), 4u);
    for (int i : {0, 2, 3}) {
      EXPECT_EQ(report.books[i].state, State::kBuildFailed) << i;
      EXPECT_EQ(report.books[i].failure, host_.books.At(i).buildFailure) << i;
      EXPECT_EQ(report.books[i].remotePath, "") << i;
    }
    EXPECT_FALSE(report.AllArrived());
  };
  for (int pass = 0; pass < 2; ++pass) {  // a second download sends no copy either
    SCOPED_TRACE(pass);
    host_.downloadMarker = true;
    const DownloadReport report = Run();
    ASSERT_EQ(report.transfers.size(), 1u);
    EXPECT_EQ(report.transfers[0].remotePath, pass == 0 ? "./good.tvl" : "./good0.tvl");
    EXPECT_EQ(report.books[1].state, State::kArrived);
    expectFailedBooks(report);
    EXPECT_EQ(handheld_.store.size(), pass + 1u);  // neither the books nor gone's font
  }

  // With nothing left to send, the handheld is not even contacted.
  host_.books.RemoveAt(1);
  host_.books.Append(none);
  host_.downloadMarker = true;
  const int opens = handheld_.opens;
  const DownloadReport report = Run();
  EXPECT_TRUE(report.transfers.empty());
  EXPECT_FALSE(report.notConnected);
  EXPECT_EQ(handheld_.opens, opens);
  expectFailedBooks(report);
}

TEST_F(DownloadJobTest, StopBetweenBooksStillEndsTheSession) {
  host_.books.Append(Book("one", "QZInternal", "normal", "1"));
  host_.books.Append(Book("two", "QZInternal", "normal", "2"));
  // The window closes while the first book goes over.
  host_.onCall = [this](const std::string& call) {
    if (call.rfind("BeginTask", 0) == 0) host_.stop = true;
  };
  const DownloadReport report = Run();
  ASSERT_EQ(report.transfers.size(), 1u);
  EXPECT_EQ(handheld_.store.count("two.tvl"), 0u);
  EXPECT_TRUE(handheld_.ended);
  EXPECT_EQ(handheld_.closes, 1);
  EXPECT_TRUE(report.stopped);
  ASSERT_EQ(report.books.size(), 2u);
  EXPECT_EQ(report.books[1].state, DownloadReport::BookState::kNotSent);
  const Calls calls = HostCalls();
  EXPECT_EQ(Calls(calls.end() - 3, calls.end()),
            (Calls{"Finish", "ClearDownloadMarker", "RefreshControls"}));
}

// A stop in the middle of a transfer (Ctrl-C, the window closing) makes its bytes fail as a
// broken link would; the book is stopped, not failed, and so is its transfer.
TEST_F(DownloadJobTest, ABookWhoseTransferAStopCutShortWasStoppedNotFailed) {
  host_.books.Append(Book("one", "QZInternal", "normal", std::string(25000, 'o')));
  host_.books.Append(Book("two", "QZInternal", "normal", "2"));
  std::atomic<bool> cancel{false};
  host_.onCall = [&](const std::string& call) {
    if (call.rfind("Advance", 0) == 0) {  // the first block has gone over
      host_.stop = true;
      cancel = true;
    }
  };
  const DownloadReport report = Run(std::chrono::milliseconds(3000), {}, &cancel);
  ASSERT_EQ(report.transfers.size(), 1u);
  EXPECT_EQ(report.transfers[0].result, TransferLinkError);
  EXPECT_TRUE(report.transfers[0].stopped);
  EXPECT_TRUE(report.stopped);
  ASSERT_EQ(report.books.size(), 2u);
  for (const DownloadReport::Book& book : report.books)
    EXPECT_EQ(book.state, DownloadReport::BookState::kNotSent) << book.name;
  EXPECT_EQ(handheld_.store.count("one.tvl"), 0u);

  // A transfer that fails on its own, with no stop asked for, is no stopped one.
  handheld_ = FakeHandheld{};
  handheld_.refuseTransfers = true;
  host_.onCall = nullptr;
  host_.stop = false;
  host_.downloadMarker = true;
  const DownloadReport refused = Run();
  ASSERT_FALSE(refused.transfers.empty());
  EXPECT_FALSE(refused.transfers[0].stopped);
  EXPECT_EQ(refused.books[0].state, DownloadReport::BookState::kFailed);
}

// TAVOLIN_BAUD naming no rate is a setting, not a cable: the port is tried once, and the
// report says which variable to mend and the rates it takes.
TEST_F(DownloadJobTest, ABadBaudRateIsSaidAfterOneTry) {
  host_.books.Append(Book("a", "QZInternal", "normal", "a"));
  const test::ScopedEnv baud("TAVOLIN_BAUD", "abc");
  wirelink::WirelinkBackend badRate = kFakeBackend;
  badRate.serialOpen = [](SerialByteCallBack) {
    ++g_handheld->opens;
    return false;
  };
  badRate.lastOpenResult = [] {
    wirelink::OpenResult result;
    result.status = wirelink::OpenStatus::kBadBaudRate;
    return result;
  };
  wirelink::SetWirelinkBackend(&badRate);
  const DownloadReport report = Run(std::chrono::milliseconds(30000));
  EXPECT_TRUE(report.notConnected);
  EXPECT_EQ(handheld_.opens, 1);
  EXPECT_EQ(report.openFailure, wirelink::BaudRateRefusal());
  EXPECT_EQ(report.openFailure.rfind("TAVOLIN_BAUD=abc is no baud rate: use one of ", 0), 0u);
}

// Each book of the list gets its outcome in list order, and each transfer its size and time;
// the report is complete when it is handed over, before the marker is emptied.
TEST_F(DownloadJobTest, ReportSaysForEveryBookWhetherItArrivedAndWhy) {
  using State = DownloadReport::BookState;
  CBookEntry missing = Book("gone", "QZInternal", "normal", "");
  std::filesystem::remove(missing.builtPath);
  host_.books.Append(Book("fine", "QZExternal", "ext.fnt", std::string(12000, 'f')));
  host_.books.Append(missing);
  host_.books.Append(Book("nofont", "QZExternal", "absent.fnt", "text"));
  CBookEntry unnamed = Book("x", "QZInternal", "normal", "u");
  unnamed.bookName.clear();
  host_.books.Append(unnamed);

  std::vector<std::string> seenAtEnd;
  DownloadReport handed;
  int closesAtEnd = -1;
  const DownloadReport report = Run(std::chrono::milliseconds(3000), [&](const DownloadReport& r) {
    handed = r;
    seenAtEnd = host_.Calls();
    closesAtEnd = handheld_.closes;
  });
  // Handed over before the marker was emptied, complete, and with the port closed already.
  EXPECT_EQ(closesAtEnd, 1);
  ASSERT_FALSE(seenAtEnd.empty());
  EXPECT_EQ(std::count(seenAtEnd.begin(), seenAtEnd.end(), "ClearDownloadMarker"), 0);
  EXPECT_EQ(handed.books.size(), report.books.size());

  struct Want {
    const char* name;
    State state;
    int result;
    const char* remotePath;
  };
  const Want want[] = {{"fine", State::kArrived, 0, "./fine.tvl"},
                       {"gone", State::kFailed, TransferNoLocalFile, ""},
                       {"nofont", State::kFontMissing, TransferNoLocalFile, "./nofont.tvl"},
                       {"Book", State::kArrived, 0, "./Book.tvl"}};
  ASSERT_EQ(report.books.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(report.books[i].bookIndex, static_cast<int>(i));
    EXPECT_EQ(report.books[i].name, want[i].name);
    EXPECT_EQ(report.books[i].sourcePath, host_.books.At(static_cast<int>(i)).sourcePath);
    EXPECT_EQ(report.books[i].state, want[i].state);
    EXPECT_EQ(report.books[i].result, want[i].result);
    EXPECT_EQ(report.books[i].remotePath, want[i].remotePath);
  }
  EXPECT_EQ(report.books[2].fontName, "absent.fnt");
  EXPECT_EQ(report.ArrivedCount(), 2);
  EXPECT_FALSE(report.AllArrived());
  EXPECT_FALSE(report.stopped);

  // Sizes of what went over; a file that could not be read counts nothing.
  ASSERT_EQ(report.transfers.size(), 6u);    // font, fine, gone, font (fails), nofont, Book
  EXPECT_EQ(report.transfers[0].bytes, 19);  // "external font bytes"
  EXPECT_EQ(report.transfers[1].bytes, 12000);
  EXPECT_GT(report.transfers[1].seconds, 0.0);
  for (size_t i : {2u, 3u}) {
    EXPECT_NE(report.transfers[i].result, TransferOk);
    EXPECT_EQ(report.transfers[i].bytes, 0);
    EXPECT_EQ(report.transfers[i].seconds, 0.0);
  }
  EXPECT_EQ(report.transfers[5].bytes, 1);
}

TEST_F(DownloadJobTest, ReportOfAPassThatReachedNoHandheld) {
  host_.books.Append(Book("a", "QZInternal", "normal", "a"));
  host_.books.Append(Book("b", "QZInternal", "normal", "b"));

  // The port refuses to open, and Wirelink says why.
  wirelink::WirelinkBackend busy = kFakeBackend;
  busy.lastOpenResult = [] {
    wirelink::OpenResult result;
    result.status = wirelink::OpenStatus::kBusy;
    result.error = EWOULDBLOCK;
    return result;
  };
  wirelink::SetWirelinkBackend(&busy);
  handheld_.openSucceeds = false;
  DownloadReport report = Run(std::chrono::milliseconds(200));
  EXPECT_TRUE(report.notConnected);
  EXPECT_EQ(report.openFailure, "port busy");
  EXPECT_FALSE(report.devicePath.empty());
  ASSERT_EQ(report.books.size(), 2u);
  for (const DownloadReport::Book& book : report.books) {
    EXPECT_EQ(book.state, DownloadReport::BookState::kNotSent);
  }
  EXPECT_EQ(report.ArrivedCount(), 0);
  EXPECT_FALSE(report.AllArrived());

  // Opened, but the handheld never answered: no reason from the port.
  wirelink::SetWirelinkBackend(&kFakeBackend);
  handheld_ = FakeHandheld{};
  host_.downloadMarker = true;
  wirelink::WirelinkBackend silent = kFakeBackend;
  silent.serialOpen = [](SerialByteCallBack) { return true; };
  wirelink::SetWirelinkBackend(&silent);
  report = Run(std::chrono::milliseconds(200));
  EXPECT_TRUE(report.notConnected);
  EXPECT_EQ(report.openFailure, "");

  // No port chosen: nothing sent, nothing tried.
  wirelink::SetWirelinkBackend(&kFakeBackend);
  host_.port = {-1, ""};
  report = Run();
  EXPECT_TRUE(report.noPort);
  EXPECT_EQ(report.books.size(), 2u);
  EXPECT_FALSE(report.AllArrived());
}

// A session that did not open because the line hung up is told apart from one whose handheld
// stayed silent (tvl send says which); the job asks while the session still holds the port.
TEST(DownloadJobConnect, ReportsAHangUpApartFromASilentHandheld) {
  for (bool hangUp : {false, true}) {
    SCOPED_TRACE(hangUp ? "hang-up" : "silent");
    test::ScriptedWirelink fake;
    fake.Reply({0x03, 0x04, 0x05});
    if (hangUp) fake.OnStarved([&fake] { fake.HangUp(); });
    RecordingHost host;
    host.books.Append({"/src/a.txt", 0, "a", "QZInternal", "normal", "/absent/a.tvl"});
    host.port = {1, "COM1"};
    host.downloadMarker = true;
    LinkSessionOptions options;
    options.connectTimeout = std::chrono::milliseconds(300);
    DownloadReport report;
    DownloadJob(host, options, &report);
    EXPECT_TRUE(report.notConnected);
    EXPECT_EQ(report.hungUp, hangUp);
    EXPECT_TRUE(report.transfers.empty());
    EXPECT_EQ(fake.CloseCalls(), 1);
  }
}

// The report and the status text show the name read in the charset it was written in: a
// Cyrillic book under an English locale goes in CP1251, and reading those bytes in the locale's
// CP1252 would show "Âîéíà".
TEST_F(DownloadJobTest, FileNamesAreTheNameFieldsBytesInTheNameCharset) {
  struct Case {
    const char* locale;
    std::string bookName;  // as the list holds it (UTF-8)
    CodePage codePage;
    std::string fileName;  // on the handheld, the plain name being taken already
    std::string shown;     // the file name in the report
  } cases[] = {
      // Cut to 18 bytes of GB2312; after the "a" the ninth pair would end on byte 19.
      {"zh_CN.UTF-8", "a第一章山中小屋记事", kLatin1,
       "a\xB5\xDA\xD2\xBB\xD5\xC2\xC9\xBD\xD6\xD0\xD0\xA1\xCE\xDD\xBC\xC7"
       "0.tvl",
       "a第一章山中小屋记0.tvl"},
      {"ru_RU.UTF-8", "aПреступление", kLatin1,
       "a\xCF\xF0\xE5\xF1\xF2\xF3\xEF\xEB\xE5\xED\xE8\xE5"
       "0.tvl",
       "aПреступление0.tvl"},
      // The "?" put for 一 is no mark for a file name.
      {"C", "Café 一", kLatin1, "Caf\xE9 -0.tvl", "Café -0.tvl"},
      {"C", "Война и мир", kCyrillic,
       "\xC2\xEE\xE9\xED\xE0 \xE8 \xEC\xE8\xF0"
       "0.tvl",
       "Война и мир0.tvl"},
      {"en_US.UTF-8", "说明书", kGb2312,
       "\xCB\xB5\xC3\xF7\xCA\xE9"
       "0.tvl",
       "说明书0.tvl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown + " under " + c.locale);
    const test::ScopedEnv env = test::NameLocale(c.locale);
    const std::string plain = c.fileName.substr(0, c.fileName.size() - 5) + ".tvl";
    handheld_.store = {{plain, "already there"}};
    host_.books = CBookList();
    host_.ClearCalls();
    host_.books.Append(Book("b", "QZInternal", "normal", "text"));
    host_.books.At(0).bookName = c.bookName;
    host_.books.At(0).codePage = c.codePage;
    const DownloadReport report = Run();
    ASSERT_EQ(report.transfers.size(), 1u);
    EXPECT_EQ(report.transfers[0].remotePath, "./" + c.fileName);
    EXPECT_EQ(report.transfers[0].shownPath, "./" + c.shown);
    EXPECT_EQ(handheld_.store[c.fileName], "text");
    EXPECT_EQ(host_.books.At(0).bookName, c.bookName);  // the list keeps the name as typed
    const std::vector<std::string> calls = host_.Calls();
    EXPECT_EQ(
        std::count(calls.begin(), calls.end(), "BeginTask 4 Sending file ./" + c.shown + " ..."),
        1);
  }
}

}  // namespace
}  // namespace tavolin

namespace tavolin {
namespace {

// Whatever the name charset makes of a name, the book lands in the folder of books: raw bytes
// with "/" and "..", control bytes, and a name the code page's charset carries.
TEST_F(DownloadJobTest, NoNameLeavesTheFolderOfBooks) {
  struct Case {
    const char* charset;  // TAVOLIN_NAME_CHARSET, nullptr for the locale's
    std::string bookName;
    CodePage codePage;
    std::string fileName;
  } cases[] = {
      {"raw", "../../pwn", kLatin1, ".._.._pwn.tvl"},
      {"raw", std::string("a\0b\x1b\x7F", 5), kLatin1, "a_b__.tvl"},
      {nullptr, "../x\ty", kLatin1, ".._x_y.tvl"},
      {nullptr, "说明书", kGb2312, "\xCB\xB5\xC3\xF7\xCA\xE9.tvl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    const test::ScopedEnv env = test::NameLocale("en_US.UTF-8");
    const test::ScopedEnv charset("TAVOLIN_NAME_CHARSET", c.charset);
    handheld_.store.clear();
    host_.books = CBookList();
    host_.books.Append(Book("b", "QZInternal", "normal", "text"));
    host_.books.At(0).bookName = c.bookName;
    host_.books.At(0).codePage = c.codePage;
    const DownloadReport report = Run();
    ASSERT_EQ(report.transfers.size(), 1u);
    EXPECT_EQ(report.transfers[0].remotePath, "./" + c.fileName);
    EXPECT_EQ(handheld_.store[c.fileName], "text");
  }
}

}  // namespace
}  // namespace tavolin
