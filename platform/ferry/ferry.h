// File transfer on the USB port: carries a file's contents over the descriptor that Wirelink
// holds open for the "USB" port (the protocol is described in docs/ferry-protocol.md).
#pragma once

#include <cstdint>

extern "C" {

typedef void (*FerryProgressCallBack)(uint32_t total, uint32_t done);
// 0 success, anything else failure.
typedef int32_t FerrySessionResult;

void FerrySetProgressCallBack(FerryProgressCallBack callback);
// Sends the file's contents to the handheld; returns when the transfer has ended.
FerrySessionResult FerryStartTransmitSession(const char* localPath);
}
