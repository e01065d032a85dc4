// Where a book's converted text waits for the build: its first kHeldInMemory bytes in memory,
// the rest, if any, in one "TAV" temporary file. Nothing is ever copied from one to the other:
// the build reads the memory where it lies and the file through its descriptor. The store
// removes its file when it goes away.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "book/section_writer.h"
#include "book/text_chain.h"
#include "platform/binary_file.h"

namespace tavolin {

class TextStore final : public TextDestination, public HeldText {
 public:
  static constexpr uint64_t kHeldInMemory = 8 << 20;

  TextStore() = default;
  ~TextStore() override;
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  bool Write(std::string_view bytes) override;
  bool Finish() override { return error_ == 0; }
  bool Clear() override;

  uint64_t Size() const override { return size_; }
  std::span<const uint8_t> Piece(uint64_t offset, size_t most, uint8_t* buffer,
                                 int& error) const override;
  // The temporary file once the text went past the memory; empty before.
  const std::string& Path() const { return path_; }
  // The errno of the write that failed, and where: "a temporary file in /tmp", "memory".
  int Error() const override { return error_; }
  std::string Where() const override;
  // Hands the whole text to `take` in pieces; false when a read fails or `take` refuses.
  bool CopyTo(const std::function<bool(std::string_view)>& take) const;

 private:
  static constexpr size_t kBlock = 1 << 20;
  bool WriteToMemory(std::string_view& bytes);
  bool WriteToFile(std::string_view bytes);

  std::vector<std::unique_ptr<uint8_t[]>> blocks_;  // kBlock bytes each, kept over a Clear
  UniqueFd file_;
  std::string path_;
  uint64_t size_ = 0;
  int error_ = 0;
  bool memoryFailed_ = false;
};

}  // namespace tavolin
