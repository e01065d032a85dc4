#include "platform/wirelink/tty_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/binary_file.h"

namespace tavolin::wirelink {
namespace {

// The session hands over one byte per call; writing each with its own system call caps a pty
// near 0.25 MB/s. Taken bytes are therefore held and written together once this many have
// gathered, or as soon as the caller turns to receiving (it always waits for an answer after
// sending a unit), or at close.
constexpr size_t kHoldLimit = 4096;
// How long SerialClose and Descriptor wait for held bytes to be written.
constexpr std::chrono::milliseconds kFlushBound{1000};
constexpr speed_t kDefaultSpeed = B115200;

// The one port of the process and what belongs to it.
struct TtyPort {
  std::mutex mutex;
  std::string portName;
  int fd = -1;
  bool hungUp = false;  // the line is gone: every call fails at once until it is closed
  std::vector<uint8_t> held;
};

TtyPort& Port() {
  static TtyPort port;
  return port;
}

// Why the last opening failed; read from other threads too (the download report).
struct LastOpen {
  std::mutex mutex;
  OpenResult result;

  void Store(OpenResult value) {
    std::lock_guard lock(mutex);
    result = value;
  }
  OpenResult Load() {
    std::lock_guard lock(mutex);
    return result;
  }
};

LastOpen& LastOpenRecord() {
  static LastOpen record;
  return record;
}

OpenResult Failed(OpenStatus status, int error = 0) {
  OpenResult result;
  result.status = status;
  result.error = error;
  return result;
}

// What an errno of open or flock means for the user.
OpenResult FailedWith(int error) {
  switch (error) {
    case EWOULDBLOCK:
    case EBUSY:
      return Failed(OpenStatus::kBusy, error);
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return Failed(OpenStatus::kNoDevice, error);
    case EACCES:
    case EPERM:
      return Failed(OpenStatus::kNoPermission, error);
    case ENOTTY:
      return Failed(OpenStatus::kNotATerminal, error);
    default:
      return Failed(OpenStatus::kOpenFailed, error);
  }
}

struct LineRate {
  unsigned long rate;
  speed_t speed;
};
constexpr LineRate kRates[] = {
    {1200, B1200},       {2400, B2400},       {4800, B4800},       {9600, B9600},
    {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
    {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},
    {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000},
    {4000000, B4000000},
};

// The line rate: 115200 unless TAVOLIN_BAUD names another rate that termios knows.
bool SpeedFromEnvironment(speed_t* speed) {
  const char* text = std::getenv("TAVOLIN_BAUD");
  if (!text || !*text) {
    *speed = kDefaultSpeed;
    return true;
  }
  unsigned long rate = 0;
  const char* end = text + std::strlen(text);
  auto [last, error] = std::from_chars(text, end, rate);
  if (error != std::errc() || last != end) return false;
  for (const auto& entry : kRates) {
    if (entry.rate == rate) {
      *speed = entry.speed;
      return true;
    }
  }
  return false;
}

// Writes as much of the held bytes as the tty takes now, without waiting.
void FlushHeldLocked(TtyPort& port) {
  size_t written = 0;
  while (written < port.held.size()) {
    const ssize_t n = WriteSome(port.fd, port.held.data() + written, port.held.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      // EIO and the like: the other end has gone; what is held can never arrive.
      port.hungUp = true;
      port.held.clear();
      return;
    }
  }
  port.held.erase(port.held.begin(), port.held.begin() + static_cast<std::ptrdiff_t>(written));
}

// Reads what is there now: the byte count, or 0 when nothing has arrived or the line is gone.
uint32_t ReadLocked(TtyPort& port, uint8_t* destination, uint32_t count) {
  const ssize_t n = ReadSome(port.fd, destination, count);
  if (n > 0) return static_cast<uint32_t>(n);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  // With VMIN 1 a read of 0 is end of file, i.e. a hang-up; other errors mean the same here.
  port.hungUp = true;
  port.held.clear();
  return 0;
}

// Writes out every held byte, waiting for the tty to take them up to kFlushBound.
void DrainHeldLocked(TtyPort& port) {
  auto deadline = std::chrono::steady_clock::now() + kFlushBound;
  for (;;) {
    if (port.hungUp) break;
    FlushHeldLocked(port);
    if (port.held.empty() || port.hungUp) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{port.fd, POLLOUT, 0};
    ::poll(&pfd, 1, static_cast<int>(left.count()));
  }
}

void CloseLocked(TtyPort& port) {
  if (port.fd < 0) return;
  DrainHeldLocked(port);
  ::close(port.fd);  // also releases the flock
  port.fd = -1;
  port.hungUp = false;
  port.held.clear();
}

void TtySetSerialPort(const char* portName) {
  TtyPort& port = Port();
  std::lock_guard lock(port.mutex);
  port.portName = portName ? portName : "";
}

bool TtySerialOpen(SerialByteCallBack) {
  TtyPort& port = Port();
  std::lock_guard lock(port.mutex);
  CloseLocked(port);  // one port per process: a new opening replaces the old one

  char path[4096];
  if (!DevicePathFor(port.portName.c_str(), path, sizeof path)) {
    LastOpenRecord().Store(Failed(OpenStatus::kUnknownPort));
    return false;
  }
  // A plain file, a folder or a fifo never becomes a serial port; opening a fifo could also
  // wait for a writer. What is not there yet may still come (a cable plugged in).
  if (struct stat st; ::stat(path, &st) == 0 && !S_ISCHR(st.st_mode)) {
    LastOpenRecord().Store(Failed(OpenStatus::kNotADevice));
    return false;
  }
  // O_NOCTTY: the port never becomes our controlling terminal, so a hang-up arrives as an error
  // result and not as SIGHUP. O_NONBLOCK: every call answers at once; waits are our own.
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    LastOpenRecord().Store(FailedWith(errno));
    return false;
  }
  auto fail = [&](OpenResult why) {
    ::close(fd);
    LastOpenRecord().Store(why);
    return false;
  };
  if (!::isatty(fd)) return fail(Failed(OpenStatus::kNotATerminal, ENOTTY));
  // Taken before the settings are touched, so that a port another program holds is left alone.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(FailedWith(errno));
  speed_t speed;
  if (!SpeedFromEnvironment(&speed)) return fail(Failed(OpenStatus::kBadBaudRate));
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return fail(Failed(OpenStatus::kSetupFailed, errno));
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_iflag &= ~(IXON | IXOFF | IXANY);
  // VMIN 1: a read with nothing there fails with EAGAIN, and a read of 0 can only be a hang-up.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0 ||
      ::tcsetattr(fd, TCSANOW, &settings) != 0) {
    return fail(Failed(OpenStatus::kSetupFailed, errno));
  }
  port.fd = fd;
  port.hungUp = false;
  port.held.clear();
  LastOpenRecord().Store(OpenResult{});
  return true;
}

uint8_t* Place(MemOffset block) {
  if (!block.address || !*block.address) return nullptr;
  return *block.address + block.offset;
}

uint32_t TtySerialSendBlock(MemOffset block, uint32_t count) {
  const uint8_t* source = Place(block);
  if (!source || count == 0) return 0;
  TtyPort& port = Port();
  std::lock_guard lock(port.mutex);
  if (port.fd < 0 || port.hungUp) return 0;
  if (port.held.size() >= kHoldLimit) {
    FlushHeldLocked(port);
    if (port.hungUp || port.held.size() >= kHoldLimit) return 0;  // the line is not taking bytes
  }
  port.held.insert(port.held.end(), source, source + count);
  if (port.held.size() >= kHoldLimit) FlushHeldLocked(port);
  return count;
}

uint32_t TtySerialReceiveBlock(MemOffset block, uint32_t count) {
  uint8_t* destination = Place(block);
  if (!destination || count == 0) return 0;
  TtyPort& port = Port();
  std::lock_guard lock(port.mutex);
  if (port.fd < 0 || port.hungUp) return 0;
  // The caller is about to wait for an answer: what it has sent must be on its way first.
  FlushHeldLocked(port);
  if (port.hungUp) return 0;
  if (uint32_t n = ReadLocked(port, destination, count)) return n;
  if (port.hungUp) return 0;

  pollfd pfd{port.fd, static_cast<short>(POLLIN | (port.held.empty() ? 0 : POLLOUT)), 0};
  int ready = ::poll(&pfd, 1, 1);
  if (ready <= 0) return 0;
  if (pfd.revents & POLLOUT) FlushHeldLocked(port);
  if (pfd.revents & POLLIN) return ReadLocked(port, destination, count);
  if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    port.hungUp = true;
    port.held.clear();
  }
  return 0;
}

void TtySerialClose() {
  TtyPort& port = Port();
  std::lock_guard lock(port.mutex);
  CloseLocked(port);
}

// Whoever takes the descriptor writes to it directly, so the held bytes (the command frame that
// announces a Ferry transfer) must be out first to keep the wire order.
int TtyDescriptor() {
  TtyPort& port = Port();
  std::lock_guard lock(port.mutex);
  if (port.fd >= 0) DrainHeldLocked(port);
  return port.fd;
}
OpenResult TtyLastOpenResult() {
  return LastOpenRecord().Load();
}

bool TtyLineGone() {
  TtyPort& port = Port();
  std::lock_guard lock(port.mutex);
  return port.fd >= 0 && port.hungUp;
}

const WirelinkBackend kTtyBackend = {
    .setSerialPort = TtySetSerialPort,
    .serialOpen = TtySerialOpen,
    .serialSendBlock = TtySerialSendBlock,
    .serialReceiveBlock = TtySerialReceiveBlock,
    .serialClose = TtySerialClose,
    .descriptor = TtyDescriptor,
    .lastOpenResult = TtyLastOpenResult,
    .lineGone = TtyLineGone,
};

}  // namespace

std::string BaudRateRefusal() {
  speed_t speed;
  if (SpeedFromEnvironment(&speed)) return std::string();
  // The value as it was set, with bytes a terminal would act on shown as \xNN.
  std::string value;
  for (const char* p = std::getenv("TAVOLIN_BAUD"); *p; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      value += escaped;
    } else {
      value += *p;
    }
  }
  std::string rates;
  for (const auto& entry : kRates)
    rates += (rates.empty() ? "" : ", ") + std::to_string(entry.rate);
  return "TAVOLIN_BAUD=" + value + " is no baud rate: use one of " + rates +
         ", or unset it for 115200";
}

const WirelinkBackend* TtyBackend() {
  return &kTtyBackend;
}

}  // namespace tavolin::wirelink
