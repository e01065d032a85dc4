// The link session against a handheld that never stops sending and never gets anywhere: bytes
// that form no unit, or frames that move nothing on. A query or a transfer gives up after a
// bounded stretch of them instead of reading for as long as they come; noise of that length or
// less is still skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "link/link_session.h"
#include "tests/support/recording_host.h"
#include "tests/support/scripted_wirelink.h"
#include "tests/support/temp_dir.h"

namespace tavolin::test {
namespace {

// Bytes that never start a link frame (0A) nor a query reply (00).
Bytes Garbage(size_t count) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(0x11 + i % 0x40);
  return bytes;
}

class GarbageTest : public ::testing::Test {
 protected:
  std::unique_ptr<CLinkSession> Open() {
    fake.Reply(HandheldSync());
    LinkSessionOptions options;
    options.connectTimeout = std::chrono::milliseconds(2000);
    options.cancel = &cancel;
    auto session = std::make_unique<CLinkSession>("COM1", host, options);
    EXPECT_TRUE(session->IsOpen());
    return session;
  }
  // A handheld that streams garbage for ever: each time the desktop has read everything, more
  // comes. A session without a bound would never return; the cancel flag is the test's own
  // backstop after 64 MiB.
  void Babble() {
    fake.OnStarved([this] {
      if (++served > 1024) cancel = true;
      fake.Reply(Garbage(65536));
    });
  }

  ScriptedWirelink fake;
  RecordingHost host;
  TempDir dir;
  std::atomic<bool> cancel{false};
  std::atomic<int> served{0};
};

TEST_F(GarbageTest, EndlessBytesInsteadOfAQueryReplyEndTheQuery) {
  auto session = Open();
  Babble();
  EXPECT_FALSE(session->QueryFile("./A.tvl"));
  EXPECT_FALSE(cancel.load()) << "the session read on until the test gave up";
  EXPECT_LE(served.load(), 3);  // 64 KiB of skipped bytes, and what was queued meanwhile
}

TEST_F(GarbageTest, EndlessBytesInsteadOfTheEchoEndTheTransfer) {
  auto session = Open();
  Babble();
  EXPECT_EQ(session->SendFile("./A.tvl", dir.Write("a", "abc")), TransferLinkError);
  EXPECT_FALSE(cancel.load()) << "the session read on until the test gave up";
  EXPECT_LE(served.load(), 3);
}

// Well-formed frames that move nothing on, for ever: after the echo, or after the last block.
struct IdleCase {
  const char* what;
  Bytes before;  // what the handheld sends first
  Bytes frame;   // then this, for ever
};
void PrintTo(const IdleCase& c, std::ostream* os) {
  *os << c.what;
}

class IdleFramesTest : public GarbageTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleFramesTest, EndTheTransfer) {
  const IdleCase& c = GetParam();
  auto session = Open();
  fake.Reply(c.before);
  Bytes burst;
  for (int i = 0; i < 1000; ++i) burst = burst + c.frame;
  fake.OnStarved([this, burst] {
    if (++served > 1000) cancel = true;
    fake.Reply(burst);
  });
  EXPECT_EQ(session->SendFile("./A.tvl", dir.Write("a", "abc")), TransferLinkError);
  EXPECT_FALSE(cancel.load()) << "the session read on until the test gave up";
  EXPECT_LE(served.load(), 6);  // 4096 frames, and what was queued meanwhile
}

INSTANTIATE_TEST_SUITE_P(
    Handheld, IdleFramesTest,
    ::testing::Values(IdleCase{"NoActionAfterTheEcho", EchoFrames("./A.tvl"),
                               LinkFrame(FrameReply, ReplyNoAction, 0)},
                      IdleCase{"ProbesAfterTheEcho", EchoFrames("./A.tvl"),
                               LinkFrame(FrameProbe, kProbeWithCheck, kProbeCheck)},
                      IdleCase{"AcknowledgementsAfterTheEnd",
                               EchoFrames("./A.tvl") + LinkFrame(FrameReply, ReplySendBlock, 0) +
                                   LinkFrame(FrameReply, ReplyBlockArrived, 1),
                               LinkFrame(FrameReply, ReplyBlockArrived, 1)}),
    [](const ::testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.what); });

// Up to 64 KiB of noise before the unit is skipped as before.
TEST_F(GarbageTest, LongNoiseBeforeAUnitIsStillSkipped) {
  auto session = Open();
  fake.Reply(Garbage(60000) + QueryReply(QueryPresent));
  EXPECT_TRUE(session->QueryFile("./A.tvl"));
  const std::string local = dir.Write("a", "abc");
  fake.Reply(Garbage(60000) + EchoFrames("./A.tvl"));
  fake.Reply(Garbage(60000) + LinkFrame(FrameReply, ReplySendBlock, 0));
  fake.Reply(LinkFrame(FrameReply, ReplyBlockArrived, 1));
  fake.Reply(LinkFrame(FrameReply, ReplyComplete, 0));
  EXPECT_EQ(session->SendFile("./A.tvl", local), TransferOk);
}

}  // namespace
}  // namespace tavolin::test
