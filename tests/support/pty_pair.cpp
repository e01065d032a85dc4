/*
 * Opens a pseudo-terminal master and moves bytes through it. Write and Read both try the system
 * call first and poll only when it could not go on, which relies on the master being non-blocking.
 * Read gives up at its deadline, while Write has none and goes on until all bytes are taken or an
 * error other than EAGAIN or EINTR occurs.
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tavolin::test {

PtyPair::PtyPair() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) return;
  char name[256];
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name, sizeof name) != 0) {
    CloseMaster();
    return;
  }
  // Raw on both ends, so that no byte value is translated or swallowed before the code under
  // test sets the slave up itself.
  termios settings{};
  if (::tcgetattr(master_, &settings) == 0) {
    ::cfmakeraw(&settings);
    ::tcsetattr(master_, TCSANOW, &settings);
  }
  // Set only after the slave has been granted, unlocked and named; ok() requires it as well as an
  // open master.
  slavePath_ = name;
}

PtyPair::~PtyPair() {
  CloseMaster();
}

bool PtyPair::Write(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd pfd{master_, POLLOUT, 0};
      ::poll(&pfd, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

std::vector<uint8_t> PtyPair::Read(size_t count, std::chrono::milliseconds timeout) {
  std::vector<uint8_t> bytes;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (bytes.size() < count) {
    uint8_t chunk[4096];
    // Asks for no more than is missing, so later bytes stay in the terminal for the next Read. For
    // a count of 5000 the first request is 4096 bytes.
    size_t want = std::min(sizeof chunk, count - bytes.size());
    ssize_t n = ::read(master_, chunk, want);
    if (n > 0) {
      bytes.insert(bytes.end(), chunk, chunk + n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;  // EIO: no slave open
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{master_, POLLIN, 0};
    ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
  }
  return bytes;
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  // Makes a second call, such as the destructor's, do nothing; closing the old number again could
  // hit a descriptor opened since.
  master_ = -1;
}

}  // namespace tavolin::test
