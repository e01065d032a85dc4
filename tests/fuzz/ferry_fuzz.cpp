// Both ends of the USB-port file transfer against a peer made of the input: the receiver (the
// handheld's side, which handheld-sim uses) and the sender's reading of the answers.
//
// Input: mode byte, file byte (sender: which local file), then the peer's frames until the input
// ends, as FerryPeerBytes (fuzz_support.h) reads them. Mode bit 0 runs the sender,
// bit 1 turns the trace on, bit 2 makes the end of the input a silent peer instead of a hang-up,
// bit 3 carries the bytes over a socket pair through the descriptor channel that Ferry uses on
// the USB port's descriptor, instead of the in-memory channel.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/ferry/ferry_frame.h"
#include "platform/ferry/ferry_receiver.h"
#include "platform/ferry/ferry_sender.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tavolin;
using namespace tavolin::fuzz;
using namespace tavolin::ferry;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The peer's bytes, then a hang-up or silence; what the side under test writes is kept.
class ScriptChannel final : public Channel {
 public:
  ScriptChannel(Bytes input, bool silentAtEnd)
      : input_(std::move(input)), silentAtEnd_(silentAtEnd) {}
  IoStatus ReadExact(uint8_t* data, size_t size, Clock::time_point) override {
    if (input_.size() - position_ < size) {
      position_ = input_.size();
      return silentAtEnd_ ? IoStatus::Timeout : IoStatus::Closed;
    }
    std::memcpy(data, input_.data() + position_, size);
    position_ += size;
    return IoStatus::Ok;
  }
  IoStatus WriteAll(const uint8_t* data, size_t size, Clock::time_point) override {
    written_ += size;
    // Each write answers something read; a run that writes without end would be a loop.
    if (written_ > 64 * (input_.size() + 64) + 1000000) Fail("writing without reading");
    (void)data;
    return IoStatus::Ok;
  }

 private:
  Bytes input_;
  bool silentAtEnd_;
  size_t position_ = 0;
  size_t written_ = 0;
};

// Keeps the file in memory and checks the order of the calls.
class CheckingHandler final : public ReceiveHandler {
 public:
  bool Begin(uint32_t size) override {
    if (open_) Fail("Begin twice");
    if (size > 1 << 20) return false;  // refused, as a full store would
    open_ = true;
    offered_ = size;
    data_.clear();
    return true;
  }
  bool Write(const uint8_t* data, size_t size) override {
    if (!open_) Fail("Write outside a transfer");
    data_.insert(data_.end(), data, data + size);
    if (data_.size() > offered_) Fail("more data than offered");
    return true;
  }
  bool Commit() override {
    if (!open_) Fail("Commit outside a transfer");
    if (data_.size() != offered_) Fail("committed a file of the wrong size");
    open_ = false;
    committed_ = true;
    return true;
  }
  void Discard() override {
    if (!open_) Fail("Discard outside a transfer");
    open_ = false;
  }
  bool open_ = false;
  bool committed_ = false;
  uint32_t offered_ = 0;
  Bytes data_;
};

const size_t kFileSizes[] = {0, 1, 4096, 4097, 9000};
std::vector<std::string> g_files;  // one per size, then a path that does not exist

size_t g_traced = 0;
void Trace(bool, const Frame& frame) {
  g_traced += DescribeFrame(frame).size();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    auto frame = [](Bytes& to, uint8_t unit, uint8_t sequence, const Bytes& payload) {
      to.push_back(unit);
      to.push_back(sequence);
      AppendLe16(to, static_cast<uint16_t>(payload.size()));
      Append(to, payload);
    };
    // Receiver: offer of 5000 bytes in chunks of 4096, two chunks, the end with the right CRC.
    Bytes receive = {0x00, 0};
    frame(receive, 0, 0, {0x88, 0x13, 0, 0, 0x00, 0x10});
    frame(receive, 1, 0, Bytes(4096, 'a'));
    frame(receive, 1, 0, Bytes(4096, 'a'));  // a repeat
    frame(receive, 1, 1, Bytes(904, 'b'));
    receive.push_back(0x70);
    receive.push_back(2);
    seed(receive);
    // Receiver: noise, a chunk out of order, an abort.
    Bytes abort = {0x06, 0, 0x83, 0xF3, 0x00, 0xF3};
    frame(abort, 0, 0, {10, 0, 0, 0, 4, 0});
    frame(abort, 1, 1, Bytes(4, 'x'));
    frame(abort, 3, 0, {});
    seed(abort);
    // Sender of 4097 bytes: accept, a repeat request, acknowledgements, stored.
    Bytes send = {0x03, 3};
    frame(send, 4, 0, {});
    frame(send, 6, 0, {});
    frame(send, 5, 0, {});
    frame(send, 5, 1, {});
    frame(send, 7, 0, {0});
    seed(send);
    // Sender: refused at once.
    Bytes refused = {0x01, 2};
    frame(refused, 7, 0, {1});
    seed(refused);
  });
  const fs::path dir = FreshDir("local");
  for (size_t size : kFileSizes) {
    const fs::path path = dir / ("file-" + std::to_string(size));
    Bytes contents(size);
    for (size_t i = 0; i < size; ++i) contents[i] = static_cast<uint8_t>(i ^ (i >> 8));
    WriteFile(path, contents);
    g_files.push_back(path.string());
  }
  g_files.push_back((dir / "missing").string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  const uint8_t mode = in.U8();
  const std::string& file = g_files[in.U8() % g_files.size()];
  Bytes peer = FerryPeerBytes(in);
  ScriptChannel script(peer, mode & 4);
  Channel* channel = &script;
  // The socket pair: the peer's bytes wait in the socket, then it hangs up unless it is silent.
  int sockets[2] = {-1, -1};
  std::unique_ptr<DescriptorChannel> descriptor;
  if (mode & 8) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets) != 0) {
      Fail("socketpair");
    }
    size_t put = 0;
    while (put < peer.size()) {
      const ssize_t n = ::send(sockets[1], peer.data() + put, peer.size() - put, MSG_NOSIGNAL);
      if (n <= 0) break;  // the socket is full: the rest is never sent
      put += static_cast<size_t>(n);
    }
    if (!(mode & 4)) ::shutdown(sockets[1], SHUT_WR);
    descriptor = std::make_unique<DescriptorChannel>(sockets[0]);
    channel = descriptor.get();
  }
  struct Closer {
    int* fds;
    ~Closer() {
      for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0) ::close(fds[i]);
      }
    }
  } closer{sockets};

  if (mode & 1) {
    SenderOptions options;
    options.replyTimeout = std::chrono::milliseconds(1);
    if (mode & 2) options.trace = Trace;
    uint32_t lastDone = 0;
    const int32_t result = SendFile(*channel, file, options, [&](uint32_t total, uint32_t done) {
      if (done > total || done < lastDone) Fail("progress out of order");
      lastDone = done;
    });
    // No cancel flag is given, so FerryCancelled never comes back.
    if (result < FerryOk || (result > FerryTooManyResends && result != FerryNoAnswer))
      Fail("unknown sender result");
    return 0;
  }

  CheckingHandler handler;
  ReceiverOptions options;
  options.idleTimeout = std::chrono::milliseconds(1);
  if (mode & 2) options.trace = Trace;
  const ReceiveResult result = ReceiveFile(*channel, handler, options);
  if (handler.open_) Fail("a transfer was left neither committed nor discarded");
  if ((result == ReceiveResult::Stored) != handler.committed_) Fail("stored without a commit");
  if (handler.committed_) {
    // The CRC of the end frame matched what arrived; ReadFrame checked each frame's own CRC.
    if (handler.data_.size() != handler.offered_) Fail("stored file of the wrong size");
  }
  return 0;
}
