// One connection to the handheld: synchronisation, queries, file transfers, end of session.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/transfer_result.h"
#include "model/progress_reporter.h"
#include "platform/wirelink/wirelink.h"

namespace tavolin {

// Where a connection that is not open yet stands, told while it keeps trying.
struct ConnectWait {
  // Why the last attempt to open the port failed, and the device the port maps to ("" when it
  // maps to none); kOk once the port is open and the handheld has not answered yet.
  wirelink::OpenStatus openStatus = wirelink::OpenStatus::kOk;
  std::string devicePath;
  // Until the connect deadline, when there is one (`bounded`).
  bool bounded = false;
  std::chrono::milliseconds left{0};
};

// The session's time: what time it is, and a wait until a moment. Empty fields mean the steady
// clock and a sleep; a test gives a clock that moves only when it says, so that a wait can be
// measured without being waited out.
struct LinkClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::steady_clock::time_point)> sleepUntil;
};

struct LinkSessionOptions {
  // Opening and synchronising together end after this long; the session is then not open.
  // The deadline also ends a byte wait in progress. Zero or less: no bound.
  std::chrono::milliseconds connectTimeout{30000};
  // A byte on the serial port is tried about once a millisecond until this long has passed
  // since its first try; then it counts as lost, so a silent handheld fails a byte after this
  // long. Zero or less: one try. Tests set it short.
  std::chrono::milliseconds byteTimeout{5000};
  // On the USB port, Ferry waits this long for each answer, sending the frame again up to two
  // times before the transfer fails. Zero or less: Ferry's own 2 s.
  std::chrono::milliseconds ferryReplyTimeout{2000};
  // When set and true, the session gives up at its next byte (the window is closing, Ctrl-C).
  // EndSession still offers each of its bytes once, so that a cancelled job can say goodbye.
  const std::atomic<bool>* cancel = nullptr;
  // When set and true, opening and synchronising give up at once (a stop button); the session
  // does not look at it once it is open.
  const std::atomic<bool>* cancelConnect = nullptr;
  // When set, called on the connecting thread after each failed attempt to open the port and
  // about once a second while the open port waits for the handheld.
  std::function<void(const ConnectWait&)> connectWait;
  // When set, receives one line per frame sent or received: a hex dump with its meaning.
  std::function<void(const std::string&)> trace;
  LinkClock clock;
};

class CLinkSession {
 public:
  // Opens Wirelink on the port and synchronises; ask IsOpen afterwards.
  CLinkSession(const std::string& portName, ProgressReporter& reporter,
               LinkSessionOptions options = {});
  virtual ~CLinkSession();  // SerialClose, whether or not the opening succeeded
  CLinkSession(const CLinkSession&) = delete;
  CLinkSession& operator=(const CLinkSession&) = delete;

  bool IsOpen() const { return isOpen_; }
  // Whether the opening failed because the line gives back every byte sent to it (a loopback
  // or an echo), which no handheld does.
  bool LineEchoes() const { return lineEchoes_; }
  bool QueryFile(const std::string& path);
  TransferResult SendFile(const std::string& remotePath, const std::string& localPath);
  // `shownName` is the name in UTF-8 for the status text; empty: `name` read in the
  // environment's name charset.
  TransferResult SendFileToDir(const std::string& directory, const std::string& name,
                               const std::string& localPath, const std::string& shownName = {});
  // Whether the last transfer failed without any answer of its protocol after the command: no
  // echo on a serial port, no answer to Ferry's offer on USB. Queries and the opening speak
  // the same on both, so a handheld on a port of the other kind gets this far.
  bool TransferUnanswered() const;
  bool EndSession();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool isUsb_ = false;
  bool isOpen_ = false;
  bool lineEchoes_ = false;
};

}  // namespace tavolin
