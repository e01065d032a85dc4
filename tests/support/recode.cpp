#include "tests/support/recode.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace tavolin::test {

std::string Recode(const std::string& text, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // Four bytes a byte hold any of the conversions the tests make (UTF-16 and UTF-8 included).
  std::string in = text, out(text.size() * 4 + 16, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  EXPECT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1))
      << from << " -> " << to;
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace tavolin::test
