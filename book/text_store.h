// Where a book's converted text waits for the build: in memory (an anonymous memory file) while
// it is small, in one "TAV" temporary file once it grows past kHeldInMemory. The build reads it
// back through its descriptor, twice; the store removes its file when it goes away.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "book/text_chain.h"
#include "platform/binary_file.h"

namespace tavolin {

class TextStore final : public TextDestination {
 public:
  static constexpr uint64_t kHeldInMemory = 8 << 20;

  TextStore() = default;
  ~TextStore() override;
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  bool Write(std::string_view bytes) override;
  bool Finish() override { return error_ == 0; }
  bool Clear() override;

  // The text so far, readable at any offset (pread); -1 until the first Clear or Write.
  int Descriptor() const { return fd_.Get(); }
  uint64_t Size() const { return size_; }
  // The temporary file once the text went there; empty while it is in memory.
  const std::string& Path() const { return path_; }
  // The errno of the write that failed, and where: "a temporary file in /tmp", "memory".
  int Error() const override { return error_; }
  std::string Where() const override;
  // Hands the whole text to `take` in pieces; false when a read fails or `take` refuses.
  bool CopyTo(const std::function<bool(std::string_view)>& take) const;

 private:
  bool Open();
  bool MoveToFile();

  UniqueFd fd_;
  std::string path_;
  uint64_t size_ = 0;
  bool inMemory_ = false;
  int error_ = 0;
};

}  // namespace tavolin
