#include "tools/tvl/interrupt_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/failure.h"
#include "platform/temporary_files.h"

namespace tavolin::tvl {
namespace {

// Shared with the signal thread, which lives until the process ends.
struct StopState {
  std::mutex mutex;
  std::condition_variable changed;
  int requesters = 0;  // StopRequests alive: a stop is counted, not acted on
  int count = 0;
  int first = 0;
};

StopState& State() {
  static StopState* state = new StopState;  // never destroyed: the thread outlives main
  return *state;
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void* TakeStops(void*) {
  const sigset_t set = StopSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    StopState& state = State();
    {
      std::lock_guard lock(state.mutex);
      if (state.requesters > 0) {
        if (state.count++ == 0) state.first = signal;
        state.changed.notify_all();
        continue;
      }
    }
    // Whatever is being made, renamed or removed waits for this, and the process ends here.
    RemoveTemporariesForStop();
    _exit(128 + signal);
  }
}

}  // namespace

bool StartInterruptCleanup(std::string* failure) {
  sigset_t set = StopSignals();
  if (const int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr); rc != 0)
    return Fail(failure, std::string("cannot block the stop signals: ") + std::strerror(rc));
  pthread_t thread{};
  if (const int rc = pthread_create(&thread, nullptr, TakeStops, nullptr); rc != 0) {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return Fail(failure,
                std::string("cannot start the thread for stop signals: ") + std::strerror(rc));
  }
  pthread_detach(thread);
  return true;
}

StopRequests::StopRequests() {
  std::lock_guard lock(State().mutex);
  if (State().requesters++ == 0) State().count = State().first = 0;
}

StopRequests::~StopRequests() {
  std::lock_guard lock(State().mutex);
  --State().requesters;
}

int StopRequests::Wait(int seen, const std::atomic<bool>& done) const {
  std::unique_lock lock(State().mutex);
  State().changed.wait(lock, [&] { return State().count > seen || done.load(); });
  return State().count;
}

void StopRequests::Wake() const {
  std::lock_guard lock(State().mutex);
  State().changed.notify_all();
}

int StopRequests::Count() const {
  std::lock_guard lock(State().mutex);
  return State().count;
}

int StopRequests::FirstSignal() const {
  std::lock_guard lock(State().mutex);
  return State().first;
}

}  // namespace tavolin::tvl
