#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/ferry/ferry_frame.h"

namespace tavolin::fuzz {

namespace fs = std::filesystem;

Bytes InputReader::Chunk(size_t max) {
  size_t count = U16();
  // With max 4, a stored length of 7 gives 7 % 5 = 2. SIZE_MAX is left out because max + 1 would
  // wrap to 0 and divide by zero.
  if (max != SIZE_MAX) count %= max + 1;
  if (count > Left()) count = Left();
  Bytes out(data_ + offset_, data_ + offset_ + count);
  offset_ += count;
  return out;
}

// When `max` is reached first, the zero byte stays unread: "ab" 00 with max 2 gives "ab", and the
// next read starts at the 00.
std::string InputReader::Token(size_t max) {
  std::string out;
  while (offset_ < size_ && out.size() < max) {
    const uint8_t byte = data_[offset_++];
    if (byte == 0) break;
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

Bytes InputReader::Rest() {
  Bytes out(data_ + offset_, data_ + size_);
  offset_ = size_;
  return out;
}

namespace {

struct Scratch {
  fs::path path;
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tavolin-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    // mkdtemp has replaced the X's in place, so the pattern now holds the real name.
    path = pattern;
  }
  ~Scratch() {
    // The error code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

}  // namespace

const fs::path& ScratchDir() {
  static Scratch scratch;
  return scratch.path;
}

fs::path FreshDir(const std::string& name) {
  fs::path dir = ScratchDir() / name;
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::create_directories(dir);
  return dir;
}

// The stream closes on return, so callers can open or truncate the file by path at once.
void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void MaybeWriteSeeds(const std::function<void(const std::function<void(const Bytes&)>&)>& make) {
  const char* dir = std::getenv("TAVOLIN_FUZZ_WRITE_SEEDS");
  if (!dir || !*dir) return;
  fs::create_directories(dir);
  int count = 0;
  make([&](const Bytes& seed) {
    char name[32];
    std::snprintf(name, sizeof name, "seed-%03d", count++);
    WriteFile(fs::path(dir) / name, seed);
  });
  std::printf("%d seeds written to %s\n", count, dir);
  // exit still destroys static objects, so a scratch directory made by then is removed.
  std::exit(0);
}

Bytes FerryPeerBytes(InputReader& in) {
  using ferry::FrameType;
  static constexpr FrameType kTypes[] = {FrameType::Offer, FrameType::Data,   FrameType::End,
                                         FrameType::Abort, FrameType::Accept, FrameType::Ack,
                                         FrameType::Nak,   FrameType::Status};
  Bytes peer;
  uint32_t crc = 0;
  while (in.Left() > 0) {
    const uint8_t unit = in.U8();
    if (unit & 0x80) {
      for (int i = 0; i < (unit & 0x3F); ++i) peer.push_back(in.U8());
      continue;
    }
    // Must come before the table lookup, where 0x70 & 7 = 0 would make it an Offer.
    if (unit == 0x70) {
      uint8_t payload[4];
      for (int i = 0; i < 4; ++i) payload[i] = static_cast<uint8_t>(crc >> (8 * i));
      Append(peer, ferry::EncodeFrame(FrameType::End, in.U8(), payload, sizeof payload));
      continue;
    }
    const FrameType type = (unit & 8) ? static_cast<FrameType>(in.U8()) : kTypes[unit & 7];
    const uint32_t sequence = in.U8();
    // Up to 8 bytes over the limit, so oversized payloads occur too.
    const Bytes payload = in.Chunk(ferry::kMaxPayload + 8);
    // Tests the decoded type, so a Data frame chosen by a raw type byte counts as well.
    if (type == FrameType::Data) crc = ferry::Crc32(payload.data(), payload.size(), crc);
    Append(peer, ferry::EncodeFrame(type, sequence, payload.data(), payload.size()));
  }
  return peer;
}

Bytes ToBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

void Append(Bytes& to, const Bytes& more) {
  to.insert(to.end(), more.begin(), more.end());
}

void AppendLe16(Bytes& to, uint16_t value) {
  to.push_back(static_cast<uint8_t>(value));
  to.push_back(static_cast<uint8_t>(value >> 8));
}

// Low half first: 0x12345678 becomes 78 56 34 12.
void AppendLe32(Bytes& to, uint32_t value) {
  AppendLe16(to, static_cast<uint16_t>(value));
  AppendLe16(to, static_cast<uint16_t>(value >> 16));
}

void CheckEbookText(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead >= 0x80 && (lead < 0xC2 || lead > 0xF4)) std::abort();
    for (size_t k = 1; k < length; ++k)
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        std::abort();
    i += length;
  }
  if (text.find("\n\n\n") != std::string::npos || text.find(" \n") != std::string::npos ||
      text.find("\n ") != std::string::npos || text.rfind(" ", 0) == 0)
    std::abort();
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0) std::abort();
}

}  // namespace tavolin::fuzz
