// tvl's one handling of the stop signals SIGINT, SIGTERM and SIGHUP. They are blocked in every
// thread and taken by one thread of their own, which removes every temporary file and hidden
// output still registered (platform/temporary_files.h) and ends tvl with 128 + the signal
// number. While a StopRequests lives (tvl send, which stops its workers and ends the session
// first), a stop is only counted and the command is told instead.
#pragma once

#include <atomic>
#include <string>

namespace tavolin::tvl {

// Blocks the signals in the calling thread and starts the thread that takes them: call it first
// in main, before any other thread starts, so that every thread inherits the mask. False, with
// the reason, when that fails.
bool StartInterruptCleanup(std::string* failure = nullptr);

// Stops as requests to the command, for as long as the object lives.
class StopRequests {
 public:
  StopRequests();
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

  // Waits until more than `seen` stops have come or `done` is true (its setter calls Wake);
  // the number of stops so far.
  int Wait(int seen, const std::atomic<bool>& done) const;
  // Wakes Wait to look at its `done` again.
  void Wake() const;
  int Count() const;
  // The signal of the first stop; 0 before any.
  int FirstSignal() const;
};

}  // namespace tavolin::tvl
