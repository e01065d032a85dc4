// Start tags held to their first attributes, read as the parsers read markup: what is no tag
// (comments, CDATA, scripts) and values that hold ">" are left as they are.
#include "ebook/tag_attributes.h"

#include <gtest/gtest.h>

namespace tavolin {
namespace {

TEST(TagAttributes, TagsPastTheLimitKeepTheirFirstAttributes) {
  const struct {
    const char* markup;
    const char* capped;  // null: nothing to cut
  } cases[] = {
      {"<p a=\"1\" b='2' c=\"3\" d=4>x</p>", "<p a=\"1\" b='2'>x</p>"},
      {"<br a b c/><hr a\nb\tc />", "<br a b/><hr a\nb/>"},
      {"<p a=\">\" b=\"/>\" c>t</p>", "<p a=\">\" b=\"/>\">t</p>"},
      {"<P A = 1 B = 2 C = 3>", "<P A = 1 B = 2>"},
      {"<p a b>two are allowed</p>", nullptr},
      {"<!-- <p a b c> --><![CDATA[<p a b c>]]><?pi <p a b c>?>", nullptr},
      {"<script>if (x<y a b c) z = 1;</script><STYLE>a<b c d e</Style>", nullptr},
      {"<style/><p a b c>", "<style/><p a b>"},
      {"<p a=\"never closed b c d", nullptr},
      {"text < a b c d > more", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markup);
    std::string capped = "untouched";
    const size_t cut = CapAttributes(c.markup, 2, capped);
    if (!c.capped) {
      EXPECT_EQ(cut, 0u);
      EXPECT_EQ(capped, "untouched");
    } else {
      EXPECT_GE(cut, 1u);
      EXPECT_EQ(capped, c.capped);
    }
  }
}

TEST(TagAttributes, EveryTagPastTheLimitIsCounted) {
  std::string capped;
  EXPECT_EQ(CapAttributes("<a x y z><b x><c x y z w></c></b></a>", 2, capped), 2u);
  EXPECT_EQ(capped, "<a x y><b x><c x y></c></b></a>");
}

}  // namespace
}  // namespace tavolin
