// The link session against a scripted handheld: every byte it puts on the wire, and its reaction
// to each frame the handheld may send.
#include "link/link_session.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "link/link_trace.h"
#include "platform/ferry/ferry_frame.h"
#include "platform/ferry/ferry_receiver.h"
#include "tests/support/recording_host.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_wirelink.h"
#include "tests/support/temp_dir.h"

namespace tavolin::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The raw characters without a terminator, as file contents travel inside a data block; strings in
// a command payload need the zero byte that Zstr adds.
Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}
Bytes Zstr(const std::string& text) {
  return Text(text) + Bytes{0};
}

// The cast lets a fill above 7F, such as FF, be used to push the block checksum past 16 bits.
std::string Contents(size_t size, uint8_t fill) {
  return std::string(size, static_cast<char>(fill));
}

// A test name from a case's description: its words, capitalised and joined.
std::string CaseName(const char* what) {
  // GoogleTest accepts only letters, digits and underscores in a parameterised test's name, and
  // the names within one suite must differ. So "echo shorter" becomes "EchoShorter", and two
  // descriptions that differ only in punctuation would clash.
  std::string name;
  bool upper = true;
  for (const char* p = what; *p; ++p) {
    // isalnum and toupper are undefined for negative values, which a plain char can hold, hence
    // the casts to unsigned char.
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
      upper = false;
    } else {
      // A run of spaces or punctuation only sets the flag, so it adds nothing to the name however
      // long it is.
      upper = true;
    }
  }
  return name;
}

// Handed to INSTANTIATE_TEST_SUITE_P as the name generator; it works for any case struct whose
// description is in a member called what.
template <typename Case>
std::string NameOf(const ::testing::TestParamInfo<Case>& info) {
  return CaseName(info.param.what);
}

MATCHER_P(WireIs, expected, "is " + HexDump(expected, kWireDumpLimit)) {
  *result_listener << "which is " << HexDump(arg, kWireDumpLimit);
  return arg == expected;
}

// Frames the desktop sends during a transfer.
Bytes Ready(uint8_t high, uint8_t low) {
  return LinkFrame(FrameReady, high, low);
}
Bytes AllSent(uint8_t ack) {
  return LinkFrame(FrameAllSent, kAllSentMark, ack);
}
const Bytes kSendBlock = LinkFrame(FrameReply, ReplySendBlock, 0);
const Bytes kComplete = LinkFrame(FrameReply, ReplyComplete, 0);

// Shared ground for the session tests. A test queues what the handheld says with fake.Reply, runs
// a session command on its own thread, then compares what was sent: Segments holds the bytes sent
// ahead of each reply, Tail those sent after the last reply that was read. Sessions are locals of
// the test body, so they are gone before the fixture members their options point to.
class LinkSessionTest : public ::testing::Test {
 protected:
  // The session gets a pointer to the fixture's cancel flag and a callback that appends to trace,
  // so a test can stop the session at any moment and read its trace lines afterwards.
  LinkSessionOptions Options(std::chrono::milliseconds connectTimeout = 2000ms) {
    LinkSessionOptions options;
    options.connectTimeout = connectTimeout;
    options.cancel = &cancel;
    options.trace = [this](const std::string& line) { trace.push_back(line); };
    return options;
  }

  // A session on a handheld in step, with what the opening sent forgotten.
  std::unique_ptr<CLinkSession> Open(const std::string& port = "COM1") {
    // The constructor itself synchronises, so the handheld's side has to be queued before the
    // session is created.
    fake.Reply(HandheldSync());
    auto session = std::make_unique<CLinkSession>(port, host, Options());
    EXPECT_TRUE(session->IsOpen());
    // Without this the first segment of a test would start with sync and probe bytes instead of
    // the command under test. The trace is not cleared, so the opening's lines stay in it.
    fake.ClearSent();
    host.ClearCalls();
    return session;
  }

  // Once the script has run out, the next waits end through the cancel flag instead of the
  // five seconds per byte of a silent line.
  void CancelWhenSilent() {
    // The flag is set on the 21st starved read, not the first, which leaves room to show that the
    // session goes on asking for a missing byte until it is told to stop.
    fake.OnStarved([this] {
      if (++starvedAfterScript > 20) cancel = true;
    });
  }

  // Drops the host calls that are not about progress, leaving the sequence of BeginTask, SetRange,
  // SetPosition, Advance and Finish that the tests compare.
  std::vector<std::string> ReporterCalls() const {
    return host.CallsWithout({"Books", "SelectedPort", "RefreshControls"});
  }

  ScriptedWirelink fake;
  RecordingHost host;
  TempDir dir;
  // Atomic because some tests set it from a second thread while the session is polling it.
  std::atomic<bool> cancel{false};
  std::atomic<int> starvedAfterScript{0};
  std::vector<std::string> trace;
};

// --- opening and synchronisation -------------------------------------------------------------

TEST_F(LinkSessionTest, OpeningWithAHandheldInStepSendsTheSyncPatternAndTheProbe) {
  fake.Reply(HandheldSync());
  {
    CLinkSession session("COM1", host, Options());
    EXPECT_TRUE(session.IsOpen());
    EXPECT_THAT(fake.PortNames(), ElementsAre("COM1"));
    // 03 goes out before anything has come back; then the desktop repeats 03 04 05 until it has
    // seen 03 04 05, and sends the whole pattern until 06 07 08 has come and 08 has gone out.
    EXPECT_THAT(fake.Segments(), ElementsAre(WireIs(Bytes{0x03})));
    EXPECT_THAT(fake.Tail(), WireIs(Bytes{0x04, 0x05, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x03} +
                                    LinkFrame(FrameProbe, kProbeWithCheck, kProbeCheck) +
                                    LinkFrame(FrameReply, ReplyProbeAnswer, kProbeAnswerCheck)));
    EXPECT_EQ(fake.CloseCalls(), 0);
  }
  EXPECT_EQ(fake.CloseCalls(), 1);
  EXPECT_EQ(fake.RepliesLeft(), 0u);
}

// A handheld that is not neatly in step at the start. The script is one reply holding all it
// sends, and the session must open in spite of the extra bytes.
struct SyncCase {
  const char* what;
  Bytes script;
  // For a probe (0, 1, v) the answer is (2, 0, v with its bits inverted), so 55 gives AA and 0F
  // gives F0. With a first argument other than 1, v comes back as it is: (0, 2, 33) gives 33.
  Bytes expectedAnswer;  // the desktop's answer to the handheld's probe
};
// GoogleTest finds this by overload and prints the description of a failing case; without it the
// struct would be shown as a dump of its raw bytes. The other case structs have one for the same
// reason.
void PrintTo(const SyncCase& c, std::ostream* os) {
  *os << c.what;
}

class SynchronisationTest : public LinkSessionTest,
                            public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SynchronisationTest, OpensWithAHandheldOutOfStep) {
  fake.Reply(GetParam().script);
  CLinkSession session("COM2", host, Options());
  EXPECT_TRUE(session.IsOpen());
  Bytes tail = fake.Tail();
  ASSERT_GE(tail.size(), 12u);
  EXPECT_THAT(Bytes(tail.end() - 12, tail.end() - 6),
              WireIs(LinkFrame(FrameProbe, kProbeWithCheck, kProbeCheck)));
  EXPECT_THAT(Bytes(tail.end() - 6, tail.end()), WireIs(GetParam().expectedAnswer));
  EXPECT_EQ(fake.RepliesLeft(), 0u);
}

const Bytes kSync = {0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

INSTANTIATE_TEST_SUITE_P(
    Scripts, SynchronisationTest,
    ::testing::Values(
        SyncCase{
            "noise and broken patterns first",
            Bytes{0x99, 0x03, 0x04, 0x99, 0x03, 0x04, 0x05, 0x06, 0x07, 0x99, 0x06, 0x07, 0x08} +
                LinkFrame(FrameProbe, kProbeWithCheck, kProbeCheck) +
                LinkFrame(FrameReply, ReplyProbeAnswer, kProbeAnswerCheck),
            LinkFrame(FrameReply, ReplyProbeAnswer, kProbeAnswerCheck)},
        SyncCase{"answer before probe, other frames between",
                 kSync + LinkFrame(FrameReply, ReplyProbeAnswer, kProbeAnswerCheck) +
                     LinkFrame(FrameReply, ReplyProbeAnswer, 0x12) + LinkFrame(5, 1, 1) +
                     LinkFrame(FrameProbe, kProbeWithCheck, 0x0F),
                 LinkFrame(FrameReply, ReplyProbeAnswer, 0xF0)},
        SyncCase{"probe whose first argument is not 1: its value comes back unchanged",
                 kSync + LinkFrame(FrameProbe, 2, 0x33) +
                     LinkFrame(FrameReply, ReplyProbeAnswer, kProbeAnswerCheck),
                 LinkFrame(FrameReply, ReplyProbeAnswer, 0x33)},
        SyncCase{"leftover sync bytes before the probe",
                 kSync + Bytes{0x06, 0x07, 0x08, 0x03} +
                     LinkFrame(FrameProbe, kProbeWithCheck, kProbeCheck) +
                     LinkFrame(FrameReply, ReplyProbeAnswer, kProbeAnswerCheck),
                 LinkFrame(FrameReply, ReplyProbeAnswer, kProbeAnswerCheck)}),
    NameOf<SyncCase>);

// A handheld that keeps the session from opening. The case holds a function instead of a script
// because it is built outside any fixture and can only configure the fake once a test passes its
// own in.
struct TimeoutCase {
  const char* what;
  std::function<void(ScriptedWirelink&)> setUp;
};
void PrintTo(const TimeoutCase& c, std::ostream* os) {
  *os << c.what;
}

class ConnectTimeoutTest : public LinkSessionTest,
                           public ::testing::WithParamInterface<TimeoutCase> {};

// The lower bound shows that the session uses the time it was given. The upper bound lies below
// the pause of at least a second between two open attempts, which is also why only one open is
// expected even on a port that keeps failing.
TEST_P(ConnectTimeoutTest, EndsOpeningAndSynchronisationLeavingTheSessionNotOpen) {
  GetParam().setUp(fake);
  auto start = std::chrono::steady_clock::now();
  {
    CLinkSession session("COM1", host, Options(300ms));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(session.IsOpen());
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 1000ms);  // the deadline cuts a byte wait or an open pause in progress
    EXPECT_EQ(fake.OpenCalls(), 1);
  }
  EXPECT_EQ(fake.CloseCalls(), 1);  // closed whether or not it opened
}

INSTANTIATE_TEST_SUITE_P(
    Handhelds, ConnectTimeoutTest,
    ::testing::Values(
        TimeoutCase{"silent", [](ScriptedWirelink&) {}},
        TimeoutCase{"talking but never in step",
                    [](ScriptedWirelink& fake) {
                      fake.OnStarved([&fake] { fake.Reply(Bytes(63, 0x03) + Bytes{0x04, 0x99}); });
                    }},
        TimeoutCase{"in step but never answering the probe",
                    [](ScriptedWirelink& fake) {
                      fake.Reply(kSync + LinkFrame(FrameProbe, kProbeWithCheck, kProbeCheck));
                    }},
        TimeoutCase{"port that never opens", [](ScriptedWirelink& fake) { fake.FailOpens(1000); }}),
    NameOf<TimeoutCase>);

// A line that has hung up takes and gives nothing ever again. The session must see that at
// once: trying out every byte (5001 tries each) or cycling the handshake until the connect
// deadline would only make the user wait.
struct HangUpAtOpeningCase {
  const char* what;
  Bytes script;  // what the handheld sends before it hangs up
  // A whole line expected in the trace. It tells at which stage the session noticed the hang-up.
  const char* traced;
};
void PrintTo(const HangUpAtOpeningCase& c, std::ostream* os) {
  *os << c.what;
}

class HangUpAtOpeningTest : public LinkSessionTest,
                            public ::testing::WithParamInterface<HangUpAtOpeningCase> {};

// The line hangs up when the session has read the script to its end and asks for more, so the
// length of the script alone decides the moment.
TEST_P(HangUpAtOpeningTest, LeavesTheSessionNotOpenAtOnce) {
  fake.Reply(GetParam().script);
  fake.OnStarved([this] { fake.HangUp(); });
  {
    // The deadline is far away on purpose: a session that just kept trying would show up in the
    // number of calls made on the dead line.
    CLinkSession session("COM1", host, Options(20000ms));
    EXPECT_FALSE(session.IsOpen());
    EXPECT_LE(fake.CallsAfterHangUp(), 4u);
    EXPECT_EQ(fake.OpenCalls(), 1);
  }
  EXPECT_EQ(fake.CloseCalls(), 1);
  EXPECT_THAT(trace, ::testing::Contains(GetParam().traced));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, HangUpAtOpeningTest,
    ::testing::Values(
        HangUpAtOpeningCase{"before any byte", {}, "sync: the line hung up"},
        HangUpAtOpeningCase{"in the first stage", Bytes{0x03, 0x04}, "sync: the line hung up"},
        HangUpAtOpeningCase{"in the second stage", Bytes{0x03, 0x04, 0x05, 0x06},
                            "sync: the line hung up"},
        HangUpAtOpeningCase{"before the probe exchange", kSync, "connect: synchronisation failed"},
        HangUpAtOpeningCase{"after answering the probe",
                            kSync + LinkFrame(FrameReply, ReplyProbeAnswer, kProbeAnswerCheck),
                            "connect: synchronisation failed"}),
    NameOf<HangUpAtOpeningCase>);

// One failed open, then one that works. The 5 s deadline leaves room for the pause of at least a
// second between them, and the port name is recorded twice because it is selected again for the
// second attempt.
TEST_F(LinkSessionTest, RetriesAFailedOpenAfterAPauseSelectingThePortEachTime) {
  fake.FailOpens(1);
  fake.Reply(HandheldSync());
  auto start = std::chrono::steady_clock::now();
  CLinkSession session("COM3", host, Options(5000ms));
  EXPECT_TRUE(session.IsOpen());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_THAT(fake.PortNames(), ElementsAre("COM3", "COM3"));
  EXPECT_EQ(fake.OpenCalls(), 2);
}

// Nothing is scripted, so the constructor waits on a silent line while the second thread sets the
// flag after 50 ms. With a deadline of 30 s, only the flag can explain a return within a second.
TEST_F(LinkSessionTest, CancelEndsOpeningAtOnce) {
  std::thread canceller([this] {
    std::this_thread::sleep_for(50ms);
    cancel = true;
  });
  auto start = std::chrono::steady_clock::now();
  CLinkSession session("COM1", host, Options(30000ms));
  auto took = std::chrono::steady_clock::now() - start;
  // Joined ahead of the checks: a std::thread that is still joinable when destroyed ends the whole
  // program.
  canceller.join();
  EXPECT_FALSE(session.IsOpen());
  EXPECT_LT(took, 1000ms);
}

// The stop flag for connecting ends the retries at once and tells nothing more; each failed
// open has been told with the time left.
TEST_F(LinkSessionTest, ConnectWaitsAreToldAndTheConnectStopEndsThem) {
  fake.FailOpens(100);
  std::atomic<bool> stopConnect{false};
  std::vector<ConnectWait> waits;
  LinkSessionOptions options = Options(30000ms);
  options.cancelConnect = &stopConnect;
  options.connectWait = [&](const ConnectWait& wait) {
    waits.push_back(wait);
    if (waits.size() == 2) stopConnect = true;
  };
  const auto start = std::chrono::steady_clock::now();
  CLinkSession session("COM3", host, options);
  EXPECT_FALSE(session.IsOpen());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_NE(waits[0].openStatus, wirelink::OpenStatus::kOk);
  EXPECT_EQ(waits[0].devicePath, "/dev/ttyS2");
  EXPECT_TRUE(waits[0].bounded);
  EXPECT_GT(waits[0].left, 29000ms);
  EXPECT_LE(waits[0].left, 30000ms);
  EXPECT_LT(waits[1].left, waits[0].left);
  EXPECT_FALSE(cancel.load());  // the session's own cancel is untouched
}

// An open port whose handheld stays silent is told about once a second, also while one byte is
// waited for (which takes longer than a second): a countdown shows every second.
TEST_F(LinkSessionTest, AWaitForTheHandheldIsToldEverySecond) {
  std::set<long> secondsLeft;
  LinkSessionOptions options = Options(1500ms);
  options.byteTimeout = 5000ms;
  options.connectWait = [&](const ConnectWait& wait) {
    if (wait.openStatus == wirelink::OpenStatus::kOk)
      secondsLeft.insert((wait.left.count() + 999) / 1000);
  };
  CLinkSession session("COM1", host, options);
  EXPECT_FALSE(session.IsOpen());
  EXPECT_EQ(secondsLeft, (std::set<long>{1, 2}));
}

// --- queries and end of session --------------------------------------------------------------

TEST_F(LinkSessionTest, QuerySendsThePathWithItsZeroByte) {
  auto session = Open();
  fake.Reply(QueryReply(QueryPresent));
  EXPECT_TRUE(session->QueryFile("./A.tvl"));
  EXPECT_THAT(fake.Segments(), ElementsAre(WireIs(Bytes{0x00, 0xB0, 0xAC, 0xDA, 0x0B, 0x00, 0x00,
                                                        '.', '/', 'A', '.', 't', 'v', 'l', 0x00})));
  EXPECT_TRUE(fake.Tail().empty());
}

TEST_F(LinkSessionTest, QueryFindsTheReplyBehindNoise) {
  struct Case {
    const char* what;
    Bytes reply;
    bool exists;
  };
  const Case cases[] = {
      {"plain, exists", QueryReply(QueryPresent), true},
      {"plain, other code", QueryReply(3), false},
      {"code 0", QueryReply(0), false},
      {"noise first", Bytes{0x11, 0x22, 0xDA, 0xAC} + QueryReply(QueryPresent), true},
      {"a 00 right before the magic", Bytes{0x00} + QueryReply(QueryPresent), true},
      {"a broken magic that ends in 00", Bytes{0x00, 0xB0, 0x00} + QueryReply(QueryPresent), true},
      {"a longer broken magic", Bytes{0x00, 0xB0, 0xAC, 0x00} + QueryReply(QueryPresent), true},
      {"the length bytes are not looked at", Bytes{0x00, 0xB0, 0xAC, 0xDA, 0x99, 0x77, 0x04}, true},
  };
  auto session = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake.Reply(c.reply);
    EXPECT_EQ(session->QueryFile("/system/font/F"), c.exists);
    EXPECT_EQ(fake.RepliesLeft(), 0u);  // the reply was read to its end, nothing beyond it
  }
}

TEST_F(LinkSessionTest, QueryWithoutAnAnswerIsFalse) {
  auto session = Open();
  CancelWhenSilent();
  // Five of the seven reply bytes: the magic and the first length byte. The session has recognised
  // a reply but cannot get its code, and must not take that for an existing file.
  fake.Reply(Bytes{0x00, 0xB0, 0xAC, 0xDA, 0x03});  // cut off before the code
  EXPECT_FALSE(session->QueryFile("./A.tvl"));
}

// A clock for the session that moves only when the session sleeps or the test moves it (the
// line's own wait in a receive), so that a byte wait is measured without being waited out.
class FakeClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  LinkClock Clock() {
    return LinkClock{.now = [this] { return now_; },
                     .sleepUntil = [this](TimePoint moment) { now_ = std::max(now_, moment); }};
  }
  TimePoint Now() const { return now_; }
  void Advance(std::chrono::nanoseconds length) { now_ += length; }

 private:
  TimePoint now_{};
};

// A silent byte is given up once the byte timeout has passed since its first try, whether the
// line's receive answers at once or itself waits (up to 1 ms, as a tty's does): the session's
// pause only makes up the rest of each millisecond, so the two never add up.
TEST_F(LinkSessionTest, ASilentByteIsGivenUpWhenTheByteTimeoutHasPassed) {
  const struct {
    std::chrono::milliseconds byteTimeout;
    std::chrono::microseconds lineWait;  // of each receive that finds nothing
    size_t tries;
  } cases[] = {{0ms, 0us, 1},   {-5ms, 0us, 1},    {1ms, 0us, 2},
               {25ms, 0us, 26}, {25ms, 400us, 26}, {25ms, 1000us, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.byteTimeout.count()) + " ms, line wait " +
                 std::to_string(c.lineWait.count()) + " us");
    FakeClock clock;
    fake.OnStarved([&] { clock.Advance(c.lineWait); });
    fake.Reply(HandheldSync());
    LinkSessionOptions options = Options();
    options.byteTimeout = c.byteTimeout;
    options.clock = clock.Clock();
    CLinkSession session("COM1", host, options);
    ASSERT_TRUE(session.IsOpen());
    const size_t before = fake.StarvedReceives();
    const auto start = clock.Now();
    EXPECT_FALSE(session.QueryFile("./A.tvl"));  // no reply comes
    EXPECT_EQ(fake.StarvedReceives() - before, c.tries);
    const auto waited = clock.Now() - start;
    EXPECT_GE(waited, std::max(c.byteTimeout, 0ms));
    EXPECT_LE(waited, std::max(c.byteTimeout, 0ms) + c.lineWait);
  }
}

// A line that stops taking bytes is given up on after the byte timeout as well.
TEST_F(LinkSessionTest, AByteTheLineDoesNotTakeIsGivenUpWhenTheByteTimeoutHasPassed) {
  FakeClock clock;
  fake.Reply(HandheldSync());
  LinkSessionOptions options = Options();
  options.byteTimeout = 40ms;
  options.clock = clock.Clock();
  CLinkSession session("COM1", host, options);
  ASSERT_TRUE(session.IsOpen());
  fake.StopTakingAfter(3);
  const auto start = clock.Now();
  EXPECT_FALSE(session.QueryFile("./A.tvl"));
  EXPECT_EQ(clock.Now() - start, 40ms);
}

// The pause between two opens of a port that fails ends at the connect deadline, not at the
// end of the wait slice after it: a short connect timeout is kept to the millisecond.
TEST_F(LinkSessionTest, APortThatDoesNotOpenIsGivenUpAtTheConnectDeadline) {
  for (const auto timeout : {1ms, 25ms, 1500ms}) {
    SCOPED_TRACE(std::to_string(timeout.count()) + " ms");
    FakeClock clock;
    fake.FailOpens(100);
    LinkSessionOptions options = Options(timeout);
    options.clock = clock.Clock();
    const auto start = clock.Now();
    CLinkSession session("COM3", host, options);
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(clock.Now() - start, timeout);
  }
}

// No reply is scripted and the result is still true: the end of the session is sent without
// waiting for an answer. Length 3 and kind 3, with no payload.
TEST_F(LinkSessionTest, EndSessionSendsItsSevenBytes) {
  auto session = Open();
  EXPECT_TRUE(session->EndSession());
  EXPECT_THAT(fake.Tail(), WireIs(Bytes{0x00, 0xB0, 0xAC, 0xDA, 0x03, 0x00, 0x03}));
}

// The flag is set before any command. The query and the transfer give up without putting a byte on
// the wire, while EndSession disregards it, so a handheld can still be told that a cancelled
// session is over.
TEST_F(LinkSessionTest, CancelStopsCommandsButEndSessionStillGoesOut) {
  auto session = Open();
  cancel = true;
  EXPECT_FALSE(session->QueryFile("./A.tvl"));
  EXPECT_EQ(session->SendFile("./A.tvl", dir.Write("a", "abc")), TransferLinkError);
  EXPECT_TRUE(fake.Tail().empty());  // gave up at the first byte
  EXPECT_TRUE(session->EndSession());
  EXPECT_THAT(fake.Tail(), WireIs(Bytes{0x00, 0xB0, 0xAC, 0xDA, 0x03, 0x00, 0x03}));
}

// The line accepts 00 B0 and then refuses the third byte. EndSession goes out despite the cancel
// flag, but with the flag set it must not go on retrying a byte that nobody takes.
TEST_F(LinkSessionTest, CancelledEndSessionOnALineThatTakesNothingFailsAtOnce) {
  auto session = Open();
  fake.StopTakingAfter(2);
  cancel = true;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(session->EndSession());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_THAT(fake.Tail(), WireIs(Bytes{0x00, 0xB0}));
}

// --- file transfers over a serial port -------------------------------------------------------

TEST_F(LinkSessionTest, EmptyFileSendsOneEmptyBlock) {
  auto session = Open();
  const std::string local = dir.Write("empty", "");
  fake.Reply(EchoFrames("./E.tvl"));
  fake.Reply(kSendBlock);
  fake.Reply(LinkFrame(FrameReply, ReplyBlockArrived, 0x09));
  fake.Reply(kComplete);
  EXPECT_EQ(session->SendFile("./E.tvl", local), TransferOk);
  EXPECT_THAT(
      fake.Segments(),
      ElementsAre(WireIs(CommandFrame(CmdSendFile, Zstr("./E.tvl"))), WireIs(Ready(0x00, 0x01)),
                  WireIs(Bytes{0x0D, 0x0A, 0x0C, 0, 0, 0, 0}), WireIs(AllSent(0x09))));
  EXPECT_TRUE(fake.Tail().empty());
  EXPECT_THAT(ReporterCalls(),
              ElementsAre("BeginTask 0 Sending file ./E.tvl ...", "Advance 0", "Finish"));
}

// A file and the blocks it must be cut into. The number of heads also sets how many request and
// acknowledgement pairs the scripted handheld sends.
struct BlockCase {
  const char* what;
  std::string contents;
  // It does not shrink from block to block because it is computed from the size of the whole file:
  // 10241 bytes announce 103 before the second block too, although that block holds a single byte.
  Bytes ready;               // the same in every ready frame of the transfer
  // The bytes 0D 0A 0C, then the length and the checksum, both high byte first. The checksum is
  // the sum of the block's data bytes modulo 65536.
  std::vector<Bytes> heads;  // the seven header bytes of each data block
};
void PrintTo(const BlockCase& c, std::ostream* os) {
  *os << c.what;
}

class BlockSplitTest : public LinkSessionTest, public ::testing::WithParamInterface<BlockCase> {};

// The normal course: echo, ready, then per block (2, 1), the block, (2, 3) and the next ready
// frame or, after the last, (4, 3, x); the handheld closes with (2, 5).
TEST_P(BlockSplitTest, SplitsTheFileIntoBlocksOfAtMost10240Bytes) {
  const BlockCase& c = GetParam();
  auto session = Open();
  const std::string local = dir.Write("book", c.contents);
  fake.Reply(EchoFrames("./B.tvl"));
  for (size_t i = 0; i < c.heads.size(); ++i) {
    fake.Reply(kSendBlock);
    fake.Reply(LinkFrame(FrameReply, ReplyBlockArrived, static_cast<uint8_t>(0x40 + i)));
  }
  fake.Reply(kComplete);
  ASSERT_EQ(session->SendFile("./B.tvl", local), TransferOk);

  std::vector<Bytes> expected = {CommandFrame(CmdSendFile, Zstr("./B.tvl")), c.ready};
  std::vector<std::string> calls = {"BeginTask " + std::to_string(c.contents.size()) +
                                    " Sending file ./B.tvl ..."};
  size_t offset = 0;
  for (size_t i = 0; i < c.heads.size(); ++i) {
    size_t length = (c.heads[i][3] << 8) | c.heads[i][4];
    expected.push_back(c.heads[i] + Text(c.contents.substr(offset, length)));
    offset += length;
    expected.push_back(i + 1 < c.heads.size() ? c.ready : AllSent(static_cast<uint8_t>(0x40 + i)));
    calls.push_back("Advance " + std::to_string(length));
  }
  calls.push_back("Finish");
  EXPECT_EQ(offset, c.contents.size());
  std::vector<Bytes> segments = fake.Segments();
  ASSERT_EQ(segments.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_THAT(segments[i], WireIs(expected[i])) << "segment " << i;
  }
  EXPECT_TRUE(fake.Tail().empty());
  EXPECT_EQ(ReporterCalls(), calls);
}

// The other checksums: "hello" adds up to 532 = 0214, 299 x 80 is 38272 = 9580, and the second
// block of one byte 01 gives 0001. The sizes sit on both sides of the 10240 limit, so a full block
// is neither split nor followed by an empty one.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BlockSplitTest,
    ::testing::Values(
        // 10240 x FF: checksum 2611200 mod 65536 = D800; size value 10240 / 100 + 1 = 103.
        BlockCase{"exactly one full block",
                  Contents(10240, 0xFF),
                  Ready(0x00, 0x67),
                  {{0x0D, 0x0A, 0x0C, 0x28, 0x00, 0xD8, 0x00}}},
        BlockCase{"one byte more: a second block of 1",
                  Contents(10240, 0xFF) + "\x01",
                  Ready(0x00, 0x67),
                  {{0x0D, 0x0A, 0x0C, 0x28, 0x00, 0xD8, 0x00},
                   {0x0D, 0x0A, 0x0C, 0x00, 0x01, 0x00, 0x01}}},
        BlockCase{
            "small file", "hello", Ready(0x00, 0x01), {{0x0D, 0x0A, 0x0C, 0x00, 0x05, 0x02, 0x14}}},
        BlockCase{"size value 299 / 100 + 1 = 3",
                  Contents(299, 0x80),
                  Ready(0x00, 0x03),
                  {{0x0D, 0x0A, 0x0C, 0x01, 0x2B, 0x95, 0x80}}}),
    NameOf<BlockCase>);

TEST_F(LinkSessionTest, SizeValueAbove16BitsIsCutToItsLowBits) {
  auto session = Open();
  // 6,600,000 / 100 + 1 = 66001 = 0x101D1.
  const std::string local = dir.Write("big", Contents(6600000, 0x20));
  fake.Reply(EchoFrames("./Big.tvl"));
  fake.Reply(LinkFrame(FrameReply, ReplyFailed, 0));
  EXPECT_EQ(session->SendFile("./Big.tvl", local), TransferRefused);
  ASSERT_EQ(fake.Segments().size(), 2u);
  EXPECT_THAT(fake.Segments()[1], WireIs(Ready(0x01, 0xD1)));
}

// Kind 2 carries the joined path, the directory and the name, each with its zero byte. The
// handheld closes straight after the echo, so the progress has no Advance although the file holds
// a byte.
TEST_F(LinkSessionTest, SendFileToDirJoinsThePathAndSendsAllThreeStrings) {
  auto session = Open();
  const std::string local = dir.Write("book", "x");
  fake.Reply(EchoFrames("./ABCDEFGH"));
  fake.Reply(kComplete);
  EXPECT_EQ(session->SendFileToDir(".", "ABCDEFGH", local), TransferOk);
  // Length 25 = 2 * (1 + 8) + 7; payload "./ABCDEFGH" 0 "." 0 "ABCDEFGH" 0 (22 bytes).
  EXPECT_THAT(fake.Segments(),
              ElementsAre(WireIs(Bytes{0x00, 0xB0, 0xAC, 0xDA, 0x19, 0x00, 0x02} +
                                 Zstr("./ABCDEFGH") + Zstr(".") + Zstr("ABCDEFGH")),
                          WireIs(Ready(0x00, 0x01))));
  EXPECT_THAT(ReporterCalls(), ElementsAre("BeginTask 1 Sending file ./ABCDEFGH ...", "Finish"));
}

// The name is converted for the status text only; command and echo use its bytes as they are. The
// literal is written in pieces because a hex escape takes in all hex digits that follow, so
// "\xDA1" would be read as one oversized character.
TEST_F(LinkSessionTest, StatusTextShowsABooksNameAsUtf8AndTheWireCarriesItsHandheldBytes) {
  // "第1章" in GB2312, the name charset of a Chinese locale.
  const std::string name =
      "\xB5\xDA"
      "1"
      "\xD5\xC2.tvl";
  const test::ScopedEnv locale = test::NameLocale("zh_CN.UTF-8");
  auto session = Open();
  const std::string local = dir.Write("book", "x");
  fake.Reply(EchoFrames("./" + name));
  fake.Reply(kComplete);
  EXPECT_EQ(session->SendFileToDir(".", name, local), TransferOk);
  ASSERT_FALSE(fake.Segments().empty());
  // Length 27 = 2 * (1 + 9) + 7: the name's nine GB2312 bytes, not its eleven UTF-8 ones.
  EXPECT_THAT(fake.Segments()[0], WireIs(Bytes{0x00, 0xB0, 0xAC, 0xDA, 0x1B, 0x00, 0x02} +
                                         Zstr("./" + name) + Zstr(".") + Zstr(name)));
  EXPECT_THAT(ReporterCalls(), ElementsAre("BeginTask 1 Sending file ./第1章.tvl ...", "Finish"));
}

TEST_F(LinkSessionTest, RepeatRequestAnnouncesTheSameBlockAgainAndResendsIt) {
  auto session = Open();
  const std::string contents = Contents(10240, 'a') + "bc";
  const std::string local = dir.Write("book", contents);
  const Bytes first = Bytes{0x0D, 0x0A, 0x0C, 0x28, 0x00, 0x28, 0x00} +
                      Text(contents.substr(0, 10240));  // 10240 * 0x61 = 0xF2800
  const Bytes second = Bytes{0x0D, 0x0A, 0x0C, 0x00, 0x02, 0x00, 0xC5} + Text("bc");
  for (const Bytes& reply :
       {EchoFrames("./R.tvl"), kSendBlock, LinkFrame(FrameReply, ReplyAnnounceAgain, 0), kSendBlock,
        LinkFrame(FrameReply, ReplyBlockArrived, 1), kSendBlock,
        LinkFrame(FrameReply, ReplyAnnounceAgain, 0), kSendBlock,
        LinkFrame(FrameReply, ReplyBlockArrived, 2), kComplete}) {
    fake.Reply(reply);
  }
  EXPECT_EQ(session->SendFile("./R.tvl", local), TransferOk);
  std::vector<Bytes> segments = fake.Segments();
  const std::vector<Bytes> expected = {CommandFrame(CmdSendFile, Zstr("./R.tvl")),
                                       Ready(0, 0x67),
                                       first,
                                       Ready(0, 0x67),
                                       first,
                                       Ready(0, 0x67),
                                       second,
                                       Ready(0, 0x67),
                                       second,
                                       AllSent(2)};
  ASSERT_EQ(segments.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_THAT(segments[i], WireIs(expected[i])) << "segment " << i;
  }
  EXPECT_THAT(ReporterCalls(), ElementsAre("BeginTask 10242 Sending file ./R.tvl ...",
                                           "Advance 10240", "Advance 2", "Finish"));
}

// Frames that must change nothing, wherever they come; the transfer around them is the normal
// course of a 3-byte file, with the same bytes on the wire as without them.
struct IgnoredCase {
  // The three members are points in the transfer where extra bytes are slipped in; an empty one
  // leaves that point as it is.
  const char* what;
  Bytes beforeEcho;
  Bytes beforeRequest;
  Bytes afterAllSent;
};
void PrintTo(const IgnoredCase& c, std::ostream* os) {
  *os << c.what;
}

class IgnoredFrameTest : public LinkSessionTest,
                         public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredFrameTest, ChangesNothingOnTheWire) {
  const IgnoredCase& c = GetParam();
  auto session = Open();
  const std::string local = dir.Write("book", "abc");
  fake.Reply(c.beforeEcho + EchoFrames("./I.tvl"));
  fake.Reply(c.beforeRequest + kSendBlock);
  fake.Reply(LinkFrame(FrameReply, ReplyBlockArrived, 7));
  fake.Reply(c.afterAllSent + kComplete);
  EXPECT_EQ(session->SendFile("./I.tvl", local), TransferOk);
  EXPECT_THAT(fake.Segments(),
              ElementsAre(WireIs(CommandFrame(CmdSendFile, Zstr("./I.tvl"))), WireIs(Ready(0, 1)),
                          WireIs(Bytes{0x0D, 0x0A, 0x0C, 0x00, 0x03, 0x01, 0x26} + Text("abc")),
                          WireIs(AllSent(7))));
  EXPECT_TRUE(fake.Tail().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, IgnoredFrameTest,
    ::testing::Values(
        IgnoredCase{"(2, 2) no action",
                    {},
                    LinkFrame(FrameReply, ReplyNoAction, 0x31),
                    LinkFrame(FrameReply, ReplyNoAction, 0)},
        IgnoredCase{"a probe during a transfer",
                    LinkFrame(FrameProbe, kProbeWithCheck, kProbeCheck),
                    LinkFrame(FrameProbe, kProbeWithCheck, kProbeCheck),
                    {}},
        IgnoredCase{"unknown kinds and arguments", LinkFrame(7, 1, 1) + LinkFrame(FrameReply, 9, 0),
                    LinkFrame(FrameReply, ReplyProbeAnswer, kProbeAnswerCheck), LinkFrame(9, 9, 9)},
        IgnoredCase{"block request before the first ready frame", kSendBlock, {}, {}},
        IgnoredCase{"repeat request before the first ready frame",
                    LinkFrame(FrameReply, ReplyAnnounceAgain, 0),
                    {},
                    {}},
        IgnoredCase{"block and repeat requests after all data was sent",
                    {},
                    {},
                    kSendBlock + LinkFrame(FrameReply, ReplyAnnounceAgain, 0)},
        IgnoredCase{"noise and a stray 0A before frames", Bytes{0x55, 0x0A, 0x0B, 0x0A},
                    Bytes{0x0A, 0x0D}, Bytes{0x0A, 0x0B, 0x02}}),
    NameOf<IgnoredCase>);

TEST_F(LinkSessionTest, AStray0ABeforeAFrameMakesTheFrameBeMissed) {
  auto session = Open();
  const std::string local = dir.Write("book", "abc");
  // 0A 0A 0B 01 02 06 00: the second 0A breaks the match, so this (2, 6) is not seen and the
  // following (2, 5) ends the transfer.
  fake.Reply(Bytes{0x0A} + LinkFrame(FrameReply, ReplyFailed, 0) + kComplete);
  EXPECT_EQ(session->SendFile("./S.tvl", local), TransferOk);
}

TEST_F(LinkSessionTest, HandheldRefusalIs89) {
  auto session = Open();
  const std::string local = dir.Write("book", "abc");
  fake.Reply(EchoFrames("./F.tvl"));
  fake.Reply(kSendBlock);
  fake.Reply(LinkFrame(FrameReply, ReplyFailed, 0));
  EXPECT_EQ(session->SendFile("./F.tvl", local), TransferRefused);
  EXPECT_TRUE(fake.Tail().empty());
  EXPECT_THAT(ReporterCalls(), ElementsAre("BeginTask 3 Sending file ./F.tvl ...", "Finish"));
}

// What the handheld echoes for a path, and whether the session must accept it. Each echo frame (1,
// a, b) carries two characters.
struct EchoCase {
  const char* what;
  std::string remotePath;
  Bytes echo;
  bool matches;
  uint8_t mismatchArgument = 0;  // second argument of (2, 2, x)
};
void PrintTo(const EchoCase& c, std::ostream* os) {
  *os << c.what;
}

class EchoTest : public LinkSessionTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoTest, ComparesTheEchoWithTheRemotePath) {
  const EchoCase& c = GetParam();
  auto session = Open();
  const std::string local = dir.Write("book", "abc");
  fake.Reply(c.echo);
  fake.Reply(kComplete);
  int result = session->SendFile(c.remotePath, local);
  std::vector<Bytes> segments = fake.Segments();
  if (c.matches) {
    EXPECT_EQ(result, TransferOk);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_THAT(segments[1], WireIs(Ready(0, 1)));
  } else {
    EXPECT_EQ(result, TransferNameMismatch);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_THAT(fake.Tail(), WireIs(LinkFrame(FrameReply, ReplyEchoMismatch, c.mismatchArgument)));
    EXPECT_EQ(fake.RepliesLeft(), 1u);  // the transfer ended at the echo
  }
  EXPECT_THAT(ReporterCalls(), ElementsAre(HasSubstr("BeginTask 3 Sending file "), "Finish"));
}

Bytes Frames(const std::vector<std::pair<uint8_t, uint8_t>>& pairs) {
  Bytes bytes;
  for (auto [a, b] : pairs) bytes = bytes + LinkFrame(FrameEcho, a, b);
  return bytes;
}

Bytes RepeatedEcho(size_t frames, uint8_t c) {
  Bytes bytes;
  for (size_t i = 0; i < frames; ++i) bytes = bytes + LinkFrame(FrameEcho, c, c);
  return bytes;
}

// A path ending in a star is compared only up to the star, so "./A*" accepts "./ABC" and "./A" but
// not "./". In the case with 00 5A the echo reads "./Ax", which differs from "./A", and the 5A
// behind the zero is what goes back in the rejection.
INSTANTIATE_TEST_SUITE_P(
    Echoes, EchoTest,
    ::testing::Values(
        EchoCase{"equal", "./A.tvl", EchoFrames("./A.tvl"), true},
        EchoCase{"letter case differs", "./A.tvl", EchoFrames("./a.tvl"), false, 0},
        EchoCase{"echo shorter", "./A.tvl", EchoFrames("./A.tv"), false, 0},
        EchoCase{"echo longer", "./A.tvl", EchoFrames("./A.tvlx"), false, 0},
        EchoCase{"x is the second argument of the frame that ended the echo", "./A",
                 Frames({{'.', '/'}, {'B', 0x00}}), false, 0x00},
        EchoCase{"a zero first argument ends the echo; x is whatever follows it", "./A",
                 Frames({{'.', '/'}, {'A', 'x'}, {0x00, 0x5A}}), false, 0x5A},
        EchoCase{"bytes after the zero do not count", "./A", Frames({{'.', '/'}, {'A', 0x00}}),
                 true},
        EchoCase{"star: the echo begins with the path before it", "./A*", EchoFrames("./ABC"),
                 true},
        EchoCase{"star: the path before it alone", "./A*", EchoFrames("./A"), true},
        EchoCase{"star: echo too short", "./A*", EchoFrames("./"), false, 0},
        // 255 characters and the zero fill the 256-byte echo buffer exactly.
        EchoCase{"longest echo that fits", std::string(255, 'q'), EchoFrames(std::string(255, 'q')),
                 true},
        // 256 characters leave no room for the zero: a mismatch, never a write past the buffer.
        EchoCase{"echo without a zero byte in 256 bytes", std::string(256, 'q'),
                 RepeatedEcho(128, 'q'), false, 'q'}),
    NameOf<EchoCase>);

TEST_F(LinkSessionTest, LocalFileThatCannotBeReadIs86AfterTheCommandAndBeforeAnyProgress) {
  auto session = Open();
  const std::string paths[] = {(dir.path() / "missing").string(), dir.path().string()};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    fake.ClearSent();
    EXPECT_EQ(session->SendFile("./M.tvl", path), TransferNoLocalFile);
    EXPECT_THAT(fake.Tail(), WireIs(CommandFrame(CmdSendFile, Zstr("./M.tvl"))));
    EXPECT_TRUE(fake.Segments().empty());  // it waited for nothing
  }
  EXPECT_TRUE(ReporterCalls().empty());
}

// The acknowledgement stops after four of its six bytes, so the block is not counted as progress.
// The time limit lies below the wait for one byte on a silent line, so only the cancel flag can
// have ended the transfer.
TEST_F(LinkSessionTest, SilentLinkDuringATransferIs87AndEndsTheProgress) {
  auto session = Open();
  const std::string local = dir.Write("book", "abc");
  fake.Reply(EchoFrames("./L.tvl"));
  fake.Reply(kSendBlock);
  fake.Reply(Bytes{0x0A, 0x0B, 0x01, 0x02});  // the acknowledgement is cut off
  CancelWhenSilent();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(session->SendFile("./L.tvl", local), TransferLinkError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
  EXPECT_GT(starvedAfterScript.load(), 20);  // it kept asking for the byte until cancelled
  EXPECT_THAT(ReporterCalls(), ElementsAre("BeginTask 3 Sending file ./L.tvl ...", "Finish"));
}

// The point in a transfer at which the line goes dead, given by the replies read up to then, and
// the progress calls the user has seen by that time.
struct HangUpInTransferCase {
  const char* what;
  std::vector<Bytes> script;  // the handheld's replies before it hangs up
  std::vector<std::string> reporterCalls;
};
void PrintTo(const HangUpInTransferCase& c, std::ostream* os) {
  *os << c.what;
}

class HangUpInTransferTest : public LinkSessionTest,
                             public ::testing::WithParamInterface<HangUpInTransferCase> {};

TEST_P(HangUpInTransferTest, Is87AndLaterCommandsFailAtOnce) {
  auto session = Open();
  // One byte more than a full block, so that after the first acknowledgement there is still a
  // block to send and the hang-up falls inside the transfer.
  const std::string local = dir.Write("book", Contents(10241, 'h'));
  for (const Bytes& reply : GetParam().script) fake.Reply(reply);
  // Installed after Open, so the handshake is not affected, and it fires when the replies above
  // are used up.
  fake.OnStarved([this] { fake.HangUp(); });
  EXPECT_EQ(session->SendFile("./H.tvl", local), TransferLinkError);
  EXPECT_FALSE(session->QueryFile("./H.tvl"));
  EXPECT_EQ(session->SendFileToDir(".", "H.tvl", local), TransferLinkError);
  EXPECT_FALSE(session->EndSession());
  // One call finds the line gone per unit: the rest of the transfer, the query, the second
  // transfer's command and the end of the session.
  EXPECT_LE(fake.CallsAfterHangUp(), 4u);
  // Only the first transfer appears here. The second one fails while sending its command, before
  // it has begun a task.
  EXPECT_EQ(ReporterCalls(), GetParam().reporterCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, HangUpInTransferTest,
    ::testing::Values(
        HangUpInTransferCase{
            "before the echo", {}, {"BeginTask 10241 Sending file ./H.tvl ...", "Finish"}},
        HangUpInTransferCase{"in the middle of the echo",
                             {LinkFrame(FrameEcho, '.', '/')},
                             {"BeginTask 10241 Sending file ./H.tvl ...", "Finish"}},
        HangUpInTransferCase{
            "after the first block arrived",
            {EchoFrames("./H.tvl"), kSendBlock, LinkFrame(FrameReply, ReplyBlockArrived, 1)},
            {"BeginTask 10241 Sending file ./H.tvl ...", "Advance 10240", "Finish"}}),
    NameOf<HangUpInTransferCase>);

TEST_F(LinkSessionTest, TransferOnASessionThatDidNotOpenIs87) {
  LinkSessionOptions options = Options(100ms);
  CLinkSession session("COM1", host, options);
  ASSERT_FALSE(session.IsOpen());
  fake.ClearSent();
  EXPECT_EQ(session.SendFile("./N.tvl", dir.Write("book", "abc")), TransferLinkError);
  EXPECT_THAT(fake.Tail(), WireIs(CommandFrame(CmdSendFile, Zstr("./N.tvl"))));
  EXPECT_TRUE(ReporterCalls().empty());
}

TEST_F(LinkSessionTest, PortNameUsbInOtherLetterCaseUsesTheSerialBlockExchange) {
  auto session = Open("usb");
  const std::string local = dir.Write("book", "abc");
  fake.Reply(EchoFrames("./U.tvl"));
  fake.Reply(kSendBlock);
  fake.Reply(LinkFrame(FrameReply, ReplyBlockArrived, 0));
  fake.Reply(kComplete);
  EXPECT_EQ(session->SendFile("./U.tvl", local), TransferOk);
  ASSERT_EQ(fake.Segments().size(), 4u);
  EXPECT_THAT(fake.Segments()[2],
              WireIs(Bytes{0x0D, 0x0A, 0x0C, 0x00, 0x03, 0x01, 0x26} + Text("abc")));
}

// The handheld's side of a Ferry transfer, keeping the file in memory.
class MemoryReceiver : public ferry::ReceiveHandler {
 public:
  // Starts from empty data and ignores the announced size, since the test compares the contents in
  // full afterwards.
  bool Begin(uint32_t) override {
    data.clear();
    return true;
  }
  bool Write(const uint8_t* bytes, size_t size) override {
    data.append(reinterpret_cast<const char*>(bytes), size);
    return true;
  }
  bool Commit() override { return true; }
  void Discard() override { data.clear(); }
  std::string data;
};

// Runs a real Ferry exchange over a socket pair. The fake still records the command bytes of the
// link, but hands out one end of the pair as the port's descriptor; the other end belongs to the
// handheld thread of the test.
class UsbTransferTest : public LinkSessionTest {
 protected:
  void SetUp() override {
    // If this fails, GoogleTest skips the test body but still runs TearDown, where close on the
    // initial -1 does nothing but return an error.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets), 0);
    fake.SetDescriptor(sockets[0]);
  }
  void TearDown() override {
    // The session is a local of the test body and is already destroyed here, so the descriptor
    // stays open for as long as the session can use it.
    close(sockets[0]);
    close(sockets[1]);
  }
  // Sends `contents` over "USB" with a Ferry receiver on the other end of the descriptor.
  int Send(CLinkSession& session, const std::string& name, const std::string& contents) {
    // The receiver needs a thread of its own because SendFileToDir blocks this one until the other
    // end has answered.
    MemoryReceiver receiver;
    ferry::ReceiveResult outcome = ferry::ReceiveResult::Failed;
    std::thread handheld([&] {
      ferry::DescriptorChannel channel(sockets[1]);
      outcome = ferry::ReceiveFile(channel, receiver);
    });
    int result = session.SendFileToDir(".", name, dir.Write(name, contents));
    // Has to come before outcome and the received data are read: the other thread writes both, and
    // the join makes its writes visible here.
    handheld.join();
    EXPECT_EQ(outcome, ferry::ReceiveResult::Stored);
    EXPECT_EQ(receiver.data, contents);
    return result;
  }
  int sockets[2] = {-1, -1};
};

TEST_F(UsbTransferTest, ContentsGoThroughFerryAndOnlyTheCommandThroughTheLink) {
  auto session = Open("USB");
  fake.Reply(EchoFrames("./A.tvl") + kSendBlock);  // a serial transfer would read these
  const std::string first(50000, 'a');
  ASSERT_EQ(Send(*session, "A.tvl", first), TransferOk);
  EXPECT_THAT(fake.Tail(),
              WireIs(CommandFrame(CmdSendFileToDir, Zstr("./A.tvl") + Zstr(".") + Zstr("A.tvl"))));
  EXPECT_TRUE(fake.Segments().empty());
  EXPECT_EQ(fake.RepliesLeft(), 1u);

  // Progress: the range follows Ferry's total only when it changes, across transfers.
  ASSERT_EQ(Send(*session, "B.tvl", std::string(50000, 'b')), TransferOk);
  ASSERT_EQ(Send(*session, "C.tvl", std::string(70000, 'c')), TransferOk);
  std::vector<std::string> calls = ReporterCalls();
  auto count = [&](const std::string& call) {
    return std::count(calls.begin(), calls.end(), call);
  };
  EXPECT_EQ(count("BeginTask 50000 Sending file ./A.tvl ..."), 1);
  EXPECT_EQ(count("SetRange 50000"), 1);
  EXPECT_EQ(count("SetRange 70000"), 1);
  EXPECT_EQ(count("SetPosition 50000"), 2);
  EXPECT_EQ(count("SetPosition 70000"), 1);
  EXPECT_EQ(count("Finish"), 3);
  EXPECT_EQ(calls.front(), "BeginTask 50000 Sending file ./A.tvl ...");
  EXPECT_EQ(calls.back(), "Finish");
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.rfind("Advance", 0) == 0; }),
            0);
}

// The session's cancel flag (the window closing, Ctrl-C) reaches a Ferry transfer: a handheld
// that accepted the offer and then keeps the sender waiting does not hold the transfer until
// Ferry's answer timeout, and it is told to drop the file.
TEST_F(UsbTransferTest, CancelEndsAFerryTransferWithoutWaitingItOut) {
  auto session = Open("USB");
  // A plain bool is enough: the handheld thread writes it and the test reads it only after joining
  // that thread.
  bool aborted = false;
  std::thread handheld([&] {
    ferry::DescriptorChannel channel(sockets[1]);
    ferry::Frame frame;
    // Takes the sender's first frame, the offer, which must be read before it is accepted.
    if (ferry::ReadFrame(channel, ferry::Clock::now() + 2s, frame) != ferry::ReadStatus::Ok) return;
    const Bytes accept = ferry::EncodeFrame(ferry::FrameType::Accept, 0);
    channel.WriteAll(accept.data(), accept.size(), ferry::Clock::now() + 1s);
    // Then silence: the chunks are read and never acknowledged, until the abort comes.
    while (ferry::ReadFrame(channel, ferry::Clock::now() + 3s, frame) == ferry::ReadStatus::Ok) {
      // Chunks that arrive before the abort are read and passed over. If no frame comes for 3 s
      // the loop ends by itself, so the thread can be joined and the test fails instead of
      // hanging.
      if (frame.type == ferry::FrameType::Abort) {
        aborted = true;
        return;
      }
    }
  });
  std::thread canceller([this] {
    std::this_thread::sleep_for(100ms);
    // By then the offer has normally been accepted and the sender is waiting for an
    // acknowledgement that will not come.
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  const int result =
      session->SendFileToDir(".", "C.tvl", dir.Write("C.tvl", std::string(9000, 'c')));
  const auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  handheld.join();
  EXPECT_EQ(result, TransferLinkError);
  EXPECT_LT(took, 1500ms);  // Ferry alone waits 2 s for each answer, three times
  EXPECT_TRUE(aborted);
}

TEST_F(UsbTransferTest, FerryFailureIs87) {
  auto session = Open("USB");
  fake.SetDescriptor(-1);  // Ferry finds no line
  EXPECT_EQ(session->SendFile("/system/font/F", dir.Write("f", "font")), TransferLinkError);
  EXPECT_THAT(fake.Tail(), WireIs(CommandFrame(CmdSendFile, Zstr("/system/font/F"))));
  EXPECT_THAT(ReporterCalls(),
              ElementsAre("BeginTask 4 Sending file /system/font/F ...", "Finish"));
}

// No receiver runs on the other end: the missing file has to be noticed before any Ferry exchange
// or progress starts.
TEST_F(UsbTransferTest, MissingLocalFileIs86BeforeFerryIsAsked) {
  auto session = Open("USB");
  EXPECT_EQ(session->SendFile("./X.tvl", (dir.path() / "absent").string()), TransferNoLocalFile);
  EXPECT_TRUE(ReporterCalls().empty());
}

TEST_F(LinkSessionTest, TraceShowsEveryFrameAsHexWithItsMeaning) {
  auto session = Open();
  fake.Reply(Bytes{0x42} + QueryReply(QueryPresent));
  ASSERT_TRUE(session->QueryFile("./T.tvl"));
  const std::string local = dir.Write("book", "abc");
  fake.Reply(Bytes{0x0A, 0x33} + EchoFrames("./T"));
  fake.Reply(LinkFrame(FrameReply, ReplyFailed, 0));
  session->SendFile("./T", local);
  auto has = [this](const std::string& start, const std::string& meaning) {
    for (const std::string& line : trace) {
      if (line.rfind(start, 0) == 0 && line.find(meaning) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("> 0A 0B 01 00 01 55", "probe"));
  EXPECT_TRUE(has("< 0A 0B 01 02 00 AA", "answer"));
  EXPECT_TRUE(has("> 00 B0 AC DA 0B 00 00 2E 2F 54 2E 74 76 6C 00", "query \"./T.tvl\""));
  EXPECT_TRUE(has("< 00 B0 AC DA 03 00 04", "exists"));
  EXPECT_TRUE(has("< skipped", "42"));
  EXPECT_TRUE(has("< skipped 2 bytes: 0A 33", ""));
  EXPECT_TRUE(has("< 0A 0B 01 01 2E 2F", "echo"));
  EXPECT_TRUE(has("> 0A 0B 01 03 00 01", "ready"));
  EXPECT_TRUE(has("< 0A 0B 01 02 06 00", "failed"));
}

}  // namespace
}  // namespace tavolin::test
