// A reader's file held whole, within a limit: the formats that are one document, not a zip.
#pragma once

#include <cstdint>
#include <string>

namespace tavolin {

// The bytes of the regular file at `path`. False with one line in *failure when it cannot be
// read or holds more than `limit` bytes ("... is larger than 64 MB, more than an e-book may be").
bool ReadWholeFile(const std::string& path, uint64_t limit, std::string& bytes,
                   std::string* failure);

}  // namespace tavolin
