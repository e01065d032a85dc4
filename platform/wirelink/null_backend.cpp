#include "platform/wirelink/null_backend.h"

#include <cerrno>

namespace tavolin::wirelink {
namespace {

void NullSetSerialPort(const char*) {}

bool NullSerialOpen(SerialByteCallBack) {
  return false;
}

uint32_t NullSerialSendBlock(MemOffset, uint32_t) {
  return 0;
}

uint32_t NullSerialReceiveBlock(MemOffset, uint32_t) {
  return 0;
}

void NullSerialClose() {}

int NullDescriptor() {
  return -1;
}

OpenResult NullLastOpenResult() {
  return OpenResult{OpenStatus::kNoDevice, ENODEV};
}

bool NullLineGone() {
  return false;
}

const WirelinkBackend kNullBackend = {
    .setSerialPort = NullSetSerialPort,
    .serialOpen = NullSerialOpen,
    .serialSendBlock = NullSerialSendBlock,
    .serialReceiveBlock = NullSerialReceiveBlock,
    .serialClose = NullSerialClose,
    .descriptor = NullDescriptor,
    .lastOpenResult = NullLastOpenResult,
    .lineGone = NullLineGone,
};

}  // namespace

const WirelinkBackend* NullBackend() {
  return &kNullBackend;
}

}  // namespace tavolin::wirelink
