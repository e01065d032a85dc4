#include "link/link_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavolin {
namespace {

TEST(LinkTraceTest, HexDumpCutsAfterTheLimitAndCountsTheBytes) {
  const std::vector<uint8_t> bytes = {0x0A, 0x0B, 0x01, 0xF3, 0x00};
  EXPECT_EQ(HexDump(bytes), "0A 0B 01 F3 00");
  EXPECT_EQ(HexDump(bytes, 5), "0A 0B 01 F3 00");
  EXPECT_EQ(HexDump(bytes, 2), "0A 0B ... (5 bytes)");
  EXPECT_EQ(HexDump(bytes, 0), " ... (5 bytes)");
  EXPECT_EQ(HexDump({}), "");
  EXPECT_EQ(HexByte(0xAB), "AB");
}

// Each shown text reads back into its bytes: nothing but \xNN stands for two things.
TEST(LinkTraceTest, PrintableShowsEveryOtherByteAsItsHexValue) {
  struct Case {
    std::string bytes, shown;
  };
  const Case cases[] = {
      {"./Book.tvl", "./Book.tvl"},
      {"/system/font/a b~", "/system/font/a b~"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"back\\slash", "back\\x5Cslash"},
      {"say \"hi\"", "say \\x22hi\\x22"},
      {"\x1F\x7F\x80\xFF", "\\x1F\\x7F\\x80\\xFF"},
      {"\xC3\xA9t\xC3\xA9", "\\xC3\\xA9t\\xC3\\xA9"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.bytes), c.shown) << c.shown;
}

}  // namespace
}  // namespace tavolin
