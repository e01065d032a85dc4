#include "link/link_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "link/link_protocol.h"
#include "link/link_trace.h"
#include "model/name_charset.h"
#include "platform/binary_file.h"
#include "platform/ferry/ferry.h"
#include "platform/ferry/ferry_sender.h"
#include "platform/wirelink/wirelink.h"

namespace tavolin {

using namespace std::chrono_literals;

namespace {

// Each synchronisation stage waits for half of the sync pattern in a row.
constexpr size_t kStageLength = sizeof kSyncPattern / 2;
// A byte is tried once a millisecond until the options' byte timeout has passed. A receive try
// itself waits up to 1 ms on the line, so the pause is only what the try left of its
// millisecond: a pause after a full wait would make the byte wait twice the timeout.
constexpr auto kByteTryInterval = 1ms;
constexpr int kOpenAttempts = 31;
constexpr auto kOpenPause = 1000ms;
// How often a connection that waits for the handheld says how long it still waits.
constexpr auto kWaitReportInterval = 1000ms;
// Long waits are cut into slices so that cancel and the connect deadline are seen promptly.
constexpr auto kWaitSlice = 10ms;
constexpr size_t kEchoCapacity = 256;
// A handheld that asks for the same block again and again without ever taking it (a line that
// damages every block, a handheld that has lost its way) would keep a serial transfer going for
// ever. Ferry gives up after 8 repeats of a chunk; here a repeat costs only the block's time on
// the line, so a block goes out up to this many times before the transfer ends as a link
// failure.
constexpr int kMaxSendsOfABlock = 65;
// Noise before a link frame or a query reply is skipped, but a handheld that keeps sending
// bytes without ever forming one (a device streaming garbage) would be read for as long as it
// sends. Past this many skipped bytes, some 6 s of a 115200-baud line, the unit counts as not
// arrived.
constexpr size_t kMostSkippedBytes = 65536;
// Likewise for whole frames: a transfer needs a few frames per block (two, and two more per
// repeat) and one per two characters of the echo. A handheld that keeps sending frames that
// move nothing on (probes, (2, 2), acknowledgements after the end) ends the transfer as a link
// failure after this many frames since the last block it took.
constexpr int kMostFramesWithoutProgress = 4096;

// Wirelink wants a byte callback; received bytes are fetched with SerialReceiveBlock instead.
void OnLinkByte(uint8_t) {}

// Ferry's progress callback carries no context, so the reporter of the transfer in progress and
// the last total seen are process-wide. The last total survives from one transfer to the next.
std::atomic<ProgressReporter*> g_ferryReporter{nullptr};
std::atomic<uint32_t> g_lastFerryTotal{0};

void OnFerryProgress(uint32_t total, uint32_t done) {
  ProgressReporter* reporter = g_ferryReporter.load();
  bool changed = g_lastFerryTotal.exchange(total) != total;
  if (!reporter) return;
  if (changed) reporter->SetRange(static_cast<int32_t>(total));
  reporter->SetPosition(static_cast<int32_t>(done));
}

std::string DescribeSentFrame(uint8_t kind, uint8_t first, uint8_t second) {
  switch (kind) {
    case FrameProbe:
      return "probe (check value " + HexByte(second) + ")";
    case FrameReply:
      if (first == ReplyProbeAnswer) return "answer to the handheld's probe";
      if (first == ReplyEchoMismatch) return "echo does not match: transfer abandoned";
      break;
    case FrameReady:
      return "ready to send the current block (size value " +
             std::to_string((first << 8) | second) + ")";
    case FrameAllSent:
      return "all data sent";
  }
  return "frame";
}

std::string DescribeReceivedFrame(uint8_t kind, uint8_t first, uint8_t second) {
  switch (kind) {
    case FrameProbe:
      return "probe of the handheld";
    case FrameEcho:
      return "echo \"" +
             Printable(std::string{static_cast<char>(first), static_cast<char>(second)}) + "\"";
    case FrameReply:
      switch (first) {
        case ReplyProbeAnswer:
          return second == kProbeAnswerCheck ? "answer to our probe"
                                             : "answer with a wrong check value";
        case ReplySendBlock:
          return "send the current block";
        case ReplyNoAction:
          return "no action";
        case ReplyBlockArrived:
          return "the current block arrived";
        case ReplyAnnounceAgain:
          return "announce the current block again";
        case ReplyComplete:
          return "transfer complete";
        case ReplyFailed:
          return "the handheld failed the transfer";
      }
      break;
  }
  return "unknown frame, ignored";
}

// The echo matches when it equals the remote path, or, for a path ending in '*', when it begins
// with the path's characters before the '*'.
bool EchoMatches(const std::string& echo, const std::string& remotePath) {
  if (!remotePath.empty() && remotePath.back() == '*') {
    const size_t kept = remotePath.size() - 1;
    return echo.size() >= kept && echo.compare(0, kept, remotePath, 0, kept) == 0;
  }
  return echo == remotePath;
}

// The whole local file. False when it cannot be opened or read to its end: a short read must
// not send a shorter or partly undefined file as if it were complete.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* contents) {
  // Only a regular file is sent: a fifo or a device is never waited for.
  int error = 0;
  int fd = OpenRegularFile(path, error);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) == 0) contents->reserve(static_cast<size_t>(info.st_size));
  bool ok = true;
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ReadSome(fd, chunk, sizeof chunk);
    if (n > 0) {
      contents->insert(contents->end(), chunk, chunk + n);
    } else {
      ok = n == 0;
      break;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

struct CLinkSession::Impl {
  Impl(ProgressReporter& r, LinkSessionOptions o) : reporter(r), options(std::move(o)) {}

  ProgressReporter& reporter;
  LinkSessionOptions options;
  // Opening and synchronising run against the connect deadline; later commands do not.
  bool connecting = true;
  // Whether every byte received while synchronising was the byte sent at the same place of the
  // stream, and then every frame of the probe exchange the frame sent before it: a line that
  // echoes (a loopback plug, a modem echoing its input) passes both stages on its own bytes,
  // where a handheld answers the second stage's 03 with its own 06.
  bool mirrored = true;
  std::vector<uint8_t> sentWhileSyncing;
  size_t receivedWhileSyncing = 0;
  std::chrono::steady_clock::time_point deadline;
  // EndSession offers each byte once even when cancelled.
  bool ending = false;
  // The last transfer got no answer of its protocol at all.
  bool unanswered = false;

  bool Cancelled() const {
    return (options.cancel && options.cancel->load()) ||
           (connecting && options.cancelConnect && options.cancelConnect->load());
  }

  // Tells the caller how the connecting stands: always after a failed open, at most once a
  // second while synchronising.
  std::string portName;
  std::chrono::steady_clock::time_point lastWaitReport{};
  void ReportWait(wirelink::OpenStatus status) {
    if (!options.connectWait || !connecting) return;
    const auto now = Now();
    if (status == wirelink::OpenStatus::kOk && now - lastWaitReport < kWaitReportInterval) return;
    lastWaitReport = now;
    ConnectWait wait;
    wait.openStatus = status;
    char device[1024];
    if (const char* path = wirelink::DevicePathFor(portName.c_str(), device, sizeof device))
      wait.devicePath = path;
    wait.bounded = options.connectTimeout.count() > 0;
    if (wait.bounded)
      wait.left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    options.connectWait(wait);
  }

  using TimePoint = std::chrono::steady_clock::time_point;
  TimePoint Now() const {
    return options.clock.now ? options.clock.now() : std::chrono::steady_clock::now();
  }
  void SleepUntil(TimePoint moment) const {
    if (options.clock.sleepUntil) {
      options.clock.sleepUntil(moment);
    } else {
      std::this_thread::sleep_until(moment);
    }
  }

  bool PastDeadline() const {
    return connecting && options.connectTimeout.count() > 0 && Now() >= deadline;
  }

  bool Stopped() const { return Cancelled() || PastDeadline(); }

  bool GiveUpBefore(int attempt) const {
    if (PastDeadline()) return true;
    if (Cancelled()) return !(ending && attempt == 0);
    return false;
  }

  // Sleeps `length`, or less when cancel or the deadline comes first; false in that case.
  bool Pause(std::chrono::milliseconds length) {
    const TimePoint until = Now() + length;
    for (;;) {
      if (Stopped()) return false;
      const TimePoint now = Now();
      if (now >= until) return true;
      // Short slices keep a cancel noticed; the connect deadline ends the last one on time.
      TimePoint next = std::min<TimePoint>(until, now + kWaitSlice);
      if (connecting && options.connectTimeout.count() > 0) next = std::min(next, deadline);
      SleepUntil(next);
    }
  }

  void Trace(const std::string& line) const {
    if (options.trace) options.trace(line);
  }
  bool Tracing() const { return static_cast<bool>(options.trace); }

  // Calls `tryOnce` (one send or receive of a byte) until it succeeds, the line hangs up, the
  // session gives up or the byte timeout has passed since the first try: one try at once and
  // then one a millisecond, each millisecond's wait being the try's own or the rest of it.
  template <typename Try>
  bool TryByte(Try tryOnce) {
    const TimePoint first = Now();
    const TimePoint end =
        first + std::clamp<std::chrono::milliseconds>(options.byteTimeout, 0ms, 24h);
    for (int attempt = 0;; ++attempt) {
      if (GiveUpBefore(attempt)) return false;
      // One byte may be waited for longer than a second: the countdown still ticks.
      if (connecting && attempt > 0) ReportWait(wirelink::OpenStatus::kOk);
      const TimePoint tried = Now();
      if (tryOnce()) return true;
      // A line that has hung up never takes or gives a byte again: trying out the rest of the
      // wait would only make every later byte of the job wait out its byte timeout too.
      if (tavolin::wirelink::LineGone()) return false;
      if (Now() >= end) return false;
      SleepUntil(std::min(tried + kByteTryInterval, end));
    }
  }

  bool SendByte(uint8_t value) {
    uint8_t* place = &value;
    return TryByte([&] { return SerialSendBlock(MemOffset{&place, 0}, 1) != 0; });
  }

  bool ReceiveByte(uint8_t* value) {
    uint8_t received = 0;
    uint8_t* place = &received;
    if (!TryByte([&] { return SerialReceiveBlock(MemOffset{&place, 0}, 1) != 0; })) return false;
    *value = received;
    return true;
  }

  // Sends the bytes in order; the count sent before the first failure.
  size_t SendBytes(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (!SendByte(bytes[i])) return i;
    }
    return count;
  }

  void TraceSent(const std::vector<uint8_t>& unit, size_t sent, const std::string& meaning) {
    if (!Tracing()) return;
    std::string line = "> " + HexDump(unit) + "  " + meaning;
    if (sent < unit.size()) {
      line += " (send failed after " + std::to_string(sent) + " of " + std::to_string(unit.size()) +
              " bytes)";
    }
    Trace(line);
  }

  void TraceSkipped(const std::vector<uint8_t>& skipped, size_t count) {
    if (!Tracing() || count == 0) return;
    Trace("< skipped " + std::to_string(count) + " bytes: " + HexDump(skipped) +
          (count > skipped.size() ? " ..." : ""));
  }

  bool SendLinkFrame(uint8_t kind, uint8_t first, uint8_t second) {
    std::vector<uint8_t> frame = {
        kLinkPreamble[0], kLinkPreamble[1], kLinkPreamble[2], kind, first, second};
    size_t sent = SendBytes(frame.data(), frame.size());
    TraceSent(frame, sent, DescribeSentFrame(kind, first, second));
    return sent == frame.size();
  }

  bool ReceiveLinkFrame(uint8_t* kind, uint8_t* first, uint8_t* second) {
    // Noise before the frame is kept only for the trace, and only its first bytes.
    std::vector<uint8_t> skipped;
    size_t skippedCount = 0;
    size_t match = 0;
    while (match < sizeof kLinkPreamble) {
      uint8_t byte;
      if (!ReceiveByte(&byte)) {
        TraceSkipped(skipped, skippedCount + match);
        if (Tracing()) Trace("< (no link frame arrived in time)");
        return false;
      }
      if (byte == kLinkPreamble[match]) {
        ++match;
        continue;
      }
      // The byte that breaks the match is not tried as the start of a new preamble.
      if (Tracing()) {
        for (size_t i = 0; i <= match; ++i) {
          if (skipped.size() < 32) skipped.push_back(i < match ? kLinkPreamble[i] : byte);
        }
      }
      skippedCount += match + 1;
      match = 0;
      if (skippedCount > kMostSkippedBytes) {
        TraceSkipped(skipped, skippedCount);
        if (Tracing()) Trace("< (bytes, but no link frame: giving up)");
        return false;
      }
    }
    uint8_t rest[kLinkFrameSize - sizeof kLinkPreamble] = {};
    for (size_t i = 0; i < sizeof rest; ++i) {
      if (!ReceiveByte(&rest[i])) {
        TraceSkipped(skipped, skippedCount);
        if (Tracing())
          Trace("< " + HexDump(kLinkPreamble) + " " + HexDump({rest, i}) + "  (frame cut off)");
        return false;
      }
    }
    *kind = rest[0];
    *first = rest[1];
    *second = rest[2];
    if (Tracing()) {
      TraceSkipped(skipped, skippedCount);
      Trace("< " + HexDump(kLinkPreamble) + " " + HexDump(rest) + "  " +
            DescribeReceivedFrame(*kind, *first, *second));
    }
    return true;
  }

  // Magic, 16-bit length (3 + payload) least significant byte first, code, payload.
  bool SendCommand(LinkCommand code, const std::vector<uint8_t>& payload,
                   const std::string& meaning) {
    size_t length = kCommandLengthBase + payload.size();
    if (length > 0xFFFF) {
      // The length field would wrap and the handheld would read a different frame.
      Trace("> (not sent: " + meaning + " is too long for a command frame)");
      return false;
    }
    std::vector<uint8_t> frame(std::begin(kCommandMagic), std::end(kCommandMagic));
    frame.push_back(static_cast<uint8_t>(length & 0xFF));
    frame.push_back(static_cast<uint8_t>(length >> 8));
    frame.push_back(code);
    frame.insert(frame.end(), payload.begin(), payload.end());
    size_t sent = SendBytes(frame.data(), frame.size());
    TraceSent(frame, sent, meaning);
    return sent == frame.size();
  }

  // Preamble, length and checksum (both most significant byte first), then the data.
  bool SendDataBlock(const uint8_t* data, size_t length) {
    uint16_t checksum = 0;
    for (size_t i = 0; i < length; ++i) checksum = static_cast<uint16_t>(checksum + data[i]);
    std::vector<uint8_t> head = {kBlockPreamble[0],
                                 kBlockPreamble[1],
                                 kBlockPreamble[2],
                                 static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length & 0xFF),
                                 static_cast<uint8_t>(checksum >> 8),
                                 static_cast<uint8_t>(checksum & 0xFF)};
    size_t sent = SendBytes(head.data(), head.size());
    if (sent == head.size()) sent += SendBytes(data, length);
    if (Tracing()) {
      std::string line = "> " + HexDump(head) + " + " + std::to_string(length) +
                         " data bytes  data block (" + std::to_string(length) +
                         " bytes, checksum " + HexByte(checksum >> 8) + HexByte(checksum & 0xFF) +
                         ")";
      if (sent < head.size() + length) {
        line += " (send failed after " + std::to_string(sent) + " of " +
                std::to_string(head.size() + length) + " bytes)";
      }
      Trace(line);
    }
    return sent == head.size() + length;
  }

  // First stage: repeat 03 04 05 until 03 04 05 has come back in a row, then the whole
  // pattern until 06 07 08 has come back in a row and 08 has gone out at least once.
  bool Handshake() {
    size_t sendPosition = 0;
    size_t sendLimit = kStageLength;
    bool sentThrough = false;
    int stage = 1;
    size_t receivePosition = 0;
    bool secondStageSeen = false;
    // A hang-up ends it too: the stage would otherwise spin on failing bytes until the deadline.
    while (!Stopped() && !tavolin::wirelink::LineGone()) {
      ReportWait(wirelink::OpenStatus::kOk);
      if (sendPosition == sendLimit) {
        if (sendPosition == sizeof kSyncPattern) sentThrough = true;
        sendPosition = 0;
      }
      if (SendByte(kSyncPattern[sendPosition])) {
        if (sentWhileSyncing.size() < kMostSkippedBytes)
          sentWhileSyncing.push_back(kSyncPattern[sendPosition]);
        ++sendPosition;
      }
      if (secondStageSeen) {
        if (sentThrough) {
          Trace("sync: received 06 07 08 and sent the whole pattern; first stage done");
          return true;
        }
        continue;
      }
      if (receivePosition == kStageLength) {
        if (stage == 1) {
          Trace("sync: received 03 04 05; now sending the whole pattern");
          stage = 2;
          sendLimit = sizeof kSyncPattern;
          receivePosition = 0;
        } else {
          secondStageSeen = true;
        }
        continue;
      }
      uint8_t byte;
      if (!ReceiveByte(&byte)) continue;
      if (receivedWhileSyncing >= sentWhileSyncing.size() ||
          sentWhileSyncing[receivedWhileSyncing] != byte)
        mirrored = false;
      ++receivedWhileSyncing;
      size_t offset = stage == 1 ? 0 : kStageLength;
      receivePosition = byte == kSyncPattern[offset + receivePosition] ? receivePosition + 1 : 0;
    }
    Trace(Cancelled()                     ? "sync: cancelled"
          : tavolin::wirelink::LineGone() ? "sync: the line hung up"
                                          : "sync: connect timeout");
    return false;
  }

  // Second stage: our probe answered, and the handheld's probe answered by us, in either order.
  // An echoing line ends the opening as a handheld that did not answer, at once rather than
  // after a session that opens and then waits out every byte of its first query.
  bool ProbeExchange() {
    std::vector<std::array<uint8_t, 3>> sent = {{FrameProbe, kProbeWithCheck, kProbeCheck}};
    if (!SendLinkFrame(FrameProbe, kProbeWithCheck, kProbeCheck)) return false;
    bool answeredTheirs = false;
    bool oursAnswered = false;
    for (size_t received = 0; !(answeredTheirs && oursAnswered); ++received) {
      uint8_t kind, first, second;
      if (!ReceiveLinkFrame(&kind, &first, &second)) return false;
      if (received >= sent.size() || sent[received] != std::array<uint8_t, 3>{kind, first, second})
        mirrored = false;
      if (kind == FrameProbe) {
        uint8_t answer = first == kProbeWithCheck ? static_cast<uint8_t>(~second) : second;
        sent.push_back({FrameReply, ReplyProbeAnswer, answer});
        if (!SendLinkFrame(FrameReply, ReplyProbeAnswer, answer)) return false;
        answeredTheirs = true;
      } else if (kind == FrameReply && first == ReplyProbeAnswer && second == kProbeAnswerCheck) {
        oursAnswered = true;
      }
    }
    if (mirrored) Trace("connect: every byte came back as it was sent; the line echoes");
    return !mirrored;
  }

  // The state of one serial transfer's block exchange, after the command frame.
  struct SerialExchange {
    const std::string& remotePath;
    const std::vector<uint8_t>& contents;
    uint16_t sizeValue = static_cast<uint16_t>(contents.size() / 100 + 1);
    size_t sentCount = 0;
    size_t blockLength = 0;
    // Requests for a block before the first ready frame, or after all data has been sent,
    // designate no data and are ignored.
    bool readySent = false;
    bool allSent = false;
    int sends = 0;  // of the current block
    int framesWithoutProgress = 0;
    std::vector<uint8_t> echo = {};

    size_t NextBlockLength() const {
      const size_t size = contents.size();
      return sentCount < size ? std::min(size - sentCount, kLargestBlock) : size_t{0};
    }
  };

  bool SendReady(SerialExchange& x) {
    x.readySent = true;
    return SendLinkFrame(FrameReady, static_cast<uint8_t>(x.sizeValue >> 8),
                         static_cast<uint8_t>(x.sizeValue & 0xFF));
  }

  // Two more characters of the handheld's echo of the remote path: nothing while the echo goes
  // on, nothing either once it matches and the first block is announced; else how the transfer
  // ends.
  std::optional<TransferResult> OnEcho(SerialExchange& x, uint8_t first, uint8_t second) {
    x.echo.push_back(first);
    x.echo.push_back(second);
    bool ended = first == 0 || second == 0;
    // A full buffer without its zero byte cannot match any path: it counts as a mismatch.
    if (!ended && x.echo.size() < kEchoCapacity) return std::nullopt;
    std::string echoed(x.echo.begin(), std::find(x.echo.begin(), x.echo.end(), uint8_t{0}));
    bool matches = ended && EchoMatches(echoed, x.remotePath);
    x.echo.clear();
    if (matches) {
      x.blockLength = x.NextBlockLength();
      if (!SendReady(x)) return TransferLinkError;
      return std::nullopt;
    }
    Trace("echo \"" + Printable(echoed) + (ended ? "" : "...") + "\" does not match \"" +
          Printable(x.remotePath) + "\"");
    if (!SendLinkFrame(FrameReply, ReplyEchoMismatch, second)) return TransferLinkError;
    return TransferNameMismatch;
  }

  // The handheld asks for the current block.
  std::optional<TransferResult> OnSendBlock(SerialExchange& x) {
    if (!x.readySent || x.allSent || x.sentCount + x.blockLength > x.contents.size()) {
      Trace("(block request ignored: no block is announced)");
      return std::nullopt;
    }
    if (++x.sends > kMaxSendsOfABlock) {
      Trace("the block has gone out " + std::to_string(kMaxSendsOfABlock) +
            " times and was not taken; giving up");
      return TransferLinkError;
    }
    if (!SendDataBlock(x.contents.data() + x.sentCount, x.blockLength)) return TransferLinkError;
    return std::nullopt;
  }

  // The current block arrived: the next is announced, or the end of the data.
  std::optional<TransferResult> OnBlockArrived(SerialExchange& x, uint8_t second) {
    if (!x.allSent) x.framesWithoutProgress = 0;
    reporter.Advance(static_cast<int32_t>(x.blockLength));
    x.sentCount += x.blockLength;
    x.sends = 0;
    if (x.sentCount >= x.contents.size()) {
      x.allSent = true;
      if (!SendLinkFrame(FrameAllSent, kAllSentMark, second)) return TransferLinkError;
    } else {
      x.blockLength = x.NextBlockLength();
      if (!SendReady(x)) return TransferLinkError;
    }
    return std::nullopt;
  }

  // A reply of the handheld during the exchange: nothing while the transfer goes on, else how
  // it ends.
  std::optional<TransferResult> OnReply(SerialExchange& x, uint8_t first, uint8_t second) {
    switch (first) {
      case ReplySendBlock:
        return OnSendBlock(x);
      case ReplyBlockArrived:
        return OnBlockArrived(x, second);
      case ReplyAnnounceAgain:
        if (!x.readySent || x.allSent) {
          Trace("(repeat request ignored: no block is announced)");
          return std::nullopt;
        }
        if (!SendReady(x)) return TransferLinkError;
        return std::nullopt;
      case ReplyComplete:
        return TransferOk;
      case ReplyFailed:
        return TransferRefused;
      default:  // ReplyNoAction asks for nothing; other values are unknown
        return std::nullopt;
    }
  }

  // The block exchange of a serial transfer, after the command frame.
  TransferResult SerialTransfer(const std::string& remotePath,
                                const std::vector<uint8_t>& contents) {
    SerialExchange x{.remotePath = remotePath, .contents = contents};
    x.echo.reserve(kEchoCapacity);
    for (bool answered = false;; answered = true) {
      uint8_t kind, first, second;
      if (!ReceiveLinkFrame(&kind, &first, &second)) {
        // Not even the echo came: the handheld may speak the USB port's transfer instead.
        unanswered = !answered && !Cancelled() && !tavolin::wirelink::LineGone();
        return TransferLinkError;
      }
      if (++x.framesWithoutProgress > kMostFramesWithoutProgress) {
        Trace("the handheld sent " + std::to_string(kMostFramesWithoutProgress) +
              " frames without taking a block; giving up");
        return TransferLinkError;
      }
      std::optional<TransferResult> end;
      if (kind == FrameEcho) {
        end = OnEcho(x, first, second);
      } else if (kind == FrameReply) {
        end = OnReply(x, first, second);
      }
      if (end) return *end;
    }
  }

  TransferResult FerryTransfer(const std::string& localPath) {
    g_ferryReporter.store(&reporter);
    FerrySetProgressCallBack(OnFerryProgress);
    // Ferry sees the cancel between chunks and in its waits, as the serial transfer does.
    ferry::SetCancelFlag(options.cancel);
    ferry::SetReplyTimeout(options.ferryReplyTimeout);
    FerrySessionResult result = FerryStartTransmitSession(localPath.c_str());
    ferry::SetReplyTimeout(ferry::kDefaultReplyTimeout);
    ferry::SetCancelFlag(nullptr);
    g_ferryReporter.store(nullptr);
    Trace("ferry: transfer of " + Printable(localPath) + " ended with " + std::to_string(result));
    unanswered = result == ferry::FerryNoAnswer;
    return result == 0 ? TransferOk : TransferLinkError;
  }

  // What SendFile and SendFileToDir share after their command frame. `shownPath` is the
  // remote path as the status text shows it.
  TransferResult TransferFile(bool isOpen, bool isUsb, const std::string& remotePath,
                              const std::string& shownPath, const std::string& localPath) {
    unanswered = false;
    if (!isOpen) return TransferLinkError;
    std::vector<uint8_t> contents;
    if (!ReadWholeFile(localPath, &contents)) {
      Trace("local file " + Printable(localPath) + " cannot be read");
      return TransferNoLocalFile;
    }
    reporter.BeginTask(static_cast<int32_t>(contents.size()), "Sending file " + shownPath + " ...");
    TransferResult result = isUsb ? FerryTransfer(localPath) : SerialTransfer(remotePath, contents);
    contents.clear();
    contents.shrink_to_fit();
    reporter.Finish();
    return result;
  }
};

CLinkSession::CLinkSession(const std::string& portName, ProgressReporter& reporter,
                           LinkSessionOptions options)
    : impl_(std::make_unique<Impl>(reporter, std::move(options))) {
  Impl& impl = *impl_;
  impl.portName = portName;
  // A year stands for "no bound" as well, and keeps the sum from overflowing.
  impl.deadline = impl.Now() + std::clamp<std::chrono::milliseconds>(impl.options.connectTimeout,
                                                                     0ms, 24h * 365);

  bool opened = false;
  for (int attempt = 1; attempt <= kOpenAttempts && !impl.Stopped(); ++attempt) {
    SetSerialPort(portName.c_str());
    if (SerialOpen(OnLinkByte)) {
      opened = true;
      break;
    }
    const wirelink::OpenStatus status = tavolin::wirelink::LastOpenResult().status;
    const std::string why = tavolin::wirelink::OpenFailureText(status);
    // A backend that gives no reason still failed to open.
    impl.ReportWait(status == wirelink::OpenStatus::kOk ? wirelink::OpenStatus::kOpenFailed
                                                        : status);
    impl.Trace("open " + Printable(portName) + ": attempt " + std::to_string(attempt) + " failed" +
               (why.empty() ? "" : " (" + why + ")"));
    // A plain file or a folder does not turn into a device, and the rate comes from the
    // environment: no later attempt can go otherwise, and waiting would only delay the news.
    if (status == wirelink::OpenStatus::kNotADevice || status == wirelink::OpenStatus::kBadBaudRate)
      break;
    if (attempt < kOpenAttempts && !impl.Pause(kOpenPause)) break;
  }
  if (opened) {
    isOpen_ = true;
    isUsb_ = portName == "USB";
    if (!impl.Handshake() || !impl.ProbeExchange()) isOpen_ = false;
    lineEchoes_ = !isOpen_ && impl.mirrored && impl.receivedWhileSyncing > 0;
  }
  if (!opened || !isOpen_) {
    impl.Trace(impl.Cancelled()      ? "connect: cancelled"
               : impl.PastDeadline() ? "connect: timed out"
               : !opened             ? "connect: the port did not open"
                                     : "connect: synchronisation failed");
  } else {
    impl.Trace("connect: session open");
  }
  impl.connecting = false;
}

CLinkSession::~CLinkSession() {
  SerialClose();
}

bool CLinkSession::QueryFile(const std::string& path) {
  Impl& impl = *impl_;
  std::vector<uint8_t> payload(path.begin(), path.end());
  payload.push_back(0);
  if (!impl.SendCommand(CmdQueryFile, payload, "query \"" + Printable(path) + "\"")) return false;

  // A byte that breaks the magic restarts the match, and is its first byte when it is 00.
  std::vector<uint8_t> received;
  size_t match = 0;
  for (size_t count = 0; match < sizeof kCommandMagic; ++count) {
    uint8_t byte;
    if (!impl.ReceiveByte(&byte)) {
      impl.Trace("< (no query reply arrived in time)");
      return false;
    }
    if (count >= kMostSkippedBytes + sizeof kCommandMagic) {
      impl.Trace("< (bytes, but no query reply: giving up)");
      return false;
    }
    if (impl.Tracing() && received.size() < 36) received.push_back(byte);
    if (byte == kCommandMagic[match]) {
      ++match;
    } else {
      match = byte == kCommandMagic[0] ? 1 : 0;
    }
  }
  // Two length bytes, not looked at, and the code.
  uint8_t rest[3] = {};
  for (size_t i = 0; i < sizeof rest; ++i) {
    if (!impl.ReceiveByte(&rest[i])) {
      impl.Trace("< (query reply cut off)");
      return false;
    }
  }
  bool found = rest[2] == QueryPresent;
  if (impl.Tracing()) {
    if (received.size() > 4) {
      impl.Trace("< skipped bytes before the reply: " +
                 HexDump({received.data(), received.size() - 4}));
    }
    impl.Trace("< " + HexDump(kCommandMagic) + " " + HexDump(rest) +
               "  query reply: " + (found ? "the file exists" : "no such file"));
  }
  return found;
}

TransferResult CLinkSession::SendFile(const std::string& remotePath, const std::string& localPath) {
  std::vector<uint8_t> payload(remotePath.begin(), remotePath.end());
  payload.push_back(0);
  if (!impl_->SendCommand(CmdSendFile, payload, "send file \"" + Printable(remotePath) + "\"")) {
    return TransferLinkError;
  }
  return impl_->TransferFile(isOpen_, isUsb_, remotePath, remotePath, localPath);
}

TransferResult CLinkSession::SendFileToDir(const std::string& directory, const std::string& name,
                                           const std::string& localPath,
                                           const std::string& shownName) {
  const std::string remotePath = directory + "/" + name;
  std::vector<uint8_t> payload;
  for (const std::string* part : {&remotePath, &directory, &name}) {
    payload.insert(payload.end(), part->begin(), part->end());
    payload.push_back(0);
  }
  if (!impl_->SendCommand(CmdSendFileToDir, payload,
                          "send file \"" + Printable(remotePath) + "\" into a directory")) {
    return TransferLinkError;
  }
  // A book's name is in the handheld's name charset; the status text is read as UTF-8.
  const std::string shownPath =
      directory + "/" +
      (shownName.empty() ? CNameCharset::FromEnvironment().ToUtf8(name) : shownName);
  return impl_->TransferFile(isOpen_, isUsb_, remotePath, shownPath, localPath);
}

bool CLinkSession::TransferUnanswered() const {
  return impl_->unanswered;
}

bool CLinkSession::EndSession() {
  impl_->ending = true;
  bool sent = impl_->SendCommand(CmdEndSession, {}, "end of session");
  impl_->ending = false;
  return sent;
}

}  // namespace tavolin
