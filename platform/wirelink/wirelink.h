// The serial link component: C-style entry names over a POSIX tty.
#pragma once

#include <cstdint>

extern "C" {

// The buffer designation of the send and receive calls: a pointer to the variable that holds
// the buffer's address, and a byte offset into that buffer.
struct MemOffset {
  uint8_t** address;
  uint32_t offset;
};

typedef void (*SerialByteCallBack)(uint8_t byte);

void SetSerialPort(const char* portName);
bool SerialOpen(SerialByteCallBack callback);
// Non-zero when the bytes were taken; zero means try again.
uint32_t SerialSendBlock(MemOffset block, uint32_t count);
// Non-zero when bytes were stored; zero means none yet (answers at once or after at most 1 ms).
uint32_t SerialReceiveBlock(MemOffset block, uint32_t count);
void SerialClose();

}

namespace tavolin::wirelink {

// The descriptor of the open port, or -1; Ferry carries file contents over it on "USB".
int Descriptor();
// Why the last SerialOpen failed, for messages ("port busy", "no such device", ...).
const char* LastOpenError();
// The device path a port name maps to: TAVOLIN_<NAME> when set, COMn = /dev/ttyS<n-1>,
// USB = /dev/ttyACM0; a name starting with "/" is a path as it stands.
const char* DevicePathFor(const char* portName, char* buffer, uint32_t size);

}  // namespace tavolin::wirelink
