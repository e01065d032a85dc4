// Texts moved between encodings with iconv, for tests that build the same text in several.
#pragma once

#include <string>

namespace tavolin::test {

// The whole of `text` from encoding `from` into `to`; a failure (an unknown encoding, a byte
// that does not convert) fails the calling test.
std::string Recode(const std::string& text, const char* from, const char* to);

}  // namespace tavolin::test
