// Every list of the formats a book's source may come in names every row of the table
// (ebook/input_format.h): a format added as a row that a list leaves out fails here, naming
// the list and the extension.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/command_line.h"
#include "ebook/input_format.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tvl_runner.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/usage_text.h"

namespace tavolin {
namespace {

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(TAVOLIN_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << relative;
  return text.str();
}

// The part of `text` from the line that starts with `heading` to the next such heading line
// (`next`, e.g. "\n## "), the whole text when `heading` is empty.
std::string Section(const std::string& text, const std::string& heading, const std::string& next) {
  if (heading.empty()) return text;
  const size_t start = text.find(heading);
  EXPECT_NE(start, std::string::npos) << heading;
  if (start == std::string::npos) return "";
  const size_t end = text.find(next, start + heading.size());
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct List {
  const char* what;
  std::string text;
  bool textRow;  // whether the list names the text row's extension too
};

TEST(InputFormats, EveryListNamesEveryFormat) {
  const std::string readme = SourceFile("README.md");
  const std::string tvlPage = SourceFile("packaging/man/tvl.1");
  test::TempDir dir;
  const test::TvlRunner tvl(dir.path() / "work", dir.path() / "tmp");
  const test::TvlOutcome formats = tvl.Run({"formats"});
  ASSERT_EQ(formats.status, 0) << formats.err;
  const List lists[] = {
      {"tvl formats", formats.out, true},
      {"tvl text --help", tvl::UsageText(tvl::kTextCommand), false},
      {"tavolin --help", *InformationRequested({"--help"}, "0"), true},
      {"README.md, E-books", Section(readme, "### E-books", "\n### "), false},
      {"tvl.1, E-BOOKS", Section(tvlPage, ".SH E-BOOKS", "\n.SH "), false},
      {"tavolin.1", SourceFile("packaging/man/tavolin.1"), true},
      {"docs/window.md", SourceFile("docs/window.md"), true},
  };
  for (const InputFormat& format : InputFormats()) {
    for (const std::string& extension : format.Extensions()) {
      for (const List& list : lists) {
        if (&format == &TextFormat() && !list.textRow) continue;
        EXPECT_NE(list.text.find(extension), std::string::npos)
            << list.what << " does not name " << extension << " (" << format.id << ")";
      }
    }
    EXPECT_NE(formats.out.find(format.reads), std::string::npos) << format.id;
  }
}

// The completion offers a book, or a source to build first, for tvl render's first operand.
TEST(InputFormats, TheCompletionOffersEverySourceToRender) {
  const std::string completion = SourceFile("packaging/completion/tvl");
  const std::string pattern = Section(completion, "    render)", "      ;;");
  for (const InputFormat& format : InputFormats()) {
    for (const std::string& extension : format.Extensions()) {
      // "_filedir '@(tvl|txt|epub|...)'": the last part of a name such as .fb2.zip is enough.
      const std::string last = extension.substr(extension.rfind('.') + 1);
      EXPECT_NE(pattern.find("|" + last), std::string::npos) << extension;
    }
  }
}

}  // namespace
}  // namespace tavolin
