// The receiving side of the USB-port file transfer (the handheld's side; handheld-sim uses it).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/ferry/ferry_frame.h"

namespace tavolin::ferry {

// Where the received file goes, and the points at which a caller may step in (handheld-sim's
// faults). Returning false from a hook ends the transfer at once: what arrived is discarded and
// nothing more is sent.
//
// Threads: every call comes from the thread that runs ReceiveFile, one at a time.
// Blocking: a call holds up the transfer while it runs, and the sender gives up after its own
// waits (3 of 2 s by default), so a call returns well within that; file writes are the most it
// should do. The four hooks at the end do nothing unless overridden.
class ReceiveHandler {
 public:
  virtual ~ReceiveHandler() = default;
  // The offer arrived; false refuses it (the sender hears "refused").
  virtual bool Begin(uint32_t size) = 0;
  // The next chunk's data, in order; false fails the transfer (reported to the sender).
  virtual bool Write(const uint8_t* data, size_t size) = 0;
  // Every chunk arrived and the file CRC matches: make the file final.
  virtual bool Commit() = 0;
  // The transfer did not complete: drop what Write was given.
  virtual void Discard() = 0;

  virtual bool OnOffer(uint32_t /*size*/) { return true; }
  // A data frame's header was read; its payload has not been read yet.
  virtual bool OnChunkHeader(uint32_t /*index*/, size_t /*length*/) { return true; }
  // True to answer an intact chunk with a repeat request all the same.
  virtual bool ForceNak(uint32_t /*index*/) { return false; }
  // Everything arrived and was checked; the final status is about to go out.
  virtual bool BeforeStatus() { return true; }
};

enum class ReceiveResult {
  Stored,    // committed and reported
  Refused,   // Begin refused the offer
  Failed,    // check or write failure, reported to the sender
  Aborted,   // the sender gave up
  TimedOut,  // the sender fell silent
  Closed,    // the line hung up
  Stopped,   // a hook ended the transfer
};
const char* ReceiveResultName(ReceiveResult result);

struct ReceiverOptions {
  // The sender answers within its own retry budget; past this, it is gone.
  std::chrono::milliseconds idleTimeout{10000};
  std::function<void(bool sent, const Frame&)> trace;
};

// Receives one file. Reads nothing past the sender's last frame.
ReceiveResult ReceiveFile(Channel& channel, ReceiveHandler& handler,
                          const ReceiverOptions& options = {});

}  // namespace tavolin::ferry
