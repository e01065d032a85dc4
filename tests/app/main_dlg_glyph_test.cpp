// The window without the GB2312 glyph file, in a program of its own: it fixes the font folder
// of its process.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "font/font_maker.h"
#include "font/font_registry.h"
#include "model/font_catalog.h"
#include "tests/app/fake_main_view.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::FakeMainView;
using test::FakeSettingsView;

// Four files at once without the GB2312 glyph file: the dialog offers the first file's
// Cyrillic, and the two Chinese files, which keep their own guess, are named in one message
// with the reason and 生成字形文件; made there, the glyph file gives them their font at once.
TEST(MainDlgGlyphFileTest, BooksWithoutTheirGlyphFileAreNamedAndAddedOnceItIsMade) {
  if (access(kDefaultUnifontHex, R_OK) != 0) GTEST_SKIP() << "Unifont is not installed";
  // This program reads one font folder of its own, empty at first, and builds into its own
  // temporary folder.
  test::TempDir fonts, sources, tmp;
  const test::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  std::filesystem::create_directory(fonts.path() / "font");
  SetFontDirectory((fonts.path() / "font").string());
  CFontCatalog own;
  own.Build();
  ASSERT_FALSE(own.DefaultFontFor(kGb2312));
  FakeMainView view;
  StartupRequest request;
  CMainDlg window(view, own, request);
  window.OnInitDialog();

  const std::vector<std::string> files = {
      sources.Write("voina.txt",
                    "\xd0\x92\xd0\xbe\xd0\xb9\xd0\xbd\xd0\xb0 \xd0\xb8 "
                    "\xd0\xbc\xd0\xb8\xd1\x80. \xd0\xa2\xd0\xbe\xd0\xbb\xd1\x81"
                    "\xd1\x82\xd0\xbe\xd0\xb9.\n"),
      sources.Write("shu.txt",
                    "\xd6\xd0\xce\xc4\xca\xe9\xa1\xa3\xce\xd2\xc3\xc7\xb5\xc4"
                    "\xca\xe9\xa1\xa3\n"),
      sources.Write("help.fb2",
                    "<FictionBook><description><title-info><book-title>\xe5\xb8\xae"
                    "\xe5\x8a\xa9</book-title></title-info></description><body><p>"
                    "\xe4\xb8\xad\xe6\x96\x87\xe7\x9a\x84\xe4\xb9\xa6\xe3\x80"
                    "\x82</p></body></FictionBook>"),
      sources.Write("plain.txt", "The quick brown fox jumps over the lazy dog.\n")};
  view.fileDialogAnswer = files;
  view.settingsScript = [](FakeSettingsView& s) { return s.ClickOk(); };  // as offered
  view.choiceAnswer = 1;                                                  // 关闭
  window.OnAdd();
  ASSERT_TRUE(view.WaitIdle(window));
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(view.questions[0],
            "这些文件没有加入清单：\n" + files[1] +
                "：中文简体（GB2312）的书需要 GB2312 字形文件 GB2312X16.fft，"
                "现在还没有\n" +
                files[2] +
                "：中文简体（GB2312）的书需要 GB2312 字形文件 GB2312X16.fft，"
                "现在还没有\n\n"
                "点“生成字形文件”用已安装的 Unifont 生成它（如同 tvl gb2312-font）。");
  EXPECT_EQ(view.choicesAsked[0], (std::vector<std::string>{"生成字形文件", "关闭"}));
  ASSERT_EQ(window.Books().Count(), 2);
  EXPECT_EQ(window.Books().At(0).sourcePath, files[0]);
  EXPECT_EQ(window.Books().At(1).sourcePath, files[3]);

  view.choiceAnswer = 0;  // 生成字形文件
  window.OnAdd();
  ASSERT_TRUE(view.WaitIdle(window));
  ASSERT_EQ(window.Books().Count(), 6);
  for (int i : {3, 4}) {
    EXPECT_EQ(window.Books().At(i).codePage, kGb2312) << i;
    EXPECT_EQ(window.Books().At(i).fontFamily, "GB2312X16") << i;
    EXPECT_EQ(window.Books().At(i).buildFailure, "") << i;
  }
  EXPECT_TRUE(std::filesystem::exists(fonts.path() / "font/GB2312X16.fft"));
  EXPECT_TRUE(own.DefaultFontFor(kGb2312));
  window.OnClose();
  view.Seal();
  EXPECT_EQ(view.Violations(), 0);
}

}  // namespace
}  // namespace tavolin
