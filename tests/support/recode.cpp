#include "tests/support/recode.h"

#include <gtest/gtest.h>

#include "platform/text_codec.h"

namespace tavolin::test {

std::string Recode(const std::string& text, const char* from, const char* to) {
  TextCodec codec(to, from);
  EXPECT_TRUE(codec.IsOpen()) << from << " -> " << to;
  std::string out;
  EXPECT_TRUE(codec.ConvertAll(text, out)) << from << " -> " << to;
  return out;
}

}  // namespace tavolin::test
