// tvl's JSON strings of book bytes (tvl info --json shows a book's names with them), with the
// byte sequences that tests/fuzz/book_file_fuzz.cpp showed passing through as if they were
// UTF-8: a JSON reader that checks its input rejected the whole output.
#include <gtest/gtest.h>

#include <string>

#include "tools/tvl/text_convert.h"

namespace tavolin::tvl {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(TextConvertFuzzRegression, JsonStringReplacesWhatIsNotUtf8) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string json;  // without the quotes
  };
  const std::string r = kReplacement;
  const Case cases[] = {
      {"surrogate U+D800", "\xED\xA0\x80", r + r + r},
      {"surrogate U+DFFF", "\xED\xBF\xBF", r + r + r},
      {"overlong three-byte slash", "\xE0\x80\xAF", r + r + r},
      {"overlong four-byte", "\xF0\x80\x80\x80", r + r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"lead byte F5", "\xF5\x80\x80\x80", r + r + r + r},
      {"lead byte F7", "\xF7\xBF\xBF\xBF", r + r + r + r},
      // What stays: the edges of the valid ranges.
      {"U+0800", "\xE0\xA0\x80", "\xE0\xA0\x80"},
      {"U+D7FF", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"U+E000", "\xEE\x80\x80", "\xEE\x80\x80"},
      {"U+10000", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"a name around it", "Bo\xED\xA0\x80ok", "Bo" + r + r + r + "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JsonString(c.bytes), "\"" + c.json + "\"");
  }
}

}  // namespace
}  // namespace tavolin::tvl
