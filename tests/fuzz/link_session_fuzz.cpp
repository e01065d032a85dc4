// The link session's receive side: a scripted Wirelink plays a handheld that answers with the
// input's bytes, through the synchronisation, queries, serial transfers and the end of session.
// When the bytes are used up the session is cancelled, so every run ends at once.
//
// Input: flags, a command count, the commands (kind, path, local file), a 2-byte length and
// that many bytes of Ferry frames (as FerryPeerBytes reads them), then the handheld's bytes on
// the serial line. Flag bit 0 puts a handheld in step (sync pattern and probe answers) before
// them, so the fuzzer reaches the commands; bit 1 turns the trace on; bit 2 opens the "USB"
// port, whose transfers go through Ferry on a socket that holds the Ferry frames and then hangs
// up. (A line that stops taking bytes is
// left to the fault tests: each byte then waits its full 5 s, which no fuzz run can afford.)
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "link/link_session.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/scripted_wirelink.h"

using namespace tavolin;
using namespace tavolin::fuzz;
namespace fs = std::filesystem;

namespace {

const std::string kRemotePaths[] = {
    "/system/font/odd.fnt", "./book.tvl", "book*", "", std::string(300, 'p'), "\xb0\xa1\xff.tvl",
};
const size_t kLocalSizes[] = {0, 1, 10240, 10241, 23456};
std::vector<std::string> g_localFiles;  // one per size, then a path that does not exist

std::string Local(uint8_t index) {
  return g_localFiles[index % g_localFiles.size()];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    using namespace tavolin::test;
    // A query answered "present", a serial transfer of one block, the end of session.
    Bytes transfer = {0x01, 3, 0, 0, 0, 1, 1, 1, 3, 0, 0, 0, 0};
    transfer = transfer + QueryReply(QueryPresent) + EchoFrames("./book.tvl") +
               LinkFrame(FrameReply, ReplySendBlock, 0) +
               LinkFrame(FrameReply, ReplyBlockArrived, 0) +
               LinkFrame(FrameReply, ReplyComplete, 0);
    seed(transfer);
    // Two blocks, a repeat request, noise between frames, a refusal at the end.
    Bytes twoBlocks = {0x03, 2, 1, 0, 3, 3, 0, 0, 0, 0};
    twoBlocks =
        twoBlocks + Bytes{0x0A, 0x55} + EchoFrames("/system/font/odd.fnt") +
        LinkFrame(FrameReply, ReplySendBlock, 0) + LinkFrame(FrameReply, ReplyAnnounceAgain, 0) +
        LinkFrame(FrameReply, ReplySendBlock, 0) + LinkFrame(FrameReply, ReplyBlockArrived, 0) +
        LinkFrame(FrameReply, ReplySendBlock, 0) + LinkFrame(FrameReply, ReplyBlockArrived, 0) +
        LinkFrame(FrameReply, ReplyFailed, 0);
    seed(twoBlocks);
    // A wrong echo, and a handheld that never finishes synchronising.
    seed(Bytes{0x01, 1, 1, 0, 0, 0, 0} + EchoFrames("./other.tvl"));
    seed(Bytes{0x02, 1, 0, 0, 0, 0, 0, 0x03, 0x04, 0x05, 0x03, 0x04, 0x05, 0x06, 0x07});
    // USB: a font sent through Ferry (accept, one acknowledgement, stored), then a book.
    Bytes ferry = {0x04, 0, 0, 0, 0x05, 0, 0, 0, 0x07, 0, 1, 0, 0};
    Bytes usb = {0x05, 2, 1, 0, 1, 1, 1, 2, static_cast<uint8_t>(ferry.size()), 0};
    seed(usb + ferry);
  });
  const fs::path dir = FreshDir("local");
  for (size_t size : kLocalSizes) {
    Bytes contents(size);
    for (size_t i = 0; i < size; ++i) contents[i] = static_cast<uint8_t>(i * 31 + 7);
    const fs::path path = dir / ("file-" + std::to_string(size));
    WriteFile(path, contents);
    g_localFiles.push_back(path.string());
  }
  g_localFiles.push_back((dir / "missing").string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  const uint8_t flags = in.U8();
  struct Command {
    uint8_t kind, path, local;
  };
  std::vector<Command> commands(in.U8() % 8);
  for (Command& command : commands) command = {in.U8(), in.U8(), in.U8()};

  const uint16_t ferryLength = in.U16();
  Bytes ferryInput;
  for (uint16_t i = 0; i < ferryLength && in.Left() > 0; ++i) ferryInput.push_back(in.U8());
  InputReader ferryReader(ferryInput.data(), ferryInput.size());
  const Bytes ferryPeer = FerryPeerBytes(ferryReader);

  test::ScriptedWirelink line;
  int sockets[2] = {-1, -1};
  const bool usb = flags & 4;
  if (usb) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets) != 0) {
      std::abort();
    }
    size_t put = 0;
    while (put < ferryPeer.size()) {
      const ssize_t n =
          ::send(sockets[1], ferryPeer.data() + put, ferryPeer.size() - put, MSG_NOSIGNAL);
      if (n <= 0) break;
      put += static_cast<size_t>(n);
    }
    ::shutdown(sockets[1], SHUT_WR);
    line.SetDescriptor(sockets[0]);
  }
  struct Closer {
    int* fds;
    ~Closer() {
      for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0) ::close(fds[i]);
      }
    }
  } closer{sockets};
  test::Bytes handheld = (flags & 1) ? test::HandheldSync() : test::Bytes{};
  Append(handheld, in.Rest());
  line.Reply(handheld);
  std::atomic<bool> cancel{false};
  line.OnStarved([&cancel] { cancel = true; });

  LinkSessionOptions options;
  options.connectTimeout = std::chrono::milliseconds(5000);
  options.cancel = &cancel;
  size_t traced = 0;
  if (flags & 2) options.trace = [&traced](const std::string& text) { traced += text.size(); };
  NullProgressReporter reporter;
  CLinkSession session(usb ? "USB" : "COM1", reporter, options);
  for (const Command& command : commands) {
    const std::string& remote = kRemotePaths[command.path % std::size(kRemotePaths)];
    switch (command.kind % 4) {
      case 0:
        session.QueryFile(remote);
        break;
      case 1:
      case 2: {
        const int result = command.kind % 4 == 1
                               ? session.SendFile(remote, Local(command.local))
                               : session.SendFileToDir(".", remote, Local(command.local));
        if (result != TransferOk && result != TransferNoLocalFile && result != TransferLinkError &&
            result != TransferNameMismatch && result != TransferRefused) {
          std::fprintf(stderr, "transfer result %d\n", result);
          std::abort();
        }
        // A file that cannot be read is never reported as sent.
        if (result == TransferOk && Local(command.local) == g_localFiles.back()) std::abort();
        break;
      }
      default:
        session.EndSession();
        break;
    }
  }
  return 0;
}
