// Helpers of the book tests: the encoder's algorithm written out bit by bit (to check the
// table-driven encoder against), building a book from a text, and texts of each code page.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "book/book_builder.h"
#include "book/book_format.h"
#include "model/progress_reporter.h"
#include "tests/book/decoded_pages.h"
#include "tests/support/temp_dir.h"

namespace tavolin::test {

// The CompressedSection of `text` as the encoder must write it: linear scans for the two
// lightest parentless nodes, then each code emitted one bit at a time from the root down.
inline std::string ReferenceSection(const std::string& text) {
  std::array<uint32_t, 511> weight{};
  std::array<uint16_t, 511> parent;
  parent.fill(0xFFFF);
  std::array<uint16_t, 510> children{};
  for (unsigned char c : text) ++weight[c];
  for (int i = 256; i < 511; ++i) {
    uint32_t min1 = 0xFFFFFFFF, min2 = 0xFFFFFFFF;
    int idx1 = 0, idx2 = 0;
    for (int k = 0; k < i; ++k) {
      if (parent[k] != 0xFFFF) continue;
      if (weight[k] < min1) {
        min2 = min1, idx2 = idx1, min1 = weight[k], idx1 = k;
      } else if (weight[k] < min2) {
        min2 = weight[k], idx2 = k;
      }
    }
    children[2 * (i - 256)] = static_cast<uint16_t>(idx1);
    children[2 * (i - 256) + 1] = static_cast<uint16_t>(idx2);
    weight[i] = min1 + min2;
    parent[idx1] = parent[idx2] = static_cast<uint16_t>(i);
  }
  std::string stream;
  uint8_t buffer = 0;
  int count = 0;
  auto putBit = [&](int bit) {
    if (count == 8) {
      stream += static_cast<char>(buffer);
      buffer = 0, count = 0;
    }
    buffer = static_cast<uint8_t>(buffer << 1 | bit);
    ++count;
  };
  // EmitCode: the parent's code first, then this node's side, found by walking to the root.
  std::array<std::vector<int>, 256> codes;
  for (int leaf = 0; leaf < 256; ++leaf) {
    for (int node = leaf; parent[node] != 0xFFFF; node = parent[node])
      codes[leaf].insert(codes[leaf].begin(), children[2 * (parent[node] - 256) + 1] == node);
  }
  for (unsigned char c : text)
    for (int bit : codes[c]) putBit(bit);
  uint8_t validBits = static_cast<uint8_t>(count);
  stream += static_cast<char>(static_cast<uint8_t>(buffer << (8 - count)));
  std::string table(kCodeTableSize, '\0');
  auto* t = reinterpret_cast<uint8_t*>(table.data());
  PutLe32(t, static_cast<uint32_t>(text.size()));
  PutLe32(t + 4, static_cast<uint32_t>(kCodeTableSize + stream.size()));
  t[8] = validBits;
  for (int i = 0; i < 510; ++i) PutLe16(t + 9 + 2 * i, children[i]);
  return table + stream;
}

// The code length of each byte value in a CompressedSection's tree: the depth of its leaf
// below node 510.
inline std::array<int, 256> CodeLengths(const std::string& section) {
  const auto* t = reinterpret_cast<const uint8_t*>(section.data());
  std::array<int, 511> depth{};
  for (int n = 510; n >= 256; --n) {  // children always have lower numbers than their node
    for (int side = 0; side < 2; ++side)
      depth[GetLe16(t + 9 + 4 * (n - 256) + 2 * side)] = depth[n] + 1;
  }
  std::array<int, 256> lengths;
  for (int b = 0; b < 256; ++b) lengths[b] = depth[b];
  return lengths;
}

// A reporter that keeps what the page builder shows.
struct RecordingReporter : ProgressReporter {
  std::vector<std::string> tasks;
  std::vector<int32_t> ranges, positions;
  int finishes = 0;
  void BeginTask(int32_t total, const std::string& text) override {
    tasks.push_back(std::to_string(total) + " " + text);
  }
  void Advance(int32_t) override {}
  void SetRange(int32_t total) override { ranges.push_back(total); }
  void SetPosition(int32_t position) override { positions.push_back(position); }
  void Finish() override { ++finishes; }
};

struct BuiltBook {
  bool ok = false;
  std::string path;
  std::string bytes;
  std::string failure;
};

// Writes `text` to a file of `dir` and builds its book file; a complete one must have the pages
// that the decoded text gives (DecodedPagesMismatch).
inline BuiltBook BuildFromText(const TempDir& dir, const std::string& text, CodePage codePage = 0,
                               const std::string& bookName = "Book",
                               const std::string& fontFamily = "", const std::string& fontName = "",
                               ProgressReporter* reporter = nullptr) {
  std::string source = dir.Write("source.txt", text);
  NullProgressReporter quiet;
  BuiltBook book;
  book.ok = BuildBookFile(source, book.path, bookName, codePage, fontFamily, fontName,
                          reporter ? *reporter : quiet, &book.failure);
  if (!book.path.empty()) {
    book.bytes = ReadFile(book.path);
    std::filesystem::remove(book.path);
  }
  // Every complete book: its pages as the decoded text gives them.
  if (book.ok) {
    const std::string mismatch = DecodedPagesMismatch(book.bytes);
    if (!mismatch.empty()) ADD_FAILURE() << mismatch;
  }
  return book;
}

// Words and line ends of a single-byte code page: letters from `letters` (bytes), words of 1
// to 12 letters, blanks, now and then a tab, a long word, a bare LF or an empty line.
inline std::string WordText(size_t size, const std::string& letters, uint32_t seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    int kind = static_cast<int>(random() % 40);
    if (kind == 0) {
      text += "\r\n\r\n";
    } else if (kind == 1) {
      text += '\t';
    } else if (kind == 2) {
      text += std::string(40 + random() % 30, letters[random() % letters.size()]);
    } else if (kind == 3) {
      text += '\n';
    } else {
      int length = 1 + static_cast<int>(random() % 12);
      for (int i = 0; i < length; ++i) text += letters[random() % letters.size()];
      text += kind < 8 ? "\r\n" : " ";
    }
  }
  text.resize(size);
  return text;
}

// GB2312 text: mostly valid double-byte characters, with ASCII words, line ends and a few
// invalid pairs mixed in.
inline std::string Gb2312Text(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    int kind = static_cast<int>(random() % 30);
    if (kind == 0) {
      text += "\r\n";
    } else if (kind == 1) {
      text += "ASCII words 42 ";
    } else if (kind == 2) {
      text += "\x81\x30";  // not a GB2312 pair
    } else {
      text += static_cast<char>(0xB0 + random() % 0x48);
      text += static_cast<char>(0xA1 + random() % 0x5E);
    }
  }
  text.resize(size);
  return text;
}

}  // namespace tavolin::test
