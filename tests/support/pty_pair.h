// A pseudo-terminal for tests: the master end stays with the test, the slave end is a device
// path that the code under test opens like a serial port.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tavolin::test {

class PtyPair {
 public:
  // Opens a master (non-blocking, raw) and unlocks its slave. ok() says whether it worked.
  PtyPair();
  // Closes the master if still open.
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0 && !slavePath_.empty(); }
  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }

  // Writes all bytes to the master (they arrive as input on the slave).
  bool Write(const std::vector<uint8_t>& bytes);
  // Reads from the master until `count` bytes have come or `timeout` has passed.
  std::vector<uint8_t> Read(size_t count, std::chrono::milliseconds timeout);
  // Closes the master: the slave side sees a hang-up.
  void CloseMaster();

 private:
  int master_ = -1;
  std::string slavePath_;
};

}  // namespace tavolin::test
