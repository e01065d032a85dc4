// The serial link component: C-style entry names over a backend table (a POSIX tty by default).
//
// The link session uses only the five entry names and the three questions below them. Behind
// them sits a backend, a small function table: the tty backend (tty_backend.h) by default, or a
// scripted fake that a test installs in its place.
#pragma once

#include <cstdint>
#include <string>

#include "platform/failure.h"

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
// Why a SerialOpen failed: what went wrong, with the errno where one applies.
enum class OpenStatus {
  kOk,
  kUnknownPort,   // the name maps to no device path
  kBusy,          // another program holds the port (EWOULDBLOCK from the lock, EBUSY)
  kNoDevice,      // ENOENT, ENODEV, ENXIO
  kNoPermission,  // EACCES, EPERM
  kNotATerminal,  // the path is no tty
  kNotADevice,    // the path names a plain file, a folder or a fifo: never a port, not retried
  kBadBaudRate,   // TAVOLIN_BAUD names no rate the tty knows
  kSetupFailed,   // the line settings could not be made
  kOpenFailed,    // any other errno of open or the lock
};
using OpenResult = StatusResult<OpenStatus>;

// Why the last SerialOpen failed; kOk when it succeeded or none was made.
OpenResult LastOpenResult();
// The words for a failed opening, for the user: "port busy", "no such device", "permission
// denied", "not a terminal", "not a device", "unknown port name", "unsupported baud rate",
// "cannot set up the port", "cannot open the port"; "" for kOk.
const char* OpenFailureText(OpenStatus status);
// True while the open port has hung up (the other end closed, the device went away): from then
// on every send and receive gives zero at once until the port is closed, so a caller that
// retries a byte can stop at once instead of trying it out.
bool LineGone();
// The device path a port name maps to: TAVOLIN_<NAME> when set, COMn = /dev/ttyS<n-1>
// (n = 1..99), USB = /dev/ttyACM0; a name holding "/" is a path as it stands. Names are
// matched as given (the window and tvl send pass "COM1" ... "COM10", "USB"). Writes the path to
// `buffer` and returns it, or returns nullptr when the name maps to nothing or the path does not
// fit in `size` bytes.
const char* DevicePathFor(const char* portName, char* buffer, uint32_t size);
// Why TAVOLIN_BAUD cannot set the line's rate, for the user: the variable, its value and the
// rates the tty takes ("TAVOLIN_BAUD=abc is no baud rate: use one of 1200, 2400, ..."); empty
// when it is unset, empty or names one of them. The tty backend fails every opening with
// kBadBaudRate meanwhile, so a program may say this before it tries.
std::string BaudRateRefusal();

// The function table behind the entry names and Descriptor, LastOpenResult and LineGone: every
// call goes through it, so that a backend a test installs can play every case the session
// meets, a hang-up included. There is one port per process. NullBackend (null_backend.h) fills
// every field with the least it may do: start a new backend from it.
//
// Threads: the link session makes its calls from one thread at a time (the download worker, or
// tvl send's), and Ferry's Descriptor call comes from that thread too; a backend whose state a
// test also touches from its own thread guards it with a lock, as the tty and scripted backends
// do. No field calls back into the entry names.
struct WirelinkBackend {
  // Remembers `portName` (may be null: no port) for the next serialOpen. Opens nothing and
  // cannot fail.
  // Blocks: never.
  void (*setSerialPort)(const char* portName);
  // Opens the port last named, replacing a link that is still open. Returns true when the link
  // is open; false otherwise, leaving the reason for lastOpenResult. Never calls `callback`.
  // Blocks: no longer than the device takes to answer a non-blocking open and a non-blocking
  // lock; the session's retries and pauses make up its waits.
  bool (*serialOpen)(SerialByteCallBack callback);
  // Takes `count` bytes from `*block.address + block.offset`. Returns `count` when it took them
  // all, 0 when it took none (the line is busy, not open or gone); never a part. It may hold
  // taken bytes back, but must have them on their way by the next serialReceiveBlock,
  // descriptor or serialClose, so that the order on the wire stays the order of the calls.
  // Blocks: never; a line that takes nothing gives 0 and the caller tries again.
  uint32_t (*serialSendBlock)(MemOffset block, uint32_t count);
  // Stores up to `count` received bytes at `*block.address + block.offset` and returns how many,
  // 0 when none has arrived, the link is not open or the line is gone.
  // Blocks: at most 1 ms; the caller's own retries make up its waits.
  uint32_t (*serialReceiveBlock)(MemOffset block, uint32_t count);
  // Ends the link after sending what is held and forgets a hang-up; does nothing when no link
  // is open.
  // Blocks: up to about 1 s, while held bytes drain.
  void (*serialClose)();
  // The descriptor of the open link, or -1 (none, or the backend has no descriptor). Held bytes
  // go out first, as for a receive. May be null: -1.
  // Blocks: up to about 1 s, while held bytes drain.
  int (*descriptor)();
  // Why the last serialOpen failed, with the errno where one applies; kOk after one that
  // succeeded or before any. May be null: kOk.
  // Blocks: never.
  OpenResult (*lastOpenResult)();
  // True from the moment the open link has hung up until serialClose (or the next serialOpen);
  // meanwhile serialSendBlock and serialReceiveBlock must give 0 at once. False while no link
  // is open. May be null: a backend whose line never hangs up.
  // Blocks: never.
  bool (*lineGone)();
};

// Routes the entry names to `backend` from now on; nullptr restores the tty backend. For tests:
// switch only while no session is open.
void SetWirelinkBackend(const WirelinkBackend* backend);

}  // namespace tavolin::wirelink
