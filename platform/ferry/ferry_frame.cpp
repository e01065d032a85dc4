#include "platform/ferry/ferry_frame.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "platform/binary_file.h"

namespace tavolin::ferry {
namespace {

// The reflected IEEE polynomial, as zlib and Ethernet use it.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Each entry is the index after eight shift steps. For i = 128, seven plain shifts give 1, and
    // the eighth, on an odd value, gives 0xEDB88320.
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Each byte is widened to 32 unsigned bits before its shift, since p[3] << 24 could overflow a
// signed int. The bytes 78 56 34 12 give 0x12345678.
uint32_t GetLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Milliseconds left until the deadline, rounded up so that a short wait is not a busy loop.
int MillisecondsLeft(Clock::time_point deadline) {
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // The cap keeps the count within poll's int; WaitFor loops, so a longer deadline is still
  // honoured.
  return ms > 60000 ? 60000 : static_cast<int>(ms);
}

// Waits until the descriptor is ready for `events`; Ok, Timeout or Closed (hang-up, error, or
// `cancel` found true).
IoStatus WaitFor(int fd, short events, Clock::time_point deadline,
                 const std::atomic<bool>* cancel) {
  for (;;) {
    if (cancel && cancel->load()) return IoStatus::Closed;
    int left = MillisecondsLeft(deadline);
    if (left == 0) return IoStatus::Timeout;
    // poll does not notice the flag changing, so waits are cut into slices and the flag is read
    // again after each one.
    if (cancel) left = std::min(left, static_cast<int>(kCancelSlice.count()));
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return IoStatus::Closed;
    }
    if (n == 0) continue;  // the loop re-checks the deadline
    // Readiness is tested before hang-up: when both are reported, the bytes that arrived before
    // the line dropped can still be read.
    if (p.revents & events) return IoStatus::Ok;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return IoStatus::Closed;
  }
}

}  // namespace

// The inversion on entry undoes the one on exit, so passing an earlier result as `crc` continues
// that checksum over the next buffer.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  uint32_t c = crc ^ 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// `size` must fit the 16-bit length field, and ReadFrame refuses payloads above kMaxPayload.
// `payload` may be null when `size` is 0.
std::vector<uint8_t> EncodeFrame(FrameType type, uint32_t sequence, const uint8_t* payload,
                                 size_t size) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + size + kTrailerSize);
  out.push_back(kMagic0);
  out.push_back(kMagic1);
  out.push_back(static_cast<uint8_t>(type));
  PutLe32(out, sequence);
  out.push_back(static_cast<uint8_t>(size));
  out.push_back(static_cast<uint8_t>(size >> 8));
  if (size > 0) out.insert(out.end(), payload, payload + size);
  // The CRC starts at the type byte and leaves out the magic, the same range that ReadFrame
  // checks.
  PutLe32(out, Crc32(out.data() + 2, out.size() - 2));
  return out;
}

std::string DescribeFrame(const Frame& frame) {
  char text[96];
  const auto& p = frame.payload;
  switch (frame.type) {
    case FrameType::Offer:
      // The payload size is checked before its bytes are read. The payload 10 27 00 00 00 02 reads
      // as 10000 bytes in chunks of 512.
      if (p.size() == 6)
        std::snprintf(text, sizeof text, "offer: %u bytes in chunks of %u", GetLe32(p.data()),
                      unsigned{p[4]} | unsigned{p[5]} << 8);
      else
        std::snprintf(text, sizeof text, "offer with a %zu-byte payload (malformed)", p.size());
      break;
    case FrameType::Data:
      std::snprintf(text, sizeof text, "data #%u, %zu bytes", frame.sequence, p.size());
      break;
    case FrameType::End:
      std::snprintf(text, sizeof text, "end after %u chunks, file CRC %08X", frame.sequence,
                    p.size() == 4 ? GetLe32(p.data()) : 0u);
      break;
    case FrameType::Abort:
      std::snprintf(text, sizeof text, "abort");
      break;
    case FrameType::Accept:
      std::snprintf(text, sizeof text, "accept");
      break;
    case FrameType::Ack:
      std::snprintf(text, sizeof text, "ack #%u", frame.sequence);
      break;
    case FrameType::Nak:
      std::snprintf(text, sizeof text, "nak: send #%u again", frame.sequence);
      break;
    case FrameType::Status: {
      static const char* const names[] = {"stored", "refused", "check failed", "write failed"};
      // An empty payload is shown as code 255, which falls outside the names and prints as
      // unknown.
      unsigned code = p.empty() ? 255u : p[0];
      std::snprintf(text, sizeof text, "status %u (%s)", code, code < 4 ? names[code] : "unknown");
      break;
    }
    // Reachable for received frames, because ReadFrame casts the type byte without checking it.
    default:
      std::snprintf(text, sizeof text, "unknown type %02X", static_cast<unsigned>(frame.type));
      break;
  }
  return text;
}

DescriptorChannel::DescriptorChannel(int fd, const std::atomic<bool>* cancel)
    : fd_(fd), isSocket_(false), cancel_(cancel) {
  struct stat st {};
  if (fstat(fd, &st) == 0) isSocket_ = S_ISSOCK(st.st_mode);
}

IoStatus DescriptorChannel::ReadExact(uint8_t* data, size_t size, Clock::time_point deadline) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ReadSome(fd_, data + got, size - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return IoStatus::Closed;  // end of file: the peer hung up
    if (errno != EAGAIN && errno != EWOULDBLOCK) return IoStatus::Closed;  // EIO: hang-up
    IoStatus s = WaitFor(fd_, POLLIN, deadline, cancel_);
    if (s != IoStatus::Ok) return s;
  }
  return IoStatus::Ok;
}

IoStatus DescriptorChannel::WriteAll(const uint8_t* data, size_t size, Clock::time_point deadline) {
  size_t put = 0;
  while (put < size) {
    // A socket peer that went away must give an error, not SIGPIPE.
    const ssize_t n = isSocket_ ? send(fd_, data + put, size - put, MSG_NOSIGNAL)
                                : WriteSome(fd_, data + put, size - put);
    if (n > 0) {
      put += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;  // send's
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return IoStatus::Closed;
    IoStatus s = WaitFor(fd_, POLLOUT, deadline, cancel_);
    if (s != IoStatus::Ok) return s;
  }
  return IoStatus::Ok;
}

// The one absolute deadline covers the magic hunt and the whole frame, so stray bytes cannot
// prolong the wait.
ReadStatus ReadFrame(Channel& channel, Clock::time_point deadline, Frame& frame,
                     const std::function<void(const Frame&, size_t)>& onHeader) {
  auto map = [](IoStatus s) {
    return s == IoStatus::Timeout ? ReadStatus::Timeout : ReadStatus::Closed;
  };
  // Find the magic; a stray F3 before the real one restarts the match on the next byte.
  bool haveFirst = false;
  for (;;) {
    uint8_t b;
    IoStatus s = channel.ReadExact(&b, 1, deadline);
    if (s != IoStatus::Ok) return map(s);
    if (haveFirst && b == kMagic1) break;
    haveFirst = b == kMagic0;
  }
  uint8_t header[kHeaderSize];
  header[0] = kMagic0;
  header[1] = kMagic1;
  IoStatus s = channel.ReadExact(header + 2, kHeaderSize - 2, deadline);
  if (s != IoStatus::Ok) return map(s);
  size_t length = size_t{header[7]} | size_t{header[8]} << 8;
  // Refused before anything is allocated for it. The unread bytes stay in the channel, and the
  // next call's magic hunt skips over them.
  if (length > kMaxPayload) return ReadStatus::Bad;
  frame.type = static_cast<FrameType>(header[2]);
  frame.sequence = GetLe32(header + 3);
  frame.payload.clear();
  // The callback runs before the CRC check, so type, sequence and length are still unverified, and
  // the payload is empty.
  if (onHeader) onHeader(frame, length);
  std::vector<uint8_t> rest(length + kTrailerSize);
  s = channel.ReadExact(rest.data(), rest.size(), deadline);
  if (s != IoStatus::Ok) return map(s);
  uint32_t crc = Crc32(header + 2, kHeaderSize - 2);
  crc = Crc32(rest.data(), length, crc);
  // On a mismatch, `frame` keeps the received type and sequence but an empty payload.
  if (crc != GetLe32(rest.data() + length)) return ReadStatus::Bad;
  frame.payload.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length));
  return ReadStatus::Ok;
}

}  // namespace tavolin::ferry
