// Conversion of book text to UTF-8 for display.
#pragma once

#include <string>

#include "font/code_page.h"

namespace tavolin::tvl {

// Converts bytes of a code page to UTF-8 with iconv. A byte (or GB2312 pair) that the
// character set leaves undefined becomes U+FFFD. False with `error` when iconv does not know
// the character set.
bool ToUtf8(const std::string& text, CodePage codePage, std::string& utf8,
            std::string* failure = nullptr);

// JSON string literal of a byte string: UTF-8 passes through, invalid bytes become U+FFFD.
std::string JsonString(const std::string& bytes);

}  // namespace tavolin::tvl
