// A stand-in for the serial link that plays a scripted handheld: it hands out prepared replies
// one after another, each when the desktop waits for input and has read everything before, and
// records what the desktop sent in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "link/link_protocol.h"
#include "platform/wirelink/wirelink.h"

namespace tavolin::test {

using Bytes = std::vector<uint8_t>;

// Wire units the handheld sends, and the ones the desktop is expected to send.
Bytes LinkFrame(uint8_t kind, uint8_t first, uint8_t second);
// The handheld's echo of `path`: kind 1 frames carrying the path and its zero byte (padded with
// one more zero when the length is even, so that every frame has two arguments).
Bytes EchoFrames(const std::string& path);
// The handheld's reply to a query: magic, length 3, code.
Bytes QueryReply(uint8_t code);
// What a handheld in step sends for the desktop to open: the sync pattern, its probe (0, 1, 55)
// and its answer (2, 0, AA) to the desktop's probe.
Bytes HandheldSync();
// A command frame as the desktop sends it.
Bytes CommandFrame(uint8_t code, const Bytes& payload);
// A data block as the desktop sends it.
Bytes DataBlock(const Bytes& data);
Bytes operator+(Bytes a, const Bytes& b);
// How many bytes of the wire a failure message shows (HexDump, link/link_trace.h).
inline constexpr size_t kWireDumpLimit = 64;

class ScriptedWirelink {
 public:
  // Installs itself behind the Wirelink entry names; only one may live at a time.
  ScriptedWirelink();
  // Puts the tty backend back.
  ~ScriptedWirelink();
  ScriptedWirelink(const ScriptedWirelink&) = delete;
  ScriptedWirelink& operator=(const ScriptedWirelink&) = delete;

  // Queues a reply; it becomes readable once the desktop has read all earlier replies and
  // asks for more.
  void Reply(const Bytes& bytes);
  // The first `count` SerialOpen calls fail.
  void FailOpens(int count);
  // After `count` more bytes, SerialSendBlock takes nothing (a line that stopped taking bytes).
  void StopTakingAfter(size_t count);
  // The line hangs up now: from here on every send and receive gives 0 at once and LineGone is
  // true, until the desktop closes or reopens the port. Safe to call from an OnStarved hook.
  void HangUp();
  // Called (without the lock held) on every receive that finds nothing left to hand out: a test
  // sets its cancel flag here to end a wait quickly, or queues another reply.
  void OnStarved(std::function<void()> hook);
  // The descriptor that Descriptor() reports (default -1).
  void SetDescriptor(int fd);

  // What the desktop sent between two replies: segment i ended when reply i was handed out.
  std::vector<Bytes> Segments() const;
  // What it sent since the last reply was handed out.
  Bytes Tail() const;
  // Forgets what was sent so far (after opening, to look at one command alone).
  void ClearSent();
  std::vector<std::string> PortNames() const;
  int OpenCalls() const;
  int CloseCalls() const;
  // Receive calls that found nothing to hand out.
  size_t StarvedReceives() const;
  // Send and receive calls made on the line after it hung up.
  size_t CallsAfterHangUp() const;
  // Replies not yet handed out, and bytes handed out but not read.
  size_t RepliesLeft() const;

 private:
  static ScriptedWirelink* current_;
  static const wirelink::WirelinkBackend kBackend;
  static void DoSetSerialPort(const char* portName);
  static bool DoSerialOpen(SerialByteCallBack callback);
  static uint32_t DoSendBlock(MemOffset block, uint32_t count);
  static uint32_t DoReceiveBlock(MemOffset block, uint32_t count);
  static void DoSerialClose();
  static int DoDescriptor();
  static bool DoLineGone();

  mutable std::mutex mutex_;
  std::deque<Bytes> replies_;
  std::deque<uint8_t> input_;
  std::vector<Bytes> segments_;
  Bytes tail_;
  std::vector<std::string> portNames_;
  int failOpens_ = 0;
  int openCalls_ = 0;
  int closeCalls_ = 0;
  bool limited_ = false;
  size_t takeLeft_ = 0;
  size_t starved_ = 0;
  bool gone_ = false;
  size_t callsAfterHangUp_ = 0;
  int descriptor_ = -1;
  std::function<void()> onStarved_;
};

}  // namespace tavolin::test
