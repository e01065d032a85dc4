// Frames of the USB-port file transfer and the descriptor channel they travel on.
//
// Frame on the wire (multi-byte fields least significant byte first):
//   0  2  magic F3 7A
//   2  1  type (FrameType)
//   3  4  sequence: the chunk index for data, acknowledgements and repeat requests, else 0
//         (the end frame carries the chunk count)
//   7  2  payload length, at most kMaxPayload
//   9  n  payload
//   9+n 4 CRC-32 of bytes 2 .. 8+n (type, sequence, length and payload)
// docs/ferry-protocol.md describes the exchange byte by byte.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavolin::ferry {

using Clock = std::chrono::steady_clock;

inline constexpr uint8_t kMagic0 = 0xF3;
inline constexpr uint8_t kMagic1 = 0x7A;
inline constexpr size_t kHeaderSize = 9;   // magic, type, sequence, length
inline constexpr size_t kTrailerSize = 4;  // CRC-32
inline constexpr size_t kMaxPayload = 4096;
inline constexpr uint16_t kChunkSize = 4096;

enum class FrameType : uint8_t {
  Offer = 0x01,   // sender: file size (4 bytes) and chunk size (2 bytes)
  Data = 0x02,    // sender: one chunk of the file
  End = 0x03,     // sender: all chunks acknowledged; CRC-32 of the whole file (4 bytes)
  Abort = 0x04,   // sender: gives up; the receiver discards what it has
  Accept = 0x81,  // receiver: ready for the chunks
  Ack = 0x82,     // receiver: chunk `sequence` is stored
  Nak = 0x83,     // receiver: send chunk `sequence` again
  Status = 0x84,  // receiver: final word (1 byte, FerryStatus); non-zero also ends a transfer early
};

// The receiver's final word.
enum FerryStatus : uint8_t {
  StatusStored = 0,
  StatusRefused = 1,      // the receiver cannot take the file (offer refused)
  StatusCheckFailed = 2,  // the chunks do not add up to the offered size or file CRC
  StatusWriteFailed = 3,  // the receiver could not store what arrived
};

struct Frame {
  FrameType type = FrameType::Abort;
  uint32_t sequence = 0;
  std::vector<uint8_t> payload;
};

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
std::vector<uint8_t> EncodeFrame(FrameType type, uint32_t sequence,
                                 const uint8_t* payload = nullptr, size_t size = 0);
// One line for logs: the frame's meaning, e.g. "data #3, 4096 bytes".
std::string DescribeFrame(const Frame& frame);

enum class IoStatus { Ok, Timeout, Closed };

// A byte stream with deadlines, the one thing a transfer needs of its line. Reads never take
// more than asked, so a frame reader leaves the bytes behind the last frame for whoever reads
// the line next (the link session).
//
// Threads: one transfer uses a channel from one thread (the link session's, or the simulator's
// session thread); a channel need not take calls from two threads at once.
class Channel {
 public:
  virtual ~Channel() = default;
  // Reads exactly `size` bytes into `data`: Ok; Timeout when the deadline passed first (what was
  // read is lost to the caller); Closed on a hang-up, an error or a cancel.
  // Blocks: until the bytes are there or the deadline, never past it.
  virtual IoStatus ReadExact(uint8_t* data, size_t size, Clock::time_point deadline) = 0;
  // Writes all `size` bytes: Ok; Timeout when the line did not take them by the deadline;
  // Closed on a hang-up, an error or a cancel.
  // Blocks: until the line has taken the bytes or the deadline, never past it.
  virtual IoStatus WriteAll(const uint8_t* data, size_t size, Clock::time_point deadline) = 0;
};

// How often a wait of a channel with a cancel flag looks at it.
inline constexpr std::chrono::milliseconds kCancelSlice{10};

// A channel over a non-blocking descriptor (a tty or a socket); does not own it. With `cancel`
// set, a wait that finds it true ends as Closed, within kCancelSlice.
class DescriptorChannel final : public Channel {
 public:
  explicit DescriptorChannel(int fd, const std::atomic<bool>* cancel = nullptr);
  IoStatus ReadExact(uint8_t* data, size_t size, Clock::time_point deadline) override;
  IoStatus WriteAll(const uint8_t* data, size_t size, Clock::time_point deadline) override;

 private:
  int fd_;
  bool isSocket_;
  const std::atomic<bool>* cancel_;
};

enum class ReadStatus { Ok, Bad, Timeout, Closed };

// Skips bytes up to the magic, then reads one frame. Bad: a length above kMaxPayload or a CRC
// mismatch (the bytes read are dropped). `onHeader`, when set, sees type, sequence and payload
// length before the payload is read.
ReadStatus ReadFrame(Channel& channel, Clock::time_point deadline, Frame& frame,
                     const std::function<void(const Frame&, size_t)>& onHeader = {});

}  // namespace tavolin::ferry
