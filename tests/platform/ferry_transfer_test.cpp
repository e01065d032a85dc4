// The USB-port file transfer: the sender against the receiver in-process, over a socketpair or a
// raw pty, and the receiver against a scripted sender.
#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ferry/ferry_frame.h"
#include "platform/ferry/ferry_receiver.h"
#include "platform/ferry/ferry_sender.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace tavolin::ferry {
namespace {

using namespace std::chrono_literals;

// Two connected, non-blocking stream sockets: `a` for the sender, `b` for the receiver.
struct SocketPair {
  // Both stay at -1 if socketpair fails, which a test can check before it starts a transfer.
  int a = -1, b = -1;
  SocketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0) {
      a = fds[0];
      b = fds[1];
    }
  }
  ~SocketPair() {
    Close(a);
    Close(b);
  }
  // Takes the descriptor by reference and sets it to -1, so a test can hang up one end early.
  // Without that the destructor would close the same number again, and by then it could belong to
  // another open descriptor.
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// Keeps the file in memory and remembers how the transfer ended.
class MemoryHandler : public ReceiveHandler {
 public:
  // The two switches for failure cases: `refuse` makes Begin turn the offer down, and `nakAlways`
  // makes ForceNak ask for every chunk again.
  bool refuse = false;
  bool nakAlways = false;
  std::string data;
  bool committed = false;
  bool discarded = false;

  bool Begin(uint32_t) override { return !refuse; }
  bool Write(const uint8_t* p, size_t n) override {
    data.append(reinterpret_cast<const char*>(p), n);
    return true;
  }
  // An assignment, not a comparison: it records the call and reports success in one go.
  bool Commit() override { return committed = true; }
  void Discard() override { discarded = true; }
  bool ForceNak(uint32_t) override { return nakAlways; }
};

// The same size and seed give the same bytes on every run, so a failure can be repeated. The cast
// keeps the low byte of each 32-bit random number.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(random());
  return s;
}

struct ProgressLog {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  ProgressFn fn() {
    // The callback holds a pointer to this log, so the log must outlive the transfer that reports
    // to it.
    return [this](uint32_t total, uint32_t done) { calls.emplace_back(total, done); };
  }
};

// Runs the receiver on `fd` on a thread of its own for the lifetime of the object.
class ReceiverThread {
 public:
  // The handler is held by reference and used from the new thread, so it must be declared before
  // this object and outlive it. The thread starts in the constructor body, when the channel, the
  // options and `result` are already initialised.
  ReceiverThread(int fd, MemoryHandler& handler, ReceiverOptions options = {})
      : channel_(fd), options_(std::move(options)) {
    thread_ = std::thread([this, &handler] { result = ReceiveFile(channel_, handler, options_); });
  }
  // Destroying a std::thread that is still joinable ends the program, so the destructor waits for
  // ReceiveFile to return. A receiver that never finishes would therefore hang the test here.
  ~ReceiverThread() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  // Written by the receiver's thread without a lock; read it only after Join.
  ReceiveResult result = ReceiveResult::Stopped;

 private:
  DescriptorChannel channel_;
  ReceiverOptions options_;
  std::thread thread_;
};

TEST(FerryTransfer, FilesArriveByteForByte) {
  test::TempDir dir;
  // Empty, a partial chunk, exactly one chunk, one byte more, several chunks and a tail.
  for (size_t size :
       {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{3 * 4096 + 17}}) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::string contents = RandomBytes(size, static_cast<unsigned>(size));
    std::string path = dir.Write("book" + std::to_string(size), contents);
    SocketPair line;
    ASSERT_GE(line.a, 0);
    MemoryHandler handler;
    ProgressLog progress;
    int32_t result;
    {
      // Declared after the line and the handler and in a block of its own, so the thread is joined
      // before either of them goes away and before the handler's data is compared.
      ReceiverThread receiver(line.b, handler);
      DescriptorChannel channel(line.a);
      result = SendFile(channel, path, SenderOptions{}, progress.fn());
      receiver.Join();
      EXPECT_EQ(receiver.result, ReceiveResult::Stored);
    }
    EXPECT_EQ(result, FerryOk) << FerryResultName(result);
    EXPECT_EQ(handler.data, contents);
    EXPECT_TRUE(handler.committed);
    EXPECT_FALSE(handler.discarded);

    ASSERT_FALSE(progress.calls.empty());
    // Progress opens with nothing done and closes with everything done. For an empty file both are
    // (0, 0), and the strict increase demanded below then leaves room for a single call.
    EXPECT_EQ(progress.calls.front(), std::make_pair(uint32_t(size), 0u));
    EXPECT_EQ(progress.calls.back(), std::make_pair(uint32_t(size), uint32_t(size)));
    for (size_t i = 1; i < progress.calls.size(); ++i) {
      EXPECT_EQ(progress.calls[i].first, size);
      EXPECT_GT(progress.calls[i].second, progress.calls[i - 1].second);
    }
  }
}

TEST(FerryTransfer, EveryByteValueCrossesARawPty) {
  // The real line is a tty: no byte may be translated (CR/LF), eaten (XON/XOFF) or signal.
  test::TempDir dir;
  // 40 rounds of 256 values make 10240 bytes: two full chunks of 4096 and a tail of 2048, so each
  // value turns up many times and at different places in a frame.
  std::string contents;
  for (int round = 0; round < 40; ++round)
    for (int b = 0; b < 256; ++b) contents.push_back(static_cast<char>(b));
  std::string path = dir.Write("bytes", contents);

  test::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
  int slave = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  // Raw mode switches off the translation, flow control and signal characters of the terminal
  // driver. It must be in force before the first frame is sent, or the driver would act on bytes
  // of the transfer.
  cfmakeraw(&t);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);

  MemoryHandler handler;
  int32_t result;
  {
    ReceiverThread receiver(pty.master(), handler);
    DescriptorChannel channel(slave);
    result = SendFile(channel, path, SenderOptions{}, {});
  }
  // The block above has joined the receiver, so closing the slave cannot cut a transfer short and
  // the handler can be read without a race.
  close(slave);
  EXPECT_EQ(result, FerryOk) << FerryResultName(result);
  EXPECT_EQ(handler.data, contents);
  EXPECT_TRUE(handler.committed);
}

// Flips one payload byte of the first transmission of data frame `victim`.
class CorruptingChannel : public Channel {
 public:
  CorruptingChannel(Channel& inner, uint32_t victim) : inner_(inner), victim_(victim) {}
  IoStatus ReadExact(uint8_t* data, size_t size, Clock::time_point deadline) override {
    return inner_.ReadExact(data, size, deadline);
  }
  IoStatus WriteAll(const uint8_t* data, size_t size, Clock::time_point deadline) override {
    // The damage goes into a copy. The caller's buffer stays intact, so a frame sent again from it
    // is a good one.
    std::vector<uint8_t> copy(data, data + size);
    uint32_t sequence;
    // A frame starts with two magic bytes and the type, which puts the sequence number at offset
    // 3. That is not aligned for a uint32_t, hence memcpy and not a pointer cast.
    std::memcpy(&sequence, data + 3, 4);  // little-endian host, as the frame
    // Expects each WriteAll call to carry one whole frame from its first byte. The size test also
    // makes sure that the byte flipped below exists.
    if (size > kHeaderSize + 10 && data[2] == static_cast<uint8_t>(FrameType::Data) &&
        sequence == victim_ && !done_) {
      copy[kHeaderSize + 10] ^= 0x40;
      // Lets the repeat through undamaged; otherwise every resend would be spoiled too, and the
      // transfer could not succeed.
      done_ = true;
    }
    return inner_.WriteAll(copy.data(), copy.size(), deadline);
  }

 private:
  Channel& inner_;
  uint32_t victim_;
  bool done_ = false;
};

TEST(FerryTransfer, CorruptedChunkIsSentAgain) {
  test::TempDir dir;
  // Three full chunks numbered 0 to 2, so the damaged #1 has a good chunk on either side.
  std::string contents = RandomBytes(3 * 4096, 7);
  std::string path = dir.Write("book", contents);
  SocketPair line;
  MemoryHandler handler;
  std::vector<std::string> sent, answers;
  SenderOptions options;
  options.trace = [&](bool out, const Frame& f) {
    (out ? sent : answers).push_back(DescribeFrame(f));
  };
  int32_t result;
  auto start = Clock::now();
  {
    ReceiverThread receiver(line.b, handler);
    DescriptorChannel raw(line.a);
    CorruptingChannel channel(raw, 1);
    result = SendFile(channel, path, options, {});
  }
  EXPECT_EQ(result, FerryOk) << FerryResultName(result);
  EXPECT_EQ(handler.data, contents);
  // Sent twice: once damaged on its way out, and once more after the receiver's request.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "data #1, 4096 bytes"), 2);
  EXPECT_EQ(std::count(answers.begin(), answers.end(), "nak: send #1 again"), 1);
  // The repeat request comes at once; the sender does not sit out its reply timeout.
  EXPECT_LT(Clock::now() - start, options.replyTimeout);
}

TEST(FerryTransfer, SilentPeerFailsWithinTheTimeout) {
  test::TempDir dir;
  std::string path = dir.Write("book", "some text");
  SocketPair line;  // nobody reads line.b
  SenderOptions options;
  options.replyTimeout = 150ms;
  options.maxTimeouts = 3;
  DescriptorChannel channel(line.a);
  auto start = Clock::now();
  int32_t result = SendFile(channel, path, options, {});
  auto elapsed = Clock::now() - start;
  // Not one frame of the protocol came back: told apart from a link that failed later on.
  EXPECT_EQ(result, FerryNoAnswer);
  EXPECT_GE(elapsed, 3 * options.replyTimeout);
  EXPECT_LT(elapsed, 2s);
}

TEST(FerryTransfer, HangUpEndsBothSidesAtOnce) {
  test::TempDir dir;
  std::string path = dir.Write("book", RandomBytes(20000, 3));

  {  // the receiver goes away after accepting: the sender fails without waiting out a timeout
    SocketPair line;
    // The peer reads the offer first, so that its accept answers something, and then closes its
    // end. This thread alone touches line.b until the join below.
    std::thread peer([&] {
      DescriptorChannel ch(line.b);
      Frame offer;
      if (ReadFrame(ch, Clock::now() + 2s, offer) == ReadStatus::Ok) {
        auto accept = EncodeFrame(FrameType::Accept, 0);
        ch.WriteAll(accept.data(), accept.size(), Clock::now() + 1s);
      }
      SocketPair::Close(line.b);
    });
    DescriptorChannel channel(line.a);
    auto start = Clock::now();
    int32_t result = SendFile(channel, path, SenderOptions{}, {});
    peer.join();
    EXPECT_EQ(result, FerryLinkFailed);
    EXPECT_LT(Clock::now() - start, 1s);
  }
  {  // the sender goes away after one chunk: the receiver drops what it has
    SocketPair line;
    MemoryHandler handler;
    ReceiverThread receiver(line.b, handler);
    DescriptorChannel ch(line.a);
    // Numbers are low byte first: 20000 is 0x4E20, sent as 20 4E 00 00, and 4096 is 0x1000, sent
    // as 00 10.
    uint8_t offer[6] = {0x20, 0x4E, 0, 0, 0x00, 0x10};  // 20000 bytes, chunks of 4096
    auto bytes = EncodeFrame(FrameType::Offer, 0, offer, 6);
    std::string chunk = RandomBytes(4096, 5);
    auto data = EncodeFrame(FrameType::Data, 0, reinterpret_cast<const uint8_t*>(chunk.data()),
                            chunk.size());
    bytes.insert(bytes.end(), data.begin(), data.end());
    ASSERT_EQ(ch.WriteAll(bytes.data(), bytes.size(), Clock::now() + 1s), IoStatus::Ok);
    // Gives the receiver time to take the offer and the first chunk, so that the hang-up finds it
    // with part of the file: 4096 of 20000 bytes.
    std::this_thread::sleep_for(50ms);
    SocketPair::Close(line.a);
    receiver.Join();
    EXPECT_EQ(receiver.result, ReceiveResult::Closed);
    EXPECT_TRUE(handler.discarded);
    EXPECT_FALSE(handler.committed);
  }
}

TEST(FerryTransfer, RefusalAndEndlessRepeatRequestsFail) {
  test::TempDir dir;
  std::string path = dir.Write("book", RandomBytes(5000, 11));
  // Each row gives the handler's switches and the result expected on either side. In the second
  // row the sender is the one to give up, and the receiver must end as Aborted, not Closed,
  // because the line is still open.
  struct Case {
    const char* name;
    bool refuse, nakAlways;
    int32_t sent;
    ReceiveResult received;
  } cases[] = {
      {"refused offer", true, false, FerryRefused, ReceiveResult::Refused},
      {"every chunk asked for again", false, true, FerryTooManyResends, ReceiveResult::Aborted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair line;
    MemoryHandler handler;
    handler.refuse = c.refuse;
    handler.nakAlways = c.nakAlways;
    int32_t result;
    ReceiveResult received;
    {
      ReceiverThread receiver(line.b, handler);
      DescriptorChannel channel(line.a);
      result = SendFile(channel, path, SenderOptions{}, {});
      receiver.Join();
      received = receiver.result;
    }
    EXPECT_EQ(result, c.sent) << FerryResultName(result);
    EXPECT_EQ(received, c.received) << ReceiveResultName(received);
    EXPECT_FALSE(handler.committed);
  }
}

// The cancel flag ends a transfer between chunks, and also in the middle of a wait for an
// answer that does not come; either way the receiver is told to drop the file.
TEST(FerryTransfer, CancelEndsTheTransferAndTheReceiverDropsTheFile) {
  test::TempDir dir;
  const std::string path = dir.Write("book", RandomBytes(10 * 4096, 5));
  {
    // Between chunks: the flag is raised once the second chunk is acknowledged.
    SocketPair line;
    MemoryHandler handler;
    std::atomic<bool> cancel{false};
    ReceiverThread receiver(line.b, handler);
    DescriptorChannel channel(line.a, &cancel);
    SenderOptions options;
    options.cancel = &cancel;
    // The callback raises the flag as soon as 8192 bytes are reported done. No further chunk may
    // follow, which is why the handler must hold exactly two chunks of the ten.
    const int32_t result = SendFile(channel, path, options, [&](uint32_t, uint32_t done) {
      if (done >= 2 * 4096) cancel = true;
    });
    receiver.Join();
    EXPECT_EQ(result, FerryCancelled) << FerryResultName(result);
    EXPECT_EQ(receiver.result, ReceiveResult::Aborted) << ReceiveResultName(receiver.result);
    EXPECT_EQ(handler.data.size(), 2u * 4096);
    EXPECT_FALSE(handler.committed);
  }
  {
    // During a wait: nobody answers the offer, and the flag is raised after 50 ms.
    SocketPair line;
    // Atomic because one thread sets it while SendFile, on another, is looking at it.
    std::atomic<bool> cancel{false};
    DescriptorChannel channel(line.a, &cancel);
    SenderOptions options;
    options.cancel = &cancel;
    const auto start = Clock::now();
    // SendFile blocks this thread, so the flag has to be raised from a second one. It refers to
    // the local `cancel` and is joined before that goes out of scope.
    std::thread raise([&] {
      std::this_thread::sleep_for(50ms);
      cancel = true;
    });
    const int32_t result = SendFile(channel, path, options, {});
    const auto took = Clock::now() - start;
    raise.join();
    EXPECT_EQ(result, FerryCancelled) << FerryResultName(result);
    EXPECT_LT(took, options.replyTimeout);  // not the answer's timeout
    // What reached the line: the offer, then the abort.
    DescriptorChannel peer(line.b);
    // Nobody read line.b while SendFile ran, so both frames are still waiting in the socket's
    // buffer and can be read now in the order they were sent.
    Frame offer, abort;
    ASSERT_EQ(ReadFrame(peer, Clock::now() + 1s, offer), ReadStatus::Ok);
    EXPECT_EQ(offer.type, FrameType::Offer);
    ASSERT_EQ(ReadFrame(peer, Clock::now() + 1s, abort), ReadStatus::Ok);
    EXPECT_EQ(abort.type, FrameType::Abort);
  }
}

TEST(FerryTransfer, UnreadableLocalFileReleasesTheReceiver) {
  test::TempDir dir;
  SocketPair line;
  MemoryHandler handler;
  ReceiverThread receiver(line.b, handler);
  DescriptorChannel channel(line.a);
  auto start = Clock::now();
  EXPECT_EQ(SendFile(channel, (dir.path() / "missing").string(), SenderOptions{}, {}),
            FerryNoLocalFile);
  // A directory exists but cannot be sent as a file, and must give the same result as a missing
  // path.
  EXPECT_EQ(SendFile(channel, dir.path().string(), SenderOptions{}, {}), FerryNoLocalFile);
  receiver.Join();
  EXPECT_EQ(receiver.result, ReceiveResult::Aborted);
  EXPECT_LT(Clock::now() - start, 1s);  // not the receiver's idle timeout
}

TEST(FerryReceiver, LeavesTheBytesAfterTheTransferOnTheLine) {
  // The next link command follows the transfer on the same line; the receiver must not eat it.
  test::TempDir dir;
  std::string path = dir.Write("book", RandomBytes(6000, 13));
  // The length is given because the bytes include zeros: without it the string would end at the
  // first one and be empty.
  const std::string next = std::string("\x00\xB0\xAC\xDA\x03\x00\x03", 7);
  SocketPair line;
  MemoryHandler handler;
  int32_t result = -1;
  // Writes the following bytes as soon as SendFile returns, so they may reach the receiver's end
  // while it is still finishing.
  std::thread sender([&] {
    DescriptorChannel channel(line.a);
    result = SendFile(channel, path, SenderOptions{}, {});
    channel.WriteAll(reinterpret_cast<const uint8_t*>(next.data()), next.size(), Clock::now() + 1s);
  });
  DescriptorChannel channel(line.b);
  // The receiver runs on the test's own thread and on the same channel that reads the rest below,
  // so bytes it took too many of would be missing there.
  EXPECT_EQ(ReceiveFile(channel, handler), ReceiveResult::Stored);
  // `result` is written by the sender's thread, so it may be looked at only after this join.
  sender.join();
  EXPECT_EQ(result, FerryOk);
  std::string rest(next.size(), '\0');
  ASSERT_EQ(
      channel.ReadExact(reinterpret_cast<uint8_t*>(rest.data()), rest.size(), Clock::now() + 1s),
      IoStatus::Ok);
  EXPECT_EQ(rest, next);
}

// A sender played by hand: every frame and the answer it must get.
class ScriptedSender {
 public:
  explicit ScriptedSender(int fd) : channel_(fd) {}
  // ASSERT_EQ needs a function returning void, and on failure it leaves only this one; the calling
  // test carries on and then fails on the answer.
  void Send(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(channel_.WriteAll(bytes.data(), bytes.size(), Clock::now() + 1s), IoStatus::Ok);
  }
  // A timeout, a closed line and a damaged frame all become "no answer". That text matches no
  // expected answer, so a silent receiver fails the comparison after 2 s and does not block the
  // test.
  std::string Answer() {
    Frame f;
    ReadStatus s = ReadFrame(channel_, Clock::now() + 2s, f);
    return s == ReadStatus::Ok ? DescribeFrame(f) : "no answer";
  }

 private:
  DescriptorChannel channel_;
};

std::vector<uint8_t> DataFrame(uint32_t index, const std::string& bytes) {
  return EncodeFrame(FrameType::Data, index, reinterpret_cast<const uint8_t*>(bytes.data()),
                     bytes.size());
}

// In an end frame the sequence field carries the number of chunks, and the payload is the CRC of
// the whole file, low byte first.
std::vector<uint8_t> EndFrame(uint32_t chunks, uint32_t crc) {
  uint8_t p[4] = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)};
  return EncodeFrame(FrameType::End, chunks, p, 4);
}

TEST(FerryReceiver, AnswersRepeatsGapsAndDamage) {
  const std::string file = RandomBytes(5000, 17);
  const std::string first = file.substr(0, 4096), second = file.substr(4096);
  // 5000 is 0x1388, sent as 88 13 00 00. With chunks of 4096 the file is a full chunk and a second
  // one of 904 bytes.
  const uint8_t offer[6] = {0x88, 0x13, 0, 0, 0x00, 0x10};  // 5000 bytes, chunks of 4096
  std::vector<uint8_t> damaged = DataFrame(0, first);
  // Flipped after encoding, so the payload no longer agrees with the checksum already in the
  // frame.
  damaged[kHeaderSize + 100] ^= 1;
  const uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(file.data()), file.size());

  // The order of the steps matters, since all of them go to one receiver. Until chunk 0 is
  // accepted, each wrong frame must be answered with a request for #0. After that, a repeated
  // chunk 0 must get its ack again, or a sender that lost the first ack could not go on.
  struct Step {
    const char* what;
    std::vector<uint8_t> frame;
    const char* answer;
  } steps[] = {
      {"offer", EncodeFrame(FrameType::Offer, 0, offer, 6), "accept"},
      {"offer again (accept lost)", EncodeFrame(FrameType::Offer, 0, offer, 6), "accept"},
      {"chunk ahead of its turn", DataFrame(1, second), "nak: send #0 again"},
      {"chunk of the wrong length", DataFrame(0, first.substr(0, 100)), "nak: send #0 again"},
      {"damaged chunk", damaged, "nak: send #0 again"},
      {"chunk 0", DataFrame(0, first), "ack #0"},
      {"chunk 0 again (ack lost)", DataFrame(0, first), "ack #0"},
      {"chunk 1", DataFrame(1, second), "ack #1"},
      {"end", EndFrame(2, crc), "status 0 (stored)"},
  };
  SocketPair line;
  MemoryHandler handler;
  ReceiverThread receiver(line.b, handler);
  ScriptedSender sender(line.a);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    sender.Send(s.frame);
    EXPECT_EQ(sender.Answer(), s.answer);
  }
  receiver.Join();
  EXPECT_EQ(receiver.result, ReceiveResult::Stored);
  EXPECT_EQ(handler.data, file);  // the repeated chunk is stored once
  EXPECT_TRUE(handler.committed);
}

TEST(FerryReceiver, FileThatDoesNotAddUpIsDiscarded) {
  const std::string file = RandomBytes(100, 19);
  const uint8_t offer[6] = {100, 0, 0, 0, 0x00, 0x10};
  const uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  struct Case {
    const char* what;
    bool sendChunk;
    // In the first case all the bytes arrive but the CRC differs in one bit. In the second the CRC
    // is that of the whole file, but none of the file has arrived. Both must end in the same
    // status.
    uint32_t crc;
  } cases[] = {{"wrong file CRC", true, crc ^ 1}, {"end before the chunk", false, crc}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SocketPair line;
    MemoryHandler handler;
    ReceiverThread receiver(line.b, handler);
    ScriptedSender sender(line.a);
    sender.Send(EncodeFrame(FrameType::Offer, 0, offer, 6));
    EXPECT_EQ(sender.Answer(), "accept");
    if (c.sendChunk) {
      sender.Send(DataFrame(0, file));
      EXPECT_EQ(sender.Answer(), "ack #0");
    }
    sender.Send(EndFrame(1, c.crc));
    EXPECT_EQ(sender.Answer(), "status 2 (check failed)");
    receiver.Join();
    EXPECT_EQ(receiver.result, ReceiveResult::Failed);
    EXPECT_TRUE(handler.discarded);
    EXPECT_FALSE(handler.committed);
  }
}

TEST(FerryFrame, ChecksumAndResynchronisation) {
  const char* check = "123456789";
  // The well-known check value of the common CRC-32, which ties the checksum to the standard and
  // not just to itself.
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
  // The data frame of docs/ferry-protocol.md's example, byte for byte.
  const std::vector<uint8_t> documented = {0xF3, 0x7A, 0x02, 0,   0,   0,    0,    0x05, 0x00,
                                           'h',  'e',  'l',  'l', 'o', 0xCC, 0x26, 0xE4, 0x35};
  // The payload starts after 9 header bytes: magic, type, sequence and a two-byte length, here 05
  // 00. With 5 payload bytes and 4 of checksum the frame is 18 bytes long.
  EXPECT_EQ(EncodeFrame(FrameType::Data, 0, documented.data() + 9, 5), documented);

  // Noise ending in the magic's first byte, a frame with one bit flipped, then a good frame.
  std::vector<uint8_t> bytes = {0x11, 0x00, kMagic0, kMagic0};
  auto bad = EncodeFrame(FrameType::Ack, 3);
  // Turns sequence 3 into 2 and leaves the checksum as it was. The length field is untouched, so
  // the reader still knows where this frame ends and where the good one begins.
  bad[3] ^= 0x01;
  auto good = EncodeFrame(FrameType::Ack, 4);
  bytes.insert(bytes.end(), bad.begin(), bad.end());
  bytes.insert(bytes.end(), good.begin(), good.end());
  SocketPair line;
  DescriptorChannel writer(line.a), reader(line.b);
  ASSERT_EQ(writer.WriteAll(bytes.data(), bytes.size(), Clock::now() + 1s), IoStatus::Ok);
  Frame f;
  // A damaged frame is reported, not skipped silently, and the next read has to start cleanly on
  // the good frame.
  EXPECT_EQ(ReadFrame(reader, Clock::now() + 1s, f), ReadStatus::Bad);
  ASSERT_EQ(ReadFrame(reader, Clock::now() + 1s, f), ReadStatus::Ok);
  EXPECT_EQ(f.type, FrameType::Ack);
  EXPECT_EQ(f.sequence, 4u);
  // Nothing is left on the line and both ends are still open, so the wait runs out as a timeout
  // and not as a closed line.
  EXPECT_EQ(ReadFrame(reader, Clock::now() + 100ms, f), ReadStatus::Timeout);
}

}  // namespace
}  // namespace tavolin::ferry
