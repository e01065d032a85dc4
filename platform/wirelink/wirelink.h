// The serial link component: C-style entry names over a POSIX tty.
//
// The link session uses only the five entry names. Behind them sits a backend, a small function
// table: the tty backend by default, or a scripted fake that a test installs in its place.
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

// Selects the port that the next SerialOpen opens.
void SetSerialPort(const char* portName);
// True when the port is open. The callback is accepted and never called: received bytes are
// fetched with SerialReceiveBlock.
bool SerialOpen(SerialByteCallBack callback);
// Non-zero when the bytes were taken; zero means try again. Taken bytes may be held back briefly
// and go out at the latest when the caller next receives or closes.
uint32_t SerialSendBlock(MemOffset block, uint32_t count);
// Non-zero when bytes were stored; zero means none yet (answers at once or after at most 1 ms).
// A line that has hung up gives zero at once, on every call.
uint32_t SerialReceiveBlock(MemOffset block, uint32_t count);
void SerialClose();
}

namespace tavolin::wirelink {

// The descriptor of the open port, or -1; Ferry carries file contents over it on "USB".
// Bytes that SerialSendBlock still holds are written out first (waiting up to 1 s), so that
// what the caller writes to the descriptor follows them on the wire.
int Descriptor();
// Why the last SerialOpen failed, for messages ("port busy", "no such device", ...); "" when it
// succeeded or none was made.
const char* LastOpenError();
// True while the open tty port has hung up (the other end closed, the device went away): from
// then on every send and receive gives zero at once until the port is closed, so a caller that
// retries a byte can stop at once instead of trying it out. False for any other backend.
bool LineGone();
// The device path a port name maps to: TAVOLIN_<NAME> when set, COMn = /dev/ttyS<n-1>
// (n = 1..99), USB = /dev/ttyACM0; a name starting with "/" is a path as it stands. Names are
// matched as given (the window and tvl send pass "COM1" ... "COM10", "USB"). Writes the path to
// `buffer` and returns it, or returns nullptr when the name maps to nothing or the path does not
// fit in `size` bytes.
const char* DevicePathFor(const char* portName, char* buffer, uint32_t size);

// The function table behind the entry names. `descriptor` and `lastOpenError` may be null
// (giving -1 and "").
struct WirelinkBackend {
  void (*setSerialPort)(const char* portName);
  bool (*serialOpen)(SerialByteCallBack callback);
  uint32_t (*serialSendBlock)(MemOffset block, uint32_t count);
  uint32_t (*serialReceiveBlock)(MemOffset block, uint32_t count);
  void (*serialClose)();
  int (*descriptor)();
  const char* (*lastOpenError)();
};

// The backend that drives a real tty.
const WirelinkBackend* TtyBackend();
// Routes the entry names to `backend` from now on; nullptr restores the tty backend. For tests:
// switch only while no session is open.
void SetWirelinkBackend(const WirelinkBackend* backend);

}  // namespace tavolin::wirelink
