// The preview dialog's logic: which page each key turns to, and what the view is shown.
#include "app/preview_dlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "book/book_builder.h"
#include "model/progress_reporter.h"
#include "model/string_table.h"
#include "tests/app/fake_main_view.h"
#include "tests/book/decoded_pages.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::FakePreviewView;

class PreviewDlgTest : public ::testing::Test {
 protected:
  // A book of `lines` numbered lines in the built-in "normal" font: 14 lines a page.
  std::unique_ptr<CPageRenderer> Book(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "Line " + std::to_string(i) + "\r\n";
    const std::string source = dir_.Write("book.txt", text);
    NullProgressReporter quiet;
    std::string failure;
    EXPECT_TRUE(
        BuildBookFile(source, built_, "Book", kLatin1, "QZInternal", "normal", quiet, &failure))
        << failure;
    EXPECT_EQ(test::DecodedPagesMismatch(test::ReadFile(built_)), "");
    std::string error;
    auto renderer = CPageRenderer::Open(built_, &error);
    EXPECT_TRUE(renderer) << error;
    return renderer;
  }
  void TearDown() override {
    if (!built_.empty()) std::filesystem::remove(built_);
  }
  static std::string Text(int id) { return LoadResourceString(id); }

  test::TempDir dir_;
  std::string built_;
};

TEST_F(PreviewDlgTest, KeysTurnToTheirPageAndTheViewShowsItWithItsNumber) {
  CPreviewDlg dlg(Book(14 * 25), "Book", Text);  // 25 full pages
  ASSERT_EQ(dlg.PageCount(), 25u);
  FakePreviewView view;
  dlg.OnInitDialog(view);
  EXPECT_EQ(view.caption, "预览 - Book");
  EXPECT_EQ(view.pageText, "第 1 页，共 25 页");

  struct Step {
    PreviewKey key;
    uint32_t page;  // 1-based, after the key
  };
  // Each step starts from the page the one before it left. Page keys move by ten and stop at the
  // ends: 22 + 10 gives 25, and 5 - 10 gives 1.
  const Step steps[] = {
      {PreviewKey::kBack, 1},      {PreviewKey::kOn, 2},        {PreviewKey::kPageDown, 12},
      {PreviewKey::kPageDown, 22}, {PreviewKey::kPageDown, 25}, {PreviewKey::kOn, 25},
      {PreviewKey::kPageUp, 15},   {PreviewKey::kBack, 14},     {PreviewKey::kHome, 1},
      {PreviewKey::kEnd, 25},      {PreviewKey::kPageUp, 15},   {PreviewKey::kPageUp, 5},
      {PreviewKey::kPageUp, 1},
  };
  std::string error;
  // The dialog owns the first renderer, so a second one on the same built file supplies the
  // expected pixels.
  auto reference = CPageRenderer::Open(built_, &error);
  ASSERT_TRUE(reference) << error;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.page);
    dlg.OnKey(step.key);
    // CurrentPage counts from 0, while the table and the page text count from 1.
    EXPECT_EQ(dlg.CurrentPage() + 1, step.page);
    EXPECT_EQ(view.pageText, "第 " + std::to_string(step.page) + " 页，共 25 页");
    PageRaster expected;
    ASSERT_TRUE(reference->DrawPage(step.page - 1, expected, &error));
    for (int y = 0; y < PageRaster::kSize; ++y)
      ASSERT_EQ(std::memcmp(view.shown.Row(y), expected.Row(y), PageRaster::kRowBytes), 0)
          << "row " << y;
  }
}

// The page number field jumps to a page (a number beyond the book to its end) and follows every
// turn; the wheel turns a page a notch.
TEST_F(PreviewDlgTest, PageNumberFieldAndWheelTurnPages) {
  CPreviewDlg dlg(Book(14 * 25), "Book", Text);
  FakePreviewView view;
  dlg.OnInitDialog(view);
  EXPECT_EQ(view.pageNumber, 1u);
  EXPECT_EQ(view.pageNumberLimit, 25u);
  const struct {
    const char* what;
    std::function<void()> act;
    uint32_t page;
  } steps[] = {
      {"go to 17", [&] { dlg.OnGoTo(17); }, 17},
      {"go to 0", [&] { dlg.OnGoTo(0); }, 1},
      {"go beyond", [&] { dlg.OnGoTo(4000000000u); }, 25},
      {"wheel back 3", [&] { dlg.OnWheel(3); }, 22},
      {"wheel on 1", [&] { dlg.OnWheel(-1); }, 23},
      {"wheel on far", [&] { dlg.OnWheel(-1000); }, 25},
      {"wheel back far", [&] { dlg.OnWheel(2147483647); }, 1},
      {"key on", [&] { dlg.OnKey(PreviewKey::kOn); }, 2},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(dlg.CurrentPage() + 1, step.page);
    EXPECT_EQ(view.pageNumber, step.page);
    EXPECT_EQ(view.pageText, "第 " + std::to_string(step.page) + " 页，共 25 页");
  }
}

TEST_F(PreviewDlgTest, ABookWithoutPagesShowsAnEmptyScreenAndSaysSo) {
  CPreviewDlg dlg(Book(0), "Empty", Text);
  FakePreviewView view;
  dlg.OnInitDialog(view);
  EXPECT_EQ(view.pageText, "这本书没有页");
  EXPECT_EQ(view.shows, 1);
  for (PreviewKey key : {PreviewKey::kOn, PreviewKey::kEnd, PreviewKey::kPageDown}) dlg.OnKey(key);
  EXPECT_EQ(dlg.CurrentPage(), 0u);
  // Still the one show from OnInitDialog: with no page to turn to, keys must not draw again.
  EXPECT_EQ(view.shows, 1);
}

}  // namespace
}  // namespace tavolin
