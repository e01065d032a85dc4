#include "tests/support/scripted_wirelink.h"

#include <cstdlib>
#include <iterator>

namespace tavolin::test {

Bytes LinkFrame(uint8_t kind, uint8_t first, uint8_t second) {
  return Bytes(std::begin(kLinkPreamble), std::end(kLinkPreamble)) + Bytes{kind, first, second};
}

Bytes EchoFrames(const std::string& path) {
  Bytes chars(path.begin(), path.end());
  chars.push_back(0);
  // The loop below reads two characters at a time, so the count must be even. "ab" becomes 61 62
  // 00 00 and "abc" becomes 61 62 63 00, two frames each.
  if (chars.size() % 2) chars.push_back(0);
  Bytes frames;
  for (size_t i = 0; i < chars.size(); i += 2)
    frames = frames + LinkFrame(FrameEcho, chars[i], chars[i + 1]);
  return frames;
}

Bytes QueryReply(uint8_t code) {
  return Bytes(std::begin(kCommandMagic), std::end(kCommandMagic)) +
         Bytes{static_cast<uint8_t>(kCommandLengthBase), 0x00, code};
}

Bytes HandheldSync() {
  return Bytes(std::begin(kSyncPattern), std::end(kSyncPattern)) +
         LinkFrame(FrameProbe, kProbeWithCheck, kProbeCheck) +
         LinkFrame(FrameReply, ReplyProbeAnswer, kProbeAnswerCheck);
}

Bytes CommandFrame(uint8_t code, const Bytes& payload) {
  // The base is the length of a frame without payload. With a base of 3, a payload of 300 bytes
  // gives 303, sent low byte first as 2F 01.
  size_t length = payload.size() + kCommandLengthBase;
  return Bytes(std::begin(kCommandMagic), std::end(kCommandMagic)) +
         Bytes{static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8), code} +
         payload;
}

Bytes DataBlock(const Bytes& data) {
  // Size and sum go high byte first, unlike the length of a command frame. The sum keeps its low
  // 16 bits: 300 bytes of FF add up to 76500, or 12AD4 in hexadecimal, and are sent as 2A D4.
  unsigned sum = 0;
  for (uint8_t b : data) sum += b;
  return Bytes(std::begin(kBlockPreamble), std::end(kBlockPreamble)) +
         Bytes{static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size() & 0xFF),
               static_cast<uint8_t>((sum >> 8) & 0xFF), static_cast<uint8_t>(sum & 0xFF)} +
         data;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The backend's functions are static and reach the object through this pointer without checking
// it. The object must therefore outlive every thread that still uses the link.
ScriptedWirelink* ScriptedWirelink::current_ = nullptr;

// The scripted line keeps no reason for a failed opening: lastOpenResult stays empty (kOk).
const wirelink::WirelinkBackend ScriptedWirelink::kBackend = {
    .setSerialPort = DoSetSerialPort,
    .serialOpen = DoSerialOpen,
    .serialSendBlock = DoSendBlock,
    .serialReceiveBlock = DoReceiveBlock,
    .serialClose = DoSerialClose,
    .descriptor = DoDescriptor,
    .lastOpenResult = nullptr,
    .lineGone = DoLineGone,
};

ScriptedWirelink::ScriptedWirelink() {
  if (current_) std::abort();  // two fakes would share one process-wide port
  current_ = this;
  wirelink::SetWirelinkBackend(&kBackend);
}

ScriptedWirelink::~ScriptedWirelink() {
  // The backend is taken out first, since its functions would dereference a null current_
  // otherwise.
  wirelink::SetWirelinkBackend(nullptr);
  current_ = nullptr;
}

void ScriptedWirelink::Reply(const Bytes& bytes) {
  std::lock_guard lock(mutex_);
  replies_.push_back(bytes);
}

void ScriptedWirelink::FailOpens(int count) {
  std::lock_guard lock(mutex_);
  failOpens_ = count;
}

void ScriptedWirelink::StopTakingAfter(size_t count) {
  std::lock_guard lock(mutex_);
  // The limit stays on for the life of the object; another call only sets a new count.
  limited_ = true;
  takeLeft_ = count;
}

void ScriptedWirelink::HangUp() {
  std::lock_guard lock(mutex_);
  gone_ = true;
}

void ScriptedWirelink::OnStarved(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  onStarved_ = std::move(hook);
}

void ScriptedWirelink::SetDescriptor(int fd) {
  std::lock_guard lock(mutex_);
  descriptor_ = fd;
}

std::vector<Bytes> ScriptedWirelink::Segments() const {
  std::lock_guard lock(mutex_);
  return segments_;
}

Bytes ScriptedWirelink::Tail() const {
  std::lock_guard lock(mutex_);
  return tail_;
}

void ScriptedWirelink::ClearSent() {
  std::lock_guard lock(mutex_);
  segments_.clear();
  tail_.clear();
}

std::vector<std::string> ScriptedWirelink::PortNames() const {
  std::lock_guard lock(mutex_);
  return portNames_;
}

int ScriptedWirelink::OpenCalls() const {
  std::lock_guard lock(mutex_);
  return openCalls_;
}

int ScriptedWirelink::CloseCalls() const {
  std::lock_guard lock(mutex_);
  return closeCalls_;
}

size_t ScriptedWirelink::StarvedReceives() const {
  std::lock_guard lock(mutex_);
  return starved_;
}

size_t ScriptedWirelink::CallsAfterHangUp() const {
  std::lock_guard lock(mutex_);
  return callsAfterHangUp_;
}

size_t ScriptedWirelink::RepliesLeft() const {
  std::lock_guard lock(mutex_);
  // A reply that is partly read counts as one: two in the queue and one half read give 3.
  return replies_.size() + (input_.empty() ? 0 : 1);
}

void ScriptedWirelink::DoSetSerialPort(const char* portName) {
  std::lock_guard lock(current_->mutex_);
  current_->portNames_.push_back(portName ? portName : "(null)");
}

bool ScriptedWirelink::DoSerialOpen(SerialByteCallBack) {
  std::lock_guard lock(current_->mutex_);
  ++current_->openCalls_;
  // Clears the hang-up even when this open is then made to fail.
  current_->gone_ = false;
  if (current_->failOpens_ > 0) {
    --current_->failOpens_;
    return false;
  }
  return true;
}

uint32_t ScriptedWirelink::DoSendBlock(MemOffset block, uint32_t count) {
  ScriptedWirelink& self = *current_;
  std::lock_guard lock(self.mutex_);
  if (self.gone_) {
    ++self.callsAfterHangUp_;
    return 0;
  }
  if (self.limited_) {
    // A block is taken whole or not at all. With 5 bytes left, a block of 8 gives 0 and leaves the
    // 5, so a later block of 5 still passes.
    if (self.takeLeft_ < count) return 0;
    self.takeLeft_ -= count;
  }
  const uint8_t* source = *block.address + block.offset;
  self.tail_.insert(self.tail_.end(), source, source + count);
  return count;
}

uint32_t ScriptedWirelink::DoReceiveBlock(MemOffset block, uint32_t count) {
  ScriptedWirelink& self = *current_;
  std::function<void()> hook;
  {
    std::lock_guard lock(self.mutex_);
    // Tested before the queue is touched, so unread input and queued replies survive a hang-up and
    // can be read after the port is closed or reopened.
    if (self.gone_) {
      ++self.callsAfterHangUp_;
      return 0;
    }
    // A new reply is fetched only when the last one is used up, so one receive never mixes two. A
    // segment is stored even if nothing was sent, which keeps segments and replies in step until
    // ClearSent is called.
    if (self.input_.empty() && !self.replies_.empty()) {
      self.segments_.push_back(std::move(self.tail_));
      // A moved-from vector has no guaranteed content, so it is emptied explicitly.
      self.tail_.clear();
      self.input_.assign(self.replies_.front().begin(), self.replies_.front().end());
      self.replies_.pop_front();
    }
    if (!self.input_.empty()) {
      uint8_t* destination = *block.address + block.offset;
      uint32_t n = 0;
      // Gives what is there rather than waiting for the full count: asked for 10 bytes with 4
      // left, it returns 4.
      while (n < count && !self.input_.empty()) {
        destination[n++] = self.input_.front();
        self.input_.pop_front();
      }
      return n;
    }
    ++self.starved_;
    // Copied under the lock and run after its release, because the hook may call Reply or HangUp,
    // which take the same mutex. This receive still returns 0; a reply queued by the hook comes
    // with the next one.
    hook = self.onStarved_;
  }
  if (hook) hook();
  return 0;
}

void ScriptedWirelink::DoSerialClose() {
  std::lock_guard lock(current_->mutex_);
  ++current_->closeCalls_;
  current_->gone_ = false;
}

int ScriptedWirelink::DoDescriptor() {
  std::lock_guard lock(current_->mutex_);
  return current_->descriptor_;
}

bool ScriptedWirelink::DoLineGone() {
  std::lock_guard lock(current_->mutex_);
  return current_->gone_;
}

}  // namespace tavolin::test
