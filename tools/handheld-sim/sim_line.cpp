#include "tools/handheld-sim/sim_line.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/binary_file.h"

namespace tavolin::sim {
namespace {

// Waits are cut into slices so that a stop request is seen promptly.
constexpr auto kSlice = std::chrono::milliseconds(100);
// A piece of paced traffic; small enough to keep the pace smooth, large enough to keep the
// number of sleeps down.
constexpr size_t kPacedPiece = 64;
// How long a write may stall on a peer that does not read before the line counts as gone.
constexpr auto kWriteStall = std::chrono::seconds(10);

}  // namespace

FdLine::FdLine(int fd, uint32_t baud, const std::atomic<bool>& stop)
    : fd_(fd), baud_(baud), stop_(stop) {}

FdLine::~FdLine() {
  if (fd_ >= 0) close(fd_);
}

void FdLine::Reset() {
  buffer_.clear();
  head_ = 0;
  hangUpArmed_ = false;
}

bool FdLine::PeerPresent(std::chrono::milliseconds wait) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int n = poll(&p, 1, static_cast<int>(wait.count()));
  if (n > 0 && (p.revents & POLLIN)) return true;
  // A pty master with no slave open reports POLLHUP at once; do not spin on it.
  if (n > 0) std::this_thread::sleep_for(std::min(wait, std::chrono::milliseconds(20)));
  return false;
}

Clock::time_point FdLine::Pace(Clock::time_point& busyUntil, size_t count) const {
  auto now = Clock::now();
  auto duration = std::chrono::duration_cast<Clock::duration>(
      std::chrono::microseconds(10'000'000) * static_cast<int64_t>(count) / baud_);
  // Within a burst the next piece follows the last one's scheduled end; after a pause the
  // line starts again from now.
  auto start = busyUntil + std::chrono::milliseconds(2) >= now ? busyUntil : now;
  busyUntil = start + duration;
  return busyUntil;
}

void FdLine::HangUp() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  weHungUp_ = true;
}

void FdLine::HangUpAfter(size_t count) {
  hangUpArmed_ = true;
  hangUpBudget_ = count;
  if (count == 0) HangUp();
}

int FdLine::Read(uint8_t* data, size_t max, Clock::time_point deadline) {
  if (fd_ < 0 || stop_) return -1;
  if (max == 0) return 0;
  while (head_ == buffer_.size()) {
    buffer_.resize(4096);
    head_ = 0;
    const ssize_t n = ReadSome(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      buffer_.resize(static_cast<size_t>(n));
      break;
    }
    buffer_.clear();
    if (n == 0) return -1;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;  // EIO: the peer closed its end
    for (;;) {
      if (stop_) return -1;
      auto now = Clock::now();
      if (now >= deadline) return 0;
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
      pollfd p{fd_, POLLIN, 0};
      int r =
          poll(&p, 1, static_cast<int>(std::min<std::chrono::milliseconds>(left, kSlice).count()));
      if (r < 0 && errno != EINTR) return -1;
      if (r <= 0) continue;
      if (p.revents & POLLIN) break;
      return -1;  // hang-up or error with nothing left to read
    }
  }
  size_t k = std::min(max, buffer_.size() - head_);
  if (hangUpArmed_) k = std::min(k, hangUpBudget_);
  if (baud_ > 0) {
    k = std::min(k, kPacedPiece);
    std::this_thread::sleep_until(Pace(inBusy_, k));
  }
  std::memcpy(data, buffer_.data() + head_, k);
  head_ += k;
  if (hangUpArmed_) {
    hangUpBudget_ -= k;
    if (hangUpBudget_ == 0) HangUp();
  }
  return static_cast<int>(k);
}

bool FdLine::Write(const uint8_t* data, size_t size) {
  size_t put = 0;
  while (put < size) {
    if (fd_ < 0 || stop_) return false;
    size_t k = size - put;
    if (baud_ > 0) {
      k = std::min(k, kPacedPiece);
      std::this_thread::sleep_until(Pace(outBusy_, k));
    }
    size_t end = put + k;
    auto stallLimit = Clock::now() + kWriteStall;
    while (put < end) {
      const ssize_t n = WriteSome(fd_, data + put, end - put);
      if (n > 0) {
        put += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (stop_ || Clock::now() >= stallLimit) return false;
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, static_cast<int>(kSlice.count())) > 0 && !(p.revents & POLLOUT)) return false;
    }
  }
  return true;
}

}  // namespace tavolin::sim
