/*
 * Answers Beacon's calls and the driver's requests from a script kept in one process-wide state. A
 * test resets the state, queues steps and failures, then runs Halyard; the entry points record a
 * call first and then take its outcome from the script. A blocking step waits on a condition
 * variable, which also tells WaitUntilBlocked that it has arrived.
 */
#include "tests/usb/fake_beacon.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "usb/beacon/beacon.h"

namespace tavolin::test::fake_usb {

namespace {

struct DriverFailure {
  DriverRequest request;
  int error;
};

struct State {
  std::mutex mutex;
  std::condition_variable changed;
  std::string devicePath;
  std::deque<ReadStep> readSteps;
  std::deque<WriteStep> writeSteps;
  std::vector<DriverFailure> driverFailures;
  std::vector<EnumCall> enumCalls;
  std::vector<ReadCall> reads;
  std::vector<std::string> writes;
  std::vector<DriverRequest> driverRequests;
  // Reset leaves this count alone: each waiting thread takes itself off, and zeroing it early
  // would drive it below zero.
  int blocked = 0;
  bool released = false;
};

State& state() {
  static State s;
  return s;
}

// Called with the lock held; returns with it held.
void BlockUntilReleased(std::unique_lock<std::mutex>& lock) {
  State& s = state();
  ++s.blocked;
  s.changed.notify_all();
  // Waiting gives up the mutex, so other threads can still start transfers and send requests
  // meanwhile.
  s.changed.wait(lock, [&] { return s.released; });
  --s.blocked;
}

}  // namespace

void Reset() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.devicePath.clear();
  s.readSteps.clear();
  s.writeSteps.clear();
  s.driverFailures.clear();
  s.enumCalls.clear();
  s.reads.clear();
  s.writes.clear();
  s.driverRequests.clear();
  // A waiter that has not yet woken after ReleaseBlocked would see this and sleep again, so its
  // thread is joined before Reset.
  s.released = false;
}

void SetDevicePath(const std::string& path) {
  std::lock_guard lock(state().mutex);
  state().devicePath = path;
}

void ScriptRead(const ReadStep& step) {
  std::lock_guard lock(state().mutex);
  state().readSteps.push_back(step);
}

void ScriptWrite(const WriteStep& step) {
  std::lock_guard lock(state().mutex);
  state().writeSteps.push_back(step);
}

void FailDriverRequest(unsigned long code, unsigned char direction, int error) {
  std::lock_guard lock(state().mutex);
  state().driverFailures.push_back({{code, direction}, error});
}

std::vector<EnumCall> EnumCalls() {
  std::lock_guard lock(state().mutex);
  return state().enumCalls;
}

std::vector<ReadCall> Reads() {
  std::lock_guard lock(state().mutex);
  return state().reads;
}

std::vector<std::string> Writes() {
  std::lock_guard lock(state().mutex);
  return state().writes;
}

std::vector<DriverRequest> DriverRequests() {
  std::lock_guard lock(state().mutex);
  return state().driverRequests;
}

bool WaitUntilBlocked(int count) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  // A count of 0 is met at once.
  return s.changed.wait_for(lock, std::chrono::seconds(5), [&] { return s.blocked >= count; });
}

void ReleaseBlocked() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.released = true;
  s.changed.notify_all();
}

int IssueDriverRequest(int /*handle*/, unsigned long code, unsigned char direction) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  DriverRequest request{code, direction};
  // Recorded before the failures are searched, so a refused request is listed too.
  s.driverRequests.push_back(request);
  for (const DriverFailure& failure : s.driverFailures) {
    if (failure.request == request) {
      errno = failure.error;
      return 0;
    }
  }
  return 1;
}

}  // namespace tavolin::test::fake_usb

using namespace tavolin::test::fake_usb;

extern "C" {

int QZEnumUsbA(int index, char* path, int size) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.enumCalls.push_back({index, size});
  if (s.devicePath.empty()) {
    errno = ENODEV;
    return -1;
  }
  // The terminating zero needs room as well: with a size of 260, a path of 259 characters fits and
  // one of 260 does not.
  if (s.devicePath.size() >= static_cast<size_t>(size)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(path, s.devicePath.c_str(), s.devicePath.size() + 1);
  return 0;
}

int QZReadUsb(int /*handle*/, void* destination, uint32_t length, uint32_t* delivered) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  s.reads.push_back({length, destination});
  if (s.readSteps.empty()) {
    errno = EIO;
    return 0;
  }
  // The step is copied and removed before any wait, since another read may run while the mutex is
  // free and must get the next step.
  ReadStep step = s.readSteps.front();
  s.readSteps.pop_front();
  if (step.blocks) BlockUntilReleased(lock);
  if (step.error != 0) {
    errno = step.error;
    return 0;
  }
  // Of 100 scripted bytes a read of 64 gets 64; the other 36 are dropped, not kept for the next
  // read.
  size_t count = std::min<size_t>(step.bytes.size(), length);
  std::memcpy(destination, step.bytes.data(), count);
  *delivered = static_cast<uint32_t>(count);
  return step.result;
}

int QZWriteUsb(int /*handle*/, const void* source, uint32_t length, uint32_t* written) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  // Copied before any wait, so Writes also shows writes still in progress or about to fail.
  s.writes.emplace_back(static_cast<const char*>(source), length);
  WriteStep step;
  if (!s.writeSteps.empty()) {
    step = s.writeSteps.front();
    s.writeSteps.pop_front();
  }
  if (step.blocks) BlockUntilReleased(lock);
  if (step.error != 0) {
    errno = step.error;
    return 0;
  }
  *written = length;
  return step.result;
}
}
