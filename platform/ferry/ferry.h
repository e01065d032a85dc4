// File transfer on the USB port: carries a file's contents over the descriptor that Wirelink
// holds open for the "USB" port (the protocol is described in docs/ferry-protocol.md).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

extern "C" {

typedef void (*FerryProgressCallBack)(uint32_t total, uint32_t done);
// 0 success, anything else failure.
typedef int32_t FerrySessionResult;

void FerrySetProgressCallBack(FerryProgressCallBack callback);
// Sends the file's contents to the handheld; returns when the transfer has ended.
FerrySessionResult FerryStartTransmitSession(const char* localPath);
}

namespace tavolin::ferry {

// Our addition to the component's two entries: while `cancel` is set, a transfer in progress
// watches it between chunks and during every wait (in slices of kCancelSlice), and once it is
// true sends an abort, so that the receiver drops what it has, and ends with FerryCancelled.
// nullptr: no cancel. The flag must outlive the transfers that see it.
void SetCancelFlag(const std::atomic<bool>* cancel);

// How long a transfer started after this call waits for each answer before it sends the frame
// again (the component's own value unless set; zero or less restores it). Tests set it short.
inline constexpr std::chrono::milliseconds kDefaultReplyTimeout{2000};
void SetReplyTimeout(std::chrono::milliseconds timeout);

}  // namespace tavolin::ferry
