// Helpers shared by the fuzz targets: a reader that takes typed values off the front of the
// input, a scratch directory per process, and the seed-writing mode.
//
// Every target writes its own seed corpus when started with TAVOLIN_FUZZ_WRITE_SEEDS=DIR: the
// seeds are made by our own code (font makers, book writer, protocol encoders), never fetched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavolin::fuzz {

using Bytes = std::vector<uint8_t>;

// Reads fixed-size values from the front of the input; past its end every value is 0, so a
// short input is still a complete, if dull, case.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t U8() { return offset_ < size_ ? data_[offset_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
  uint32_t U32() { return uint32_t{U16()} | (uint32_t{U16()} << 16); }
  bool Bool() { return (U8() & 1) != 0; }
  // Up to `max` bytes, their count taken from the input first.
  Bytes Chunk(size_t max);
  // A string up to the next zero byte (consumed) or the end of the input, at most `max` bytes.
  std::string Token(size_t max = SIZE_MAX);
  // Everything not read yet.
  Bytes Rest();
  size_t Left() const { return size_ - offset_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

// A directory under $TMPDIR (else /tmp) made for this process and removed at exit.
const std::filesystem::path& ScratchDir();
// An empty directory `name` under the scratch directory (emptied again when it exists).
std::filesystem::path FreshDir(const std::string& name);

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
Bytes ReadFile(const std::filesystem::path& path);

// Call from LLVMFuzzerInitialize: when TAVOLIN_FUZZ_WRITE_SEEDS names a directory, `make` is
// called with a function that stores one seed there, and the process ends.
void MaybeWriteSeeds(const std::function<void(const std::function<void(const Bytes&)>&)>& make);

// The bytes of a Ferry peer, read from the input until it ends: a unit byte u with bit 7 set is
// followed by u & 0x3F raw bytes; otherwise it is a frame, encoded with its right CRC: type
// (u & 7 from Offer, Data, End, Abort, Accept, Ack, Nak, Status, or any type byte for u & 8),
// 1-byte sequence, then the payload as a 2-byte length and its bytes. Unit 0x70 is an End frame
// with the right CRC of every Data payload given so far.
Bytes FerryPeerBytes(InputReader& in);

// Aborts unless `text` is an e-book's text as the readers give it: valid UTF-8, no two empty
// lines in a row, no line with a space at either end, no empty line at its end.
void CheckEbookText(const std::string& text);

Bytes ToBytes(const std::string& text);
void Append(Bytes& to, const Bytes& more);
void AppendLe16(Bytes& to, uint16_t value);
void AppendLe32(Bytes& to, uint32_t value);

}  // namespace tavolin::fuzz
