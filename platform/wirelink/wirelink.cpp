// The entry names and the routing to the installed backend; the port-name mapping.
#include "platform/wirelink/wirelink.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wirelink/tty_backend.h"

namespace tavolin::wirelink {
namespace {

// Null stands for the tty backend, so nothing has to be installed at start-up. Only the pointer is
// kept: an installed table must stay alive while calls can still reach it.
std::atomic<const WirelinkBackend*> g_backend{nullptr};

// Every entry name goes through here: the installed backend, else the tty backend.
const WirelinkBackend& Current() {
  // Pairs with the release store in SetWirelinkBackend: a thread that sees the new pointer also
  // sees the table contents written before it.
  const WirelinkBackend* backend = g_backend.load(std::memory_order_acquire);
  return backend ? *backend : *TtyBackend();
}

// COMn with n = 1..99 written without a leading zero; 0 when the name is not of that form.
int ComNumber(const std::string& name) {
  // The length test guarantees that name[3] exists; "COM100" has six characters and gives 0.
  if (name.size() < 4 || name.size() > 5 || name.compare(0, 3, "COM") != 0) return 0;
  if (name[3] == '0') return 0;
  int number = 0;
  const char* begin = name.data() + 3;
  const char* end = name.data() + name.size();
  auto [last, error] = std::from_chars(begin, end, number);
  // Parsing stops at the first non-digit, so "COM1x" leaves `last` short of `end` and is refused.
  if (error != std::errc() || last != end) return 0;
  return number;
}

}  // namespace

int Descriptor() {
  // One lookup serves both the null test and the call, so both use the same table.
  const WirelinkBackend& backend = Current();
  return backend.descriptor ? backend.descriptor() : -1;
}

OpenResult LastOpenResult() {
  const WirelinkBackend& backend = Current();
  return backend.lastOpenResult ? backend.lastOpenResult() : OpenResult{};
}

const char* OpenFailureText(OpenStatus status) {
  switch (status) {
    case OpenStatus::kOk:
      return "";
    case OpenStatus::kUnknownPort:
      return "unknown port name";
    case OpenStatus::kBusy:
      return "port busy";
    case OpenStatus::kNoDevice:
      return "no such device";
    case OpenStatus::kNoPermission:
      return "permission denied";
    case OpenStatus::kNotATerminal:
      return "not a terminal";
    case OpenStatus::kNotADevice:
      return "not a device";
    case OpenStatus::kBadBaudRate:
      return "unsupported baud rate";
    case OpenStatus::kSetupFailed:
      return "cannot set up the port";
    case OpenStatus::kOpenFailed:
      break;
  }
  return "cannot open the port";
}

bool LineGone() {
  const WirelinkBackend& backend = Current();
  return backend.lineGone ? backend.lineGone() : false;
}

const char* DevicePathFor(const char* portName, char* buffer, uint32_t size) {
  if (!portName || !*portName || !buffer || size == 0) return nullptr;
  std::string name = portName;
  std::string path;
  if (name.find('/') != std::string::npos) {
    path = name;
  } else if (const char* set = std::getenv(("TAVOLIN_" + name).c_str()); set && *set) {
    path = set;
  } else if (name == "USB") {
    path = "/dev/ttyACM0";
  } else if (int number = ComNumber(name)) {
    path = "/dev/ttyS" + std::to_string(number - 1);
  } else {
    return nullptr;
  }
  if (path.size() >= size) return nullptr;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return buffer;
}

void SetWirelinkBackend(const WirelinkBackend* backend) {
  g_backend.store(backend, std::memory_order_release);
}

}  // namespace tavolin::wirelink

extern "C" {

void SetSerialPort(const char* portName) {
  // Unlike the three optional questions, the five entry functions are called without a null test,
  // so a backend must supply them all.
  tavolin::wirelink::Current().setSerialPort(portName);
}

bool SerialOpen(SerialByteCallBack callback) {
  return tavolin::wirelink::Current().serialOpen(callback);
}

uint32_t SerialSendBlock(MemOffset block, uint32_t count) {
  // The backend is looked up anew on each call, so a switch during a session would send the next
  // bytes to another backend.
  return tavolin::wirelink::Current().serialSendBlock(block, count);
}

uint32_t SerialReceiveBlock(MemOffset block, uint32_t count) {
  return tavolin::wirelink::Current().serialReceiveBlock(block, count);
}

void SerialClose() {
  tavolin::wirelink::Current().serialClose();
}
}
