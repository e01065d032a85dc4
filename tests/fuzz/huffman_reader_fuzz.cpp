// The compressed text reader over a file region: Create on arbitrary section bytes, then Seek,
// Read, ReadTracked, Tell and Compare at positions from the input.
//
// Input: flags, the region's start in the file (bytes of filler before it), an operation
// count, the operations (kind, 4-byte position, 2-byte count), then the section bytes. Flag bit
// 0 sets the CodeTable's C to the section's length, bit 1 turns every child number into one
// below its node, bit 2 makes the valid-bit count 1..8, bit 3 ends the region 1..16 bytes before
// the section does. What must hold: reads never give more than asked, reading again from a
// position that Tell reported gives the same bytes, and Compare is antisymmetric.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "book/file_region_stream.h"
#include "book/huffman_reader.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tavolin;
using namespace tavolin::fuzz;

namespace {

struct Operation {
  uint8_t kind;
  uint32_t position;
  uint16_t count;
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void Repair(Bytes& section, uint8_t flags) {
  if (section.size() < kCodeTableSize) return;
  uint8_t* table = section.data();
  if (flags & 1) PutLe32(table + 4, static_cast<uint32_t>(section.size()));
  if (flags & 2) {
    for (int n = kLeafCount; n < kNodeCount; ++n) {
      for (int side = 0; side < 2; ++side) {
        uint8_t* child = table + kNodeRecordsOffset + 4 * (n - kLeafCount) + 2 * side;
        PutLe16(child, static_cast<uint16_t>(GetLe16(child) % n));
      }
    }
  }
  if (flags & 4) table[8] = static_cast<uint8_t>(1 + table[8] % 8);
}

std::string FilePath() {
  static const std::string path = (FreshDir("reader") / "section.bin").string();
  return path;
}

void CheckRegion(CFileRegionStream& region, const Operation& op) {
  uint8_t buffer[4096];
  const uint16_t count = op.count % sizeof buffer;
  const int seek = region.Seek(op.position);
  const uint16_t got = region.Read(buffer, count);
  if (got > count) Fail("region read more than asked");
  if (seek == kSeekOk && op.position != 0xFFFFFFFF && got > region.Length() - op.position) {
    Fail("region read past its end");
  }
}

void CheckReader(CHuffmanReader& reader, uint32_t start, uint32_t length, const Operation& op) {
  static uint8_t first[4096], again[4096];
  static uint64_t ends[4096];
  const uint16_t count = op.count % sizeof first;
  switch (op.kind % 4) {
    case 0:
      reader.Seek(op.position);
      break;
    case 1:
      // A position in the region, with a sensible bit count.
      reader.Seek(MakePagePosition(1 + op.position % 8, start + (op.position >> 3) % length));
      break;
    case 2: {
      const uint16_t got = reader.ReadTracked(first, count, ends);
      if (got > count) Fail("ReadTracked gave more than asked");
      for (uint16_t i = 1; i < got; ++i) {
        if (ends[i] <= ends[i - 1]) Fail("byte ends do not rise");
      }
      if (got > 0) reader.TellAt(ends[got - 1]);
      return;
    }
    default:
      break;
  }
  const PagePosition at = reader.Tell();
  const uint16_t got = reader.Read(first, count);
  if (got > count) Fail("Read gave more than asked");
  if (at == kNoPosition) return;
  if (reader.Seek(at) != kSeekOk) Fail("a position Tell reported cannot be sought");
  if (reader.Read(again, count) != got || std::memcmp(first, again, got) != 0) {
    Fail("reading again from a told position gave other bytes");
  }
  const PagePosition later = reader.Tell();
  const int forward = reader.Compare(at, later);
  if (forward != -reader.Compare(later, at)) Fail("Compare is not antisymmetric");
  if (got > 0 && later != kNoPosition && forward != -1) Fail("reading did not move forward");
}

// A section as the encoder writes it, for the seeds: the codes of a text over a tree where byte
// value b has the code of 8 bits b (a full tree: node 256 + k joins the pairs below it).
Bytes FlatSection(const std::string& text) {
  Bytes section(kCodeTableSize, 0);
  PutLe32(section.data(), static_cast<uint32_t>(text.size()));
  // Nodes 256..383 join leaf pairs, 384..447 those, and so on up to the root 510.
  int next = 256, level = 0, width = 256;
  while (width > 1) {
    for (int k = 0; k < width / 2; ++k) {
      uint8_t* record = section.data() + kNodeRecordsOffset + 4 * (next - kLeafCount);
      PutLe16(record, static_cast<uint16_t>(level + 2 * k));
      PutLe16(record + 2, static_cast<uint16_t>(level + 2 * k + 1));
      ++next;
    }
    level = level == 0 ? 256 : level + width;
    width /= 2;
  }
  for (unsigned char c : text) section.push_back(c);
  if (text.empty()) section.push_back(0);
  section[8] = text.empty() ? 0 : 8;
  PutLe32(section.data() + 4, static_cast<uint32_t>(section.size()));
  return section;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    const std::string texts[] = {"", "abc", "a longer line of text\r\nand a second one\n"};
    for (const std::string& text : texts) {
      Bytes input = {0x00, 36, 4};
      for (uint8_t kind = 0; kind < 4; ++kind) {
        input.push_back(kind);
        AppendLe32(input, MakePagePosition(8, 36 + 1029 + kind));
        AppendLe16(input, 40);
      }
      Append(input, FlatSection(text));
      seed(input);
    }
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  const uint8_t flags = in.U8();
  const uint32_t start = in.U8();
  std::vector<Operation> ops(in.U8() % 16);
  for (Operation& op : ops) op = {in.U8(), in.U32(), in.U16()};
  Bytes section = in.Rest();
  Repair(section, flags);

  Bytes file(start, 0xEE);
  Append(file, section);
  WriteFile(FilePath(), file);
  uint32_t length = static_cast<uint32_t>(section.size());
  if ((flags & 8) && length > 0) length -= 1 + (flags >> 4) % std::min<uint32_t>(length, 16);

  const int fd = ::open(FilePath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  if (auto region = CFileRegionStream::Create(fd, start, length)) {
    for (const Operation& op : ops) CheckRegion(*region, op);
    region->Seek(0);
    if (auto reader = CHuffmanReader::Create(*region)) {
      if (length == 0) Fail("a reader over an empty region");
      for (const Operation& op : ops) CheckReader(*reader, start, length, op);
    }
  }
  ::close(fd);
  return 0;
}
