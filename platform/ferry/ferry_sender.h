// The sending side of the USB-port file transfer: offer, chunks with acknowledgements, end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ferry/ferry.h"
#include "platform/ferry/ferry_frame.h"

namespace tavolin::ferry {

// What FerryStartTransmitSession returns; the link session only tells zero from non-zero.
enum FerryResult : int32_t {
  FerryOk = 0,
  FerryNoLine = 1,          // no port is open
  FerryNoLocalFile = 2,     // the file cannot be read, or is larger than 4 GiB - 1
  FerryLinkFailed = 3,      // hang-up, write failure, or no answer after every retry
  FerryRefused = 4,         // the receiver refused the offer
  FerryReceiverFailed = 5,  // the receiver reported a failure after the offer
  FerryTooManyResends = 6,  // one chunk was asked for again more than maxResends times
  FerryCancelled = 7,       // the cancel flag was set; the receiver was told to drop the file
  // The offer got no answer of this protocol after every retry: whatever is on the line (a
  // handheld on its serial port, say) does not speak it.
  FerryNoAnswer = 8,
};
const char* FerryResultName(int32_t result);

struct SenderOptions {
  // How long to wait for the answer to a frame before sending it again.
  std::chrono::milliseconds replyTimeout{kDefaultReplyTimeout};
  // Time one byte spends on the line (0 when unknown): each wait grows by twice the frame's
  // transmission time, so a slow line is not mistaken for a silent peer.
  std::chrono::microseconds byteTime{0};
  int maxTimeouts = 3;  // waits for one frame's answer that may expire before giving up
  int maxResends = 8;   // repeat requests (NAK) for one chunk that are honoured
  uint16_t chunkSize = kChunkSize;
  std::function<void(bool sent, const Frame&)> trace;
  // When set and true, the transfer stops before its next frame (the channel's waits see it
  // too, when the channel was given the flag), sends an abort and ends with FerryCancelled.
  const std::atomic<bool>* cancel = nullptr;
};

using ProgressFn = std::function<void(uint32_t total, uint32_t done)>;

// Sends the file at `localPath` over `channel`; `progress` gets (size, bytes acknowledged) once
// the offer is accepted and after every acknowledged chunk.
int32_t SendFile(Channel& channel, const std::string& localPath, const SenderOptions& options,
                 const ProgressFn& progress);

}  // namespace tavolin::ferry
