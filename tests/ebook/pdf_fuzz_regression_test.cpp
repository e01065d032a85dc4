// Inputs from the PDF fuzzer (tests/fuzz/pdf_fuzz.cpp), kept as regression cases of the faults
// it found.
#include <gtest/gtest.h>

#include <string>

#include "ebook/ebook_reader.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

// The fuzzer's first seed, a PDF whose font is not embedded (Courier): asking the library for
// the words' fonts had it look each font up in the system's font configuration for every
// page, and that lookup leaked on every run (LeakSanitizer). The words are read without their
// fonts now; the sanitizer build runs this test with leak checking.
TEST(PdfFuzzRegression, AFontThatIsNotEmbeddedLeaksNothing) {
  test::TempDir dir;
  test::PdfFixture pdf;
  pdf.title = "T";
  pdf.pages = {test::PdfLinesFrom(100, {"A line of the text that fills it to the right", "end."})};
  const std::string path = dir.Write("book.pdf", test::MakePdf(pdf));
  std::string text, failure;
  EbookInfo info;
  ASSERT_TRUE(ReadEbook(
      path, *FindInputFormat("pdf"), {},
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      info, &failure))
      << failure;
  EXPECT_EQ(text, "T\n\nA line of the text that fills it to the right end.\n");
}

}  // namespace
}  // namespace tavolin
