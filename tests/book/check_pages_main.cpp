// tavolin-check-pages BOOK [FONT_DIR]: exit 0 when the pages of BOOK, laid out while its text was
// encoded, are those that laying the text decoded back out again gives; 1, saying what differs,
// otherwise. The end-to-end tests run it on every book that tvl builds for them, in tvl's working
// directory and environment, so that it finds the fonts tvl found.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "font/font_registry.h"
#include "tests/book/decoded_pages.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: tavolin-check-pages BOOK [FONT_DIR]\n");
    return 2;
  }
  if (argc == 3) tavolin::SetFontDirectory(argv[2]);
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "%s: cannot read it\n", argv[1]);
    return 1;
  }
  const std::string mismatch = tavolin::test::DecodedPagesMismatch(bytes);
  if (mismatch.empty()) return 0;
  std::fprintf(stderr, "%s: %s\n", argv[1], mismatch.c_str());
  return 1;
}
