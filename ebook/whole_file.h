// A file that is not in a zip (an FB2, an HTML page, a MOBI book) held whole in memory.
#pragma once

#include <cstdint>
#include <string>

namespace tavolin {

// Reads the regular file at `path` into `bytes`. False with one line naming the file in
// *failure when it cannot be opened or read, or when it is larger than `limit` bytes.
bool ReadWholeFile(const std::string& path, uint64_t limit, std::string& bytes,
                   std::string* failure);

}  // namespace tavolin
