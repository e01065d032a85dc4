// The typeset stage on long texts, which it typesets two stretches at a time (the second by a
// typesetter Ahead on a std::thread of its own): its text and pages are those of one
// typesetter going through the text from start to end, also where pages end on tab stops and
// pages hold more than the layout's view.
#include "book/typeset_stage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "book/book_font.h"
#include "book/language_guess.h"
#include "tests/support/font_dir_environment.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/recode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wrapped_texts.h"

namespace tavolin {
namespace {

const auto* const kEnvironment = test::AddFontDirEnvironment([](const std::filesystem::path& dir) {
  std::ofstream(dir / "GB2312X16.fft", std::ios::binary) << test::Gb2312File();
});

class Collect final : public TextSink {
 public:
  bool Write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  bool Finish() override {
    finished = true;
    return true;
  }
  std::string text;
  bool finished = false;
};

struct Sequential {
  std::string text;
  std::vector<uint32_t> pages;
  TypesetCounts counts;
};

Sequential TypesetAtOnce(const std::string& text, CodePage codePage, const std::string& language) {
  std::unique_ptr<PageLayout> layout = PageLayout::Create();
  layout->SetRect(0, 0, 160, 160);
  layout->SetFont(CachedDefaultFont(codePage));
  const std::string path = language.empty() ? "" : HyphenationDictionaryFor(language);
  const std::unique_ptr<Hyphenator> hyphenator =
      path.empty() ? nullptr : Hyphenator::Open(path, codePage);
  Typesetter typesetter(*layout, codePage, hyphenator.get());
  Sequential done;
  typesetter.Feed(text, done.text);
  typesetter.Finish(done.text);
  done.pages = *typesetter.Pages();
  done.counts = typesetter.Counts();
  return done;
}

TEST(TypesetStageTest, LongTextsAsOneTypesetterSetsThem) {
  const std::string french = test::WithCrLf(test::ManualParagraphs("fr", "bash", kLatin1, 400000));
  const std::string chinese = test::ManualParagraphs("zh_CN", "bash", kGb2312, 400000);
  ASSERT_GT(french.size(), 50000u);
  ASSERT_GT(chinese.size(), 50000u);
  std::mt19937 random(34);
  // Tabs that carry the pen to the edge now and then end a page's last line; runs of glyphs
  // without width make pages of more than 1280 bytes.
  auto sprinkled = [&](const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
      const size_t take = 1 + random() % 3000;
      out += text.substr(at, take);
      at += take;
      out += random() % 2 ? std::string(30, '\t') : std::string(2000, '\x02');
    }
    return out;
  };
  const struct {
    const char* what;
    std::string text;
    CodePage codePage;
    std::string language;  // empty: guessed by the stage
  } cases[] = {
      {"French", french, kLatin1, ""},
      {"French with tabs and glyphs without width", sprinkled(french), kLatin1, "fr"},
      {"Chinese", chinese, kGb2312, ""},
      {"Chinese with tabs and glyphs without width", sprinkled(chinese), kGb2312, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    while (text.size() < (5u << 20)) text += c.text;
    TypesetReport report;
    Collect out;
    {
      TypesetStage stage(out, c.codePage, "", "", c.language, &report);
      for (size_t at = 0; at < text.size(); at += 65536)
        ASSERT_TRUE(stage.Write(std::string_view(text).substr(at, 65536)));
      ASSERT_TRUE(stage.Finish());
    }
    EXPECT_TRUE(out.finished);
    const Sequential once = TypesetAtOnce(
        text, c.codePage, c.language.empty() ? GuessLanguage(text, c.codePage) : c.language);
    ASSERT_EQ(out.text.size(), once.text.size());
    EXPECT_TRUE(out.text == once.text);
    ASSERT_TRUE(report.pages);
    EXPECT_TRUE(*report.pages == once.pages);
    EXPECT_EQ(report.counts.lines, once.counts.lines);
    EXPECT_EQ(report.counts.spaces, once.counts.spaces);
    EXPECT_EQ(report.counts.hyphenated, once.counts.hyphenated);
    EXPECT_EQ(report.counts.marks, once.counts.marks);
    // Half the lines or so were typeset ahead, but for the stretches where pages end on tab
    // stops or hold more than the view: those were typeset again.
    if (std::string(c.what).find("tabs") == std::string::npos) {
      EXPECT_GT(report.counts.ahead, once.counts.lines / 3);
    }
  }
}

// A next stage that takes the first piece it is given and refuses the rest, as a full disk does.
class RefuseAfterOne final : public TextSink {
 public:
  bool Write(std::string_view) override { return writes++ == 0; }
  bool Finish() override { return true; }
  int writes = 0;
};

TEST(TypesetStageTest, ARefusedTextStopsTheStageWhileAStretchIsSetAhead) {
  const std::string english = test::WithCrLf(test::ManualParagraphs("", "bash", kLatin1, 400000));
  ASSERT_GT(english.size(), 50000u);
  std::string text;
  while (text.size() < (2u << 20)) text += english;
  RefuseAfterOne out;
  bool refused = false;
  {
    TypesetStage stage(out, kLatin1, "", "", "en");
    for (size_t at = 0; at < text.size() && !refused; at += 65536)
      refused = !stage.Write(std::string_view(text).substr(at, 65536));
    // The stage goes, its stretch ahead perhaps still being set: that thread ends with it.
  }
  EXPECT_TRUE(refused);
  EXPECT_GE(out.writes, 2);
}

}  // namespace
}  // namespace tavolin
