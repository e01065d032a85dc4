#include "tools/handheld-sim/handheld_session.h"

#include <algorithm>
#include <iterator>

#include "link/link_trace.h"
#include "platform/ferry/ferry_receiver.h"

namespace tavolin::sim {
namespace {

// A desktop that starts a command, frame or block finishes it within its byte timeout (about
// 5 s); past these, the peer is gone and the simulator goes back to waiting.
constexpr auto kUnitTimeout = std::chrono::seconds(6);
constexpr auto kTransferTimeout = std::chrono::seconds(15);
// Waits with no bound of their own: only a hang-up or a stop ends them.
Clock::time_point Forever() {
  // The expiry is harmless: the sync and command loops and Drain take a timeout as "nothing yet"
  // and wait again.
  return Clock::now() + std::chrono::hours(24);
}

// A range test suffices because the pattern runs 03 to 08 without gaps. The 0A that opens a link
// frame lies outside it, so the two are not confused.
bool IsSyncByte(uint8_t b) {
  return b >= kSyncPattern[0] && b <= kSyncPattern[5];
}

// A path between double quotes, in the trace form of the session's paths.
std::string Quoted(const std::string& s) {
  return "\"" + Printable(s) + "\"";
}

}  // namespace

// Ferry's frames over the simulator's line, with the session's noise and silence.
class HandheldSession::FerryChannel final : public ferry::Channel {
 public:
  explicit FerryChannel(HandheldSession& session) : session_(session) {}

  // Until the offer has come, a command magic on the line means the desktop gave the transfer
  // up before starting Ferry (its local file was missing) and went on with its next command.
  // The receiver scans for its own magic one byte at a time, so only those reads are watched.
  bool watchCommands = true;
  bool commandSeen = false;

  // The deadline covers the whole read, not each piece. Bytes that came before a timeout or a
  // close are not handed back as a count, so the caller must treat the read as failed.
  ferry::IoStatus ReadExact(uint8_t* data, size_t size,
                            ferry::Clock::time_point deadline) override {
    size_t got = 0;
    while (got < size) {
      int n = session_.line_.Read(data + got, size - got, deadline);
      if (n < 0) return ferry::IoStatus::Closed;
      if (n == 0) return ferry::IoStatus::Timeout;
      got += static_cast<size_t>(n);
    }
    if (watchCommands && size == 1) {
      uint8_t b = data[0];
      // Follows the magic across calls, magic_ being the number of bytes matched so far. A byte
      // that breaks the match may itself start a new one, so it then counts as 1 and not as 0.
      magic_ = b == kCommandMagic[magic_] ? magic_ + 1 : b == kCommandMagic[0] ? 1 : 0;
      if (magic_ == sizeof kCommandMagic) {
        // The line is still up here; Closed serves to end the receive. commandSeen lets
        // FerryTransfer tell this from a real hang-up.
        commandSeen = true;
        return ferry::IoStatus::Closed;
      }
    }
    return ferry::IoStatus::Ok;
  }

  ferry::IoStatus WriteAll(const uint8_t* data, size_t size, ferry::Clock::time_point) override {
    // The receiver writes one frame per call, so noise lands before every frame.
    std::vector<uint8_t> bytes(data, data + size);
    // The empty meaning keeps SendUnit from tracing the bytes, since the trace callback set in
    // FerryTransfer already describes each frame. The receiver's deadline is not used for writing.
    return session_.SendUnit(bytes, "") ? ferry::IoStatus::Ok : ferry::IoStatus::Closed;
  }

 private:
  HandheldSession& session_;
  int magic_ = 0;
};

// Stores the file and carries the phase faults into the Ferry receiver.
class HandheldSession::FerryHandler final : public ferry::ReceiveHandler {
 public:
  FerryHandler(HandheldSession& session, FerryChannel& channel,
               const std::optional<std::string>& storePath)
      : s_(session), channel_(channel), storePath_(storePath) {}

  Phase pendingHangUp = Phase::None;
  Phase pendingSilence = Phase::None;

  bool Begin(uint32_t) override {
    // A command without a usable store path is turned down here, inside Ferry's own exchange,
    // whereas SerialTransfer refuses it before anything else is sent.
    if (!storePath_ || (s_.faults_ && s_.options_.refuse)) return false;
    return s_.store_.Begin(*storePath_);
  }
  bool Write(const uint8_t* data, size_t size) override { return s_.store_.Write(data, size); }
  bool Commit() override { return s_.store_.Commit(); }
  void Discard() override { s_.store_.Discard(); }

  bool OnOffer(uint32_t) override {
    // From the offer on, single-byte reads belong to Ferry's traffic, and a chance match with the
    // command magic must no longer end the transfer.
    channel_.watchCommands = false;
    return AtPhase(Phase::Echo);
  }
  bool OnChunkHeader(uint32_t, size_t length) override {
    // blocks_ counts over the whole session, so this fault strikes only at its first chunk. The
    // test must come before ArmDataHangUps, which raises the count.
    if (s_.blocks_ == 0 && s_.Fault(Phase::Block, s_.options_.silentAt)) {
      pendingSilence = Phase::Block;
      return false;
    }
    s_.ArmDataHangUps(length);
    return true;
  }
  // naks_ counts the forced rejections of chunk nakIndex_ and starts again when another index
  // comes. With nakRepeat 2, a chunk is rejected at counts 0 and 1 and let through at 2.
  // nakFirstBlock does not add to that: it matters only when nakRepeat is 0, and then rejects
  // chunk 0 once.
  bool ForceNak(uint32_t index) override {
    if (!s_.faults_) return false;
    if (index != nakIndex_) {
      nakIndex_ = index;
      naks_ = 0;
    }
    bool force =
        (s_.options_.nakFirstBlock && index == 0 && naks_ == 0) || naks_ < s_.options_.nakRepeat;
    if (force) ++naks_;
    return force;
  }
  bool BeforeStatus() override { return AtPhase(Phase::BeforeComplete); }

 private:
  // Notes a phase fault for the session to carry out once the receiver has returned.
  bool AtPhase(Phase phase) {
    // Hang-up is tested first, so it wins when both faults name the same phase, just as in
    // HandheldSession::AtPhase.
    if (s_.Fault(phase, s_.options_.hangupAt))
      pendingHangUp = phase;
    else if (s_.Fault(phase, s_.options_.silentAt))
      pendingSilence = phase;
    else
      return true;
    return false;
  }

  HandheldSession& s_;
  FerryChannel& channel_;
  std::optional<std::string> storePath_;
  int naks_ = 0;
  uint32_t nakIndex_ = 0;
};

// Apart from `faults`, the arguments are kept as references, so the line, store, options, log and
// random generator must outlive the session.
HandheldSession::HandheldSession(SimLine& line, HandheldStore& store, const SimOptions& options,
                                 bool faults, const SimLog& log, std::mt19937& random)
    : line_(line), store_(store), options_(options), faults_(faults), log_(log), random_(random) {}

HandheldSession::End HandheldSession::Run() {
  Step s = Step::Ok;
  // Drain returns only Gone, so in this mode the loop below is never entered.
  if (faults_ && options_.silent) {
    log_.Trace("silent: reading and never answering");
    s = Drain();
  }
  while (s != Step::Gone) {
    s = SyncAndProbe();
    // ServeCommands runs only after a completed probe exchange. A Restart from either step leads
    // back to synchronisation on the same line.
    if (s == Step::Ok) s = ServeCommands();
    store_.Discard();  // a transfer cut short by a new session
  }
  store_.Discard();
  // Step::Gone does not say which side ended the connection, so the line is asked.
  return line_.WeHungUp() ? End::WeHungUp : End::PeerHungUp;
}

HandheldSession::Read HandheldSession::ReadByte(uint8_t& byte, Clock::time_point deadline) {
  return ReadExact(&byte, 1, deadline);
}

// The deadline bounds the whole read. A size of 0 succeeds without touching the line, which is
// what a command with an empty payload or a block of length 0 needs.
HandheldSession::Read HandheldSession::ReadExact(uint8_t* data, size_t size,
                                                 Clock::time_point deadline) {
  size_t got = 0;
  while (got < size) {
    int n = line_.Read(data + got, size - got, deadline);
    if (n < 0) return Read::kGone;
    if (n == 0) return Read::kTimedOut;
    got += static_cast<size_t>(n);
  }
  return Read::kOk;
}

// The unfinished file is dropped first, then the line is told to close with no further bytes.
// Callers must pass the Gone upward and not use the line again.
HandheldSession::Step HandheldSession::HangUpNow() {
  store_.Discard();
  log_.Note("hanging up");
  line_.HangUpAfter(0);
  return Step::Gone;
}

// Keeps reading and throwing away what the desktop sends, so that it meets missing answers and not
// a closed line. A read result of 0 is only an expired deadline and the loop goes on; a negative
// one ends it.
HandheldSession::Step HandheldSession::Drain() {
  store_.Discard();
  silent_ = true;
  uint8_t buffer[256];
  while (line_.Read(buffer, sizeof buffer, Forever()) >= 0) {
  }
  return Step::Gone;
}

// `acted` tells the caller to leave its method at once with the returned step. Without a fault it
// is false and the step is Ok, so callers can test it inside the `if` that declares the step.
HandheldSession::Step HandheldSession::AtPhase(Phase phase, bool& acted) {
  acted = true;
  if (Fault(phase, options_.hangupAt)) {
    log_.Note(std::string("fault: hang-up at ") + PhaseName(phase));
    return HangUpNow();
  }
  if (Fault(phase, options_.silentAt)) {
    log_.Note(std::string("fault: silent from ") + PhaseName(phase));
    return Drain();
  }
  acted = false;
  return Step::Ok;
}

// Must run once a block's length is known but before its data is read, because the hang-up is
// counted in bytes still to come. Repeated serial blocks count again, so --drop-after measures
// data sent over the line and not the size of the file.
void HandheldSession::ArmDataHangUps(size_t length) {
  if (blocks_ == 0 && Fault(Phase::Block, options_.hangupAt)) {
    log_.Note("fault: hang-up in the middle of a block");
    line_.HangUpAfter(length / 2);
  } else if (faults_ && options_.dropAfter >= 0 &&
             dataBytes_ + length >= static_cast<uint64_t>(options_.dropAfter)) {
    // With dropAfter 1000 and blocks of 400, the first two blocks pass; at the third, 800 + 400
    // reaches the limit and 200 bytes are left. The minimum keeps the unsigned subtraction from
    // wrapping should the count already be past the limit.
    uint64_t left = static_cast<uint64_t>(options_.dropAfter) -
                    std::min<uint64_t>(dataBytes_, options_.dropAfter);
    log_.Note("fault: hanging up after " + std::to_string(options_.dropAfter) + " data bytes");
    line_.HangUpAfter(static_cast<size_t>(left));
  }
  dataBytes_ += length;
  ++blocks_;
}

bool HandheldSession::SendUnit(const std::vector<uint8_t>& bytes, const std::string& meaning) {
  // Reports success, so that callers do not mistake deliberate silence for a lost line.
  if (silent_) return true;
  if (faults_ && options_.noise) {
    // Never a link frame's first byte (a stray 0A would make the desktop miss the frame that
    // follows) nor Ferry's: noise is meant to be skipped, not to swallow a real frame.
    std::vector<uint8_t> noise(std::uniform_int_distribution<int>(1, 12)(random_));
    for (auto& b : noise) {
      // Draws again until the byte is neither of the two excluded values.
      do b = static_cast<uint8_t>(random_());
      while (b == kLinkPreamble[0] || b == ferry::kMagic0);
    }
    log_.Trace("-> " + HexDump(noise, kTraceDumpLimit) + "  noise");
    if (!line_.Write(noise.data(), noise.size())) return false;
  }
  if (!meaning.empty()) log_.Trace("-> " + HexDump(bytes, kTraceDumpLimit) + "  " + meaning);
  return line_.Write(bytes.data(), bytes.size());
}

bool HandheldSession::SendFrame(const LinkFrame& frame) {
  return SendUnit(FrameBytes(frame), DescribeHandheldFrame(frame));
}

// The result says only whether the frame went out. Callers turn true into Step::Ok, since a
// refused transfer leaves the session running, and false into Gone.
bool HandheldSession::Refuse() {
  return SendFrame({FrameReply, ReplyFailed, 0});
}

// A timeout comes back as Step::Ok with `timedOut` set and `frame` untouched, so callers must look
// at both before using the frame. The deadline bounds only the search for the preamble; the body
// gets its own unit timeout.
HandheldSession::Step HandheldSession::ReadLinkFrame(LinkFrame& frame, Clock::time_point deadline,
                                                     int matched, bool& timedOut,
                                                     bool watchCommands) {
  timedOut = false;
  int pos = matched;
  int magic = 0;
  while (pos < static_cast<int>(sizeof kLinkPreamble)) {
    uint8_t b;
    Read r = ReadByte(b, deadline);
    if (r == Read::kGone) return Step::Gone;
    if (r == Read::kTimedOut) {
      timedOut = true;
      return Step::Ok;
    }
    // Checked only where a frame would start. The byte is kept in pendingByte_ so that
    // SyncAndProbe still counts and answers it as the first of the new session.
    if (pos == 0 && IsSyncByte(b)) {
      pendingByte_ = b;
      return Step::Restart;
    }
    if (watchCommands) {
      // Runs beside the preamble match on the same bytes, so a command is noticed even though its
      // magic is skipped as noise by the frame search.
      magic = b == kCommandMagic[magic] ? magic + 1 : b == kCommandMagic[0] ? 1 : 0;
      if (magic == sizeof kCommandMagic) return Step::Command;
    }
    if (b == kLinkPreamble[pos])
      ++pos;
    else
      pos = b == kLinkPreamble[0] ? 1 : 0;
  }
  uint8_t body[kLinkFrameSize - sizeof kLinkPreamble];
  Read r = ReadExact(body, sizeof body, Clock::now() + kUnitTimeout);
  if (r == Read::kGone) return Step::Gone;
  if (r == Read::kTimedOut) {
    timedOut = true;
    return Step::Ok;
  }
  frame = {body[0], body[1], body[2]};
  log_.Trace("<- " + HexDump(FrameBytes(frame), kTraceDumpLimit) + "  " +
             DescribeDesktopFrame(frame));
  return Step::Ok;
}

HandheldSession::Step HandheldSession::SyncAndProbe() {
  // The desktop sends the pattern one byte per cycle and reads at most one; answering every
  // sync byte with the next byte of the pattern gives it 03 04 05 and then 06 07 08 in a row,
  // whatever it sent. The first 0A is the start of its probe frame.
  size_t next = 0;
  uint64_t received = 0;
  for (;;) {
    uint8_t b;
    // A sync byte that ended the previous step is used up before the line is read again; otherwise
    // the desktop would miss one answer.
    if (pendingByte_ >= 0) {
      b = static_cast<uint8_t>(pendingByte_);
      pendingByte_ = -1;
    } else {
      Read r = ReadByte(b, Forever());
      if (r == Read::kGone) return Step::Gone;
      if (r == Read::kTimedOut) continue;
    }
    if (b == kLinkPreamble[0]) break;
    if (!IsSyncByte(b)) continue;
    if (received++ == 0) {
      log_.Trace("<- sync bytes: synchronising");
      if (Fault(Phase::Sync, options_.silentAt)) {
        log_.Note("fault: silent from sync");
        return Drain();
      }
    }
    // By now two sync bytes have been answered, so the desktop loses the line in the middle of the
    // pattern.
    if (received == 3 && Fault(Phase::Sync, options_.hangupAt)) {
      log_.Note("fault: hang-up at sync");
      return HangUpNow();
    }
    // Written directly and not through SendUnit: noise between these bytes would break the run the
    // desktop looks for.
    if (!line_.Write(&kSyncPattern[next], 1)) return Step::Gone;
    next = (next + 1) % sizeof kSyncPattern;
  }
  log_.Trace("sync done after " + std::to_string(received) + " sync bytes");

  bool answered = false, answerSeen = false, probed = false;
  // The 0A that ended the loop above is already read, so the first frame search starts at the
  // second preamble byte; later ones start from 0.
  int matched = 1;
  // Both directions must be done: the desktop's probe answered and its answer to ours seen, in
  // whichever order they come.
  while (!(answered && answerSeen)) {
    LinkFrame f;
    bool timedOut;
    Step s = ReadLinkFrame(f, Clock::now() + kTransferTimeout, matched, timedOut);
    matched = 0;
    if (s != Step::Ok) return s;
    // Run answers Restart by synchronising again, so a desktop that stalls here can start over on
    // the same line.
    if (timedOut) return Step::Restart;
    if (f.kind == FrameProbe) {
      bool acted;
      if (Step p = AtPhase(Phase::Probe, acted); acted) return p;
      // A checked probe is answered with the complement, so 5A gives A5; other probes get their
      // value back unchanged.
      uint8_t v = f.first == kProbeWithCheck ? static_cast<uint8_t>(~f.second) : f.second;
      if (!SendFrame({FrameReply, ReplyProbeAnswer, v})) return Step::Gone;
      // Our own probe goes out once, after the first answer. Repeated probes from the desktop are
      // answered again without a new one.
      if (!probed && !SendFrame({FrameProbe, kProbeWithCheck, kProbeCheck})) return Step::Gone;
      probed = answered = true;
    } else if (f.kind == FrameReply && f.first == ReplyProbeAnswer &&
               f.second == kProbeAnswerCheck) {
      answerSeen = true;
    }
  }
  log_.Trace("connected");
  return Step::Ok;
}

// Returns only Restart or Gone: the outcome of a finished, refused or abandoned command is
// absorbed here and the loop waits for the next one.
HandheldSession::Step HandheldSession::ServeCommands() {
  bool magicRead = false;  // a transfer ended on the magic of the next command
  for (;;) {
    const int magicSize = sizeof kCommandMagic;
    int pos = magicRead ? magicSize : 0;
    magicRead = false;
    while (pos < magicSize) {
      uint8_t b;
      Read r = ReadByte(b, Forever());
      if (r == Read::kGone) return Step::Gone;
      if (r == Read::kTimedOut) continue;
      // Tested only before the first magic byte has matched, since a sync value further in does
      // not mark a new session.
      if (pos == 0 && IsSyncByte(b)) {
        pendingByte_ = b;
        log_.Trace("<- sync byte: the desktop starts over");
        return Step::Restart;
      }
      if (b == kCommandMagic[pos])
        ++pos;
      else
        pos = b == kCommandMagic[0] ? 1 : 0;
    }
    uint8_t head[3];  // length, low byte first, and code
    Read r = ReadExact(head, sizeof head, Clock::now() + kUnitTimeout);
    if (r == Read::kGone) return Step::Gone;
    // A command cut off in the middle is dropped without an answer, and the search for a magic
    // begins again.
    if (r == Read::kTimedOut) continue;
    // Bytes 10 01 give 0x0110, or 272. Block heads use the opposite order.
    const size_t length = size_t{head[0]} | size_t{head[1]} << 8;
    // The length includes kCommandLengthBase, so a smaller one would wrap the subtraction below
    // into a huge payload size.
    if (length < kCommandLengthBase) {
      log_.Trace("<- command frame with length " + std::to_string(length) + ": ignored");
      continue;
    }
    std::vector<uint8_t> payload(length - kCommandLengthBase);
    r = ReadExact(payload.data(), payload.size(), Clock::now() + kUnitTimeout);
    if (r == Read::kGone) return Step::Gone;
    if (r == Read::kTimedOut) continue;

    std::vector<uint8_t> whole(std::begin(kCommandMagic), std::end(kCommandMagic));
    whole.insert(whole.end(), std::begin(head), std::end(head));
    whole.insert(whole.end(), payload.begin(), payload.end());
    // A malformed command yields no value but still goes to its handler, so a query is answered
    // "absent" and a transfer is refused rather than left unanswered.
    std::optional<Command> command = ParseCommand(head[2], payload);
    // Indexed by LinkCommand.
    static const char* const kNames[] = {"query", "send file", "send file to directory",
                                         "end of session"};
    // Keeps the table in step with the codes: a new last code without a name fails to compile
    // here.
    static_assert(std::size(kNames) == CmdEndSession + 1);
    std::string meaning = head[2] < std::size(kNames)
                              ? kNames[head[2]]
                              : "unknown command " + std::to_string(head[2]);
    if (command && !command->path.empty()) meaning += " " + Quoted(command->path);
    if (!command) meaning += " (malformed)";
    log_.Trace("<- " + HexDump(whole, kTraceDumpLimit) + "  " + meaning);

    Step s = Step::Ok;
    switch (head[2]) {
      case CmdQueryFile:
        s = Query(command);
        break;
      case CmdSendFile:
      case CmdSendFileToDir:
        s = Transfer(command);
        break;
      case CmdEndSession:
        // The line stays open; Run drops any unfinished file and waits for sync bytes again.
        return Step::Restart;
      default:
        break;
    }
    if (s == Step::Command) {
      // This loop goes on without returning to Run, so the unfinished file has to be dropped here.
      store_.Discard();
      log_.Note("transfer abandoned: the desktop sent its next command");
      // The magic is already off the line, so the next pass must go straight to the length and
      // code.
      magicRead = true;
    } else if (s != Step::Ok) {
      return s;
    }
  }
}

HandheldSession::Step HandheldSession::Query(const std::optional<Command>& command) {
  bool acted;
  if (Step p = AtPhase(Phase::Query, acted); acted) return p;
  // A malformed command and a path that maps to no place in the store both count as absent.
  std::optional<std::string> storePath = command ? StorePathFor(command->path) : std::nullopt;
  bool present = storePath && store_.Exists(*storePath);
  return SendUnit(QueryReply(present), present ? "query reply: present" : "query reply: absent")
             ? Step::Ok
             : Step::Gone;
}

// An unusable path is only logged here. The empty storePath travels on, and each protocol refuses
// it in its own way.
HandheldSession::Step HandheldSession::Transfer(const std::optional<Command>& command) {
  std::string remotePath = command ? command->path : std::string();
  std::optional<std::string> storePath = command ? StorePathFor(remotePath) : std::nullopt;
  if (!storePath) log_.Note("refusing " + Quoted(remotePath) + ": not a path inside the store");
  return options_.usb ? FerryTransfer(remotePath, storePath)
                      : SerialTransfer(remotePath, storePath);
}

HandheldSession::Step HandheldSession::AwaitTransferFrame(LinkFrame& frame, bool& timedOut) {
  for (;;) {
    // Each frame gets a fresh deadline, so a desktop that keeps probing also keeps the transfer
    // waiting. The last argument lets an early next command come back as Step::Command.
    Step s = ReadLinkFrame(frame, Clock::now() + kTransferTimeout, 0, timedOut, true);
    if (s != Step::Ok || timedOut) return s;
    if (frame.kind != FrameProbe) return Step::Ok;
    uint8_t v = frame.first == kProbeWithCheck ? static_cast<uint8_t>(~frame.second) : frame.second;
    if (!SendFrame({FrameReply, ReplyProbeAnswer, v})) return Step::Gone;
  }
}

// Restart here means that the block did not arrive in time, not that a new session began;
// SerialTransfer turns it into an abandoned transfer.
HandheldSession::Step HandheldSession::ReadBlock(std::vector<uint8_t>& data, uint16_t& checksum) {
  int pos = 0;
  // One deadline covers the whole search, so a stream of other bytes cannot prolong it.
  auto deadline = Clock::now() + kTransferTimeout;
  while (pos < static_cast<int>(sizeof kBlockPreamble)) {
    uint8_t b;
    Read r = ReadByte(b, deadline);
    if (r != Read::kOk) return r == Read::kGone ? Step::Gone : Step::Restart;
    if (b == kBlockPreamble[pos])
      ++pos;
    else
      pos = b == kBlockPreamble[0] ? 1 : 0;
  }
  uint8_t head[kBlockHeadSize - sizeof kBlockPreamble];  // length and checksum, high bytes first
  Read r = ReadExact(head, sizeof head, Clock::now() + kUnitTimeout);
  if (r != Read::kOk) return r == Read::kGone ? Step::Gone : Step::Restart;
  // Bytes 02 00 mean 512. An oversized length is still read to its end, which takes the data off
  // the line before SerialTransfer rejects the block.
  const size_t length = size_t{head[0]} << 8 | head[1];
  checksum = static_cast<uint16_t>(head[2] << 8 | head[3]);
  data.resize(length);
  ArmDataHangUps(length);
  r = ReadExact(data.data(), length, Clock::now() + kUnitTimeout);
  if (r != Read::kOk) return r == Read::kGone ? Step::Gone : Step::Restart;
  std::vector<uint8_t> whole(std::begin(kBlockPreamble), std::end(kBlockPreamble));
  whole.insert(whole.end(), std::begin(head), std::end(head));
  log_.Trace("<- " + HexDump(whole, kTraceDumpLimit) + " + " + std::to_string(length) +
             " data bytes  data block");
  return Step::Ok;
}

HandheldSession::Step HandheldSession::SerialTransfer(const std::string& remotePath,
                                                      const std::optional<std::string>& storePath) {
  if (!storePath) return Refuse() ? Step::Ok : Step::Gone;
  // Step Restart from the echo on: the transfer is abandoned, the session goes on.
  uint16_t sizeValue = 0;
  if (std::optional<Step> end = EchoUntilReady(remotePath, sizeValue)) return *end;
  if (faults_ && options_.refuse) {
    log_.Note("fault: refusing " + Quoted(remotePath));
    return Refuse() ? Step::Ok : Step::Gone;
  }
  if (!store_.Begin(*storePath)) {
    log_.Note("cannot create " + Quoted(*storePath));
    return Refuse() ? Step::Ok : Step::Gone;
  }
  if (std::optional<Step> end = ReceiveBlocks(remotePath, *storePath, sizeValue)) return *end;
  return CompleteSerialTransfer(remotePath, *storePath, sizeValue);
}

// The echo of the remote path, then the desktop's frames up to its first ready frame, whose
// size value is kept.
std::optional<HandheldSession::Step> HandheldSession::EchoUntilReady(const std::string& remotePath,
                                                                     uint16_t& sizeValue) {
  std::string echo = remotePath;
  if (faults_ && options_.wrongEcho && !echo.empty()) echo[0] = echo[0] == 'X' ? 'Y' : 'X';
  std::vector<LinkFrame> frames = EchoFrames(echo);
  for (size_t i = 0; i < frames.size(); ++i) {
    if (!SendFrame(frames[i])) return Step::Gone;
    bool acted;
    if (i == 0)
      if (Step p = AtPhase(Phase::Echo, acted); acted) return p;
  }

  LinkFrame f;
  bool timedOut;
  for (;;) {
    Step s = AwaitTransferFrame(f, timedOut);
    if (s != Step::Ok) return s;
    if (timedOut) {
      log_.Note("transfer of " + Quoted(remotePath) + " abandoned: the desktop fell silent");
      return Step::Ok;
    }
    if (f.kind == FrameReply && f.first == ReplyEchoMismatch) {
      log_.Note("transfer of " + Quoted(remotePath) + ": the desktop reports an echo mismatch");
      return Step::Ok;
    }
    if (f.kind == FrameReady) break;
  }
  sizeValue = static_cast<uint16_t>(f.first << 8 | f.second);
  return std::nullopt;
}

// Asks for each announced block and takes it, or asks for it again, until the desktop says all
// data is sent. The store holds the file begun.
std::optional<HandheldSession::Step> HandheldSession::ReceiveBlocks(const std::string& remotePath,
                                                                    const std::string& storePath,
                                                                    uint16_t sizeValue) {
  int naksForBlock = 0;
  uint64_t blocksTaken = 0;
  std::vector<uint8_t> data;
  LinkFrame f;
  bool timedOut;
  for (;;) {
    // Here the desktop has announced a block.
    if (!SendFrame({FrameReply, ReplySendBlock, 0})) return Step::Gone;
    uint16_t checksum = 0;
    uint64_t begun = blocks_;
    Step s = ReadBlock(data, checksum);
    if (s == Step::Gone) return s;
    if (s == Step::Restart) {
      store_.Discard();
      log_.Note("transfer of " + Quoted(remotePath) + " abandoned: the block did not arrive");
      return Step::Ok;
    }
    if (begun == 0 && Fault(Phase::Block, options_.silentAt)) {
      log_.Note("fault: silent from the first block");
      return Drain();
    }
    bool intact =
        data.size() <= kLargestBlock && BlockChecksum(data.data(), data.size()) == checksum;
    bool forced = faults_ && ((options_.nakFirstBlock && blocksTaken == 0 && naksForBlock == 0) ||
                              naksForBlock < options_.nakRepeat);
    if (!intact || forced) {
      if (!intact) log_.Trace("bad block: checksum or length wrong");
      ++naksForBlock;
      if (!SendFrame({FrameReply, ReplyAnnounceAgain, 0})) return Step::Gone;
    } else {
      if (!store_.Write(data.data(), data.size())) {
        store_.Discard();
        log_.Note("cannot write " + Quoted(storePath));
        return Refuse() ? Step::Ok : Step::Gone;
      }
      naksForBlock = 0;
      ++blocksTaken;
      if (!SendFrame({FrameReply, ReplyBlockArrived, static_cast<uint8_t>(blocksTaken)}))
        return Step::Gone;
    }
    s = AwaitTransferFrame(f, timedOut);
    if (s != Step::Ok) return s;
    if (timedOut) {
      store_.Discard();
      log_.Note("transfer of " + Quoted(remotePath) + " abandoned: the desktop fell silent");
      return Step::Ok;
    }
    if (f.kind == FrameAllSent && f.first == kAllSentMark) return std::nullopt;
    if (f.kind == FrameReady && (f.first << 8 | f.second) != sizeValue)
      log_.Note("the size value changed within one transfer");
  }
}

// All data is sent: the file is kept when its size agrees with the announced size value.
HandheldSession::Step HandheldSession::CompleteSerialTransfer(const std::string& remotePath,
                                                              const std::string& storePath,
                                                              uint16_t sizeValue) {
  bool acted;
  if (Step p = AtPhase(Phase::BeforeComplete, acted); acted) return p;
  uint64_t size = store_.Written();
  if (SizeValue(size) != sizeValue) {
    store_.Discard();
    log_.Note("refusing " + Quoted(remotePath) + ": " + std::to_string(size) +
              " bytes arrived, but the size value " + std::to_string(sizeValue) +
              " announced another size");
    return Refuse() ? Step::Ok : Step::Gone;
  }
  if (!store_.Commit()) {
    log_.Note("cannot store " + Quoted(storePath));
    return Refuse() ? Step::Ok : Step::Gone;
  }
  log_.Note("stored " + Quoted(remotePath) + " (" + std::to_string(size) + " bytes) as " +
            (store_.Root() / storePath).string());
  return SendFrame({FrameReply, ReplyComplete, 0}) ? Step::Ok : Step::Gone;
}

HandheldSession::Step HandheldSession::FerryTransfer(const std::string& remotePath,
                                                     const std::optional<std::string>& storePath) {
  FerryChannel channel(*this);
  FerryHandler handler(*this, channel, storePath);
  ferry::ReceiverOptions options;
  if (log_.verbose)
    options.trace = [this](bool sent, const ferry::Frame& f) {
      log_.Trace(std::string(sent ? "-> ferry " : "<- ferry ") + ferry::DescribeFrame(f));
    };
  ferry::ReceiveResult result = ferry::ReceiveFile(channel, handler, options);
  // Must be tested before the result: the channel reported Closed for the early command, and
  // taking that at its word would end a connection that is still up.
  if (channel.commandSeen) return Step::Command;
  // Noted faults are carried out before the result is looked at, since the receiver's outcome is
  // then only a consequence of the handler's false.
  if (handler.pendingHangUp != Phase::None) {
    log_.Note(std::string("fault: hang-up at ") + PhaseName(handler.pendingHangUp));
    return HangUpNow();
  }
  if (handler.pendingSilence != Phase::None) {
    log_.Note(std::string("fault: silent from ") + PhaseName(handler.pendingSilence));
    return Drain();
  }
  // storePath holds a value here because the handler's Begin fails without one.
  if (result == ferry::ReceiveResult::Stored)
    log_.Note("stored " + Quoted(remotePath) + " (" + std::to_string(store_.Written()) +
              " bytes) as " + (store_.Root() / *storePath).string());
  else
    log_.Note("transfer of " + Quoted(remotePath) + ": " + ferry::ReceiveResultName(result));
  // Only a closed line ends the session; after other failures the desktop may send its next
  // command.
  return result == ferry::ReceiveResult::Closed ? Step::Gone : Step::Ok;
}

}  // namespace tavolin::sim
