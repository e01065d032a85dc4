// The simulator's end of the line: buffered reads with deadlines, pacing at a line rate, and the
// hang-ups that its faults need.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavolin::sim {

using Clock = std::chrono::steady_clock;

class SimLine {
 public:
  virtual ~SimLine() = default;
  // Up to `max` bytes: the count, 0 when the deadline passed first, -1 when the line is gone
  // (the peer hung up, we hung up, or the simulator is stopping).
  virtual int Read(uint8_t* data, size_t max, Clock::time_point deadline) = 0;
  virtual bool Write(const uint8_t* data, size_t size) = 0;
  // Hangs up once `count` more bytes have been read (at once for 0).
  virtual void HangUpAfter(size_t count) = 0;
  // True after the simulator itself hung up (the line must be made anew).
  virtual bool WeHungUp() const = 0;
};

// A line over a descriptor it owns (a pty master or a serial device), opened non-blocking.
class FdLine final : public SimLine {
 public:
  // `baud` 0: unpaced. `stop` ends every wait when it becomes true.
  FdLine(int fd, uint32_t baud, const std::atomic<bool>& stop);
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  int Read(uint8_t* data, size_t max, Clock::time_point deadline) override;
  bool Write(const uint8_t* data, size_t size) override;
  void HangUpAfter(size_t count) override;
  bool WeHungUp() const override { return weHungUp_; }

  int fd() const { return fd_; }
  // A new peer: forget bytes and arrangements of the last one.
  void Reset();
  // True once a peer has the other end open (a pty master reports a hang-up while none has).
  bool PeerPresent(std::chrono::milliseconds wait);

 private:
  void HangUp();
  // When a piece of `count` bytes has crossed a line at `baud`, carrying on from `busyUntil`
  // while the line has been kept busy, so that sleeping late does not slow the average rate.
  Clock::time_point Pace(Clock::time_point& busyUntil, size_t count) const;

  int fd_;
  uint32_t baud_;
  const std::atomic<bool>& stop_;
  std::vector<uint8_t> buffer_;
  size_t head_ = 0;
  bool hangUpArmed_ = false;
  size_t hangUpBudget_ = 0;
  bool weHungUp_ = false;
  Clock::time_point inBusy_{};
  Clock::time_point outBusy_{};
};

}  // namespace tavolin::sim
