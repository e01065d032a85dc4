#include "platform/ferry/ferry.h"

#include <termios.h>

#include <atomic>

#include "platform/ferry/ferry_sender.h"
#include "platform/wirelink/wirelink.h"

namespace {

std::atomic<FerryProgressCallBack> progressCallBack{nullptr};
std::atomic<const std::atomic<bool>*> cancelFlag{nullptr};
std::atomic<int64_t> replyTimeoutMs{tavolin::ferry::kDefaultReplyTimeout.count()};

// The time one byte takes at the line's output speed (10 bits: start, 8 data, stop), so that
// waits for an answer stretch with a slow line. Zero when the descriptor is no tty.
std::chrono::microseconds ByteTime(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return std::chrono::microseconds(0);
  static const struct {
    speed_t code;
    long baud;
  } speeds[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},    {B9600, 9600},
                {B19200, 19200},   {B38400, 38400},   {B57600, 57600},  {B115200, 115200},
                {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
  speed_t code = cfgetospeed(&t);
  for (const auto& s : speeds)
    if (s.code == code) return std::chrono::microseconds(10'000'000 / s.baud);
  return std::chrono::microseconds(0);
}

}  // namespace

extern "C" {

void FerrySetProgressCallBack(FerryProgressCallBack callback) {
  progressCallBack = callback;
}

FerrySessionResult FerryStartTransmitSession(const char* localPath) {
  using namespace tavolin::ferry;
  int fd = tavolin::wirelink::Descriptor();
  if (fd < 0) return FerryNoLine;
  if (localPath == nullptr) return FerryNoLocalFile;
  const std::atomic<bool>* cancel = cancelFlag.load();
  DescriptorChannel channel(fd, cancel);
  SenderOptions options;
  options.byteTime = ByteTime(fd);
  options.cancel = cancel;
  options.replyTimeout = std::chrono::milliseconds(replyTimeoutMs.load());
  return SendFile(channel, localPath, options, [](uint32_t total, uint32_t done) {
    if (FerryProgressCallBack cb = progressCallBack.load()) cb(total, done);
  });
}

}  // extern "C"

namespace tavolin::ferry {

void SetCancelFlag(const std::atomic<bool>* cancel) {
  cancelFlag = cancel;
}

void SetReplyTimeout(std::chrono::milliseconds timeout) {
  replyTimeoutMs = timeout.count() > 0 ? timeout.count() : kDefaultReplyTimeout.count();
}

}  // namespace tavolin::ferry
