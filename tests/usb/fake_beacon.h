// A scripted stand-in for Beacon and for the device's driver, for Halyard's tests. It is a shared
// library that exports Beacon's three entry names, so a Halyard built against it reads and writes
// through the script; the test build's DeviceControl reports each driver request here as well.
// Every transfer is recorded. A step can block inside Beacon until the test releases it, which
// keeps a transfer "in progress" for as long as a test needs. Safe to drive from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavolin::test::fake_usb {

struct ReadStep {
  std::string bytes = {};  // delivered, cut to the length asked
  int error = 0;           // non-zero: the read fails with this errno
  int result = 1;          // Beacon's result on success
  bool blocks = false;     // waits inside the read until ReleaseBlocked()
};

struct WriteStep {
  int error = 0;  // non-zero: the write fails with this errno
  int result = 1;
  bool blocks = false;
};

struct ReadCall {
  uint32_t length;
  const void* destination;
};

struct EnumCall {
  int index;
  int size;
};

struct DriverRequest {
  unsigned long code;
  unsigned char direction;
  bool operator==(const DriverRequest&) const = default;
};

// Forgets scripts, records and failures; the enumeration finds no device until told otherwise.
void Reset();
// The path QZEnumUsbA reports; empty: no device (a negative result with ENODEV).
void SetDevicePath(const std::string& path);
// Steps are used in order; a read without a step fails with EIO, a write without one succeeds.
void ScriptRead(const ReadStep& step);
void ScriptWrite(const WriteStep& step);
// Every request with this code and direction fails with `error` from now on.
void FailDriverRequest(unsigned long code, unsigned char direction, int error);

std::vector<EnumCall> EnumCalls();
std::vector<ReadCall> Reads();
std::vector<std::string> Writes();
std::vector<DriverRequest> DriverRequests();

// Waits (at most a few seconds) until `count` blocking steps are waiting; false on timeout.
bool WaitUntilBlocked(int count = 1);
// Lets every waiting step, and any that starts later before Reset, go on.
void ReleaseBlocked();

// The scripted driver, called by the test build's DeviceControl.
int IssueDriverRequest(int handle, unsigned long code, unsigned char direction);

}  // namespace tavolin::test::fake_usb
