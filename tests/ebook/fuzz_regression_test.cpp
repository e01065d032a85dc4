// Documents from the fuzzer (tests/fuzz/ebook_fuzz.cpp), kept as regression cases of faults it
// found.
#include <gtest/gtest.h>

#include <string>

#include "ebook/ebook_reader.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

// Bytes that are no UTF-8 in an XHTML document: the XML parser stops at them, the HTML parser
// that reads the document instead passed them on as a sequence beyond U+10FFFF, and the text
// was no longer UTF-8 (the build then failed on its own temporary file). Each such byte is
// U+FFFD now.
TEST(EbookFuzzRegression, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  test::TempDir dir;
  const std::string path = dir.Write(
      "page.xhtml",
      "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>山路<ruby>"
      "を<rt>x</rt></\xFF\xFF\xFF\xFF>\n登る &mdash;</p><div hidden=\"\">h</div></body></html>");
  std::string text, failure;
  EbookInfo info;
  ASSERT_TRUE(ReadEbook(
      path, *FindInputFormat("xhtml"), {},
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      info, &failure))
      << failure;
  EXPECT_EQ(text, "山路を\uFFFD\uFFFD\uFFFD\uFFFD> 登る —\n");
}

}  // namespace
}  // namespace tavolin
