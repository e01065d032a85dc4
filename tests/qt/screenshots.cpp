// Makes the pictures of docs/: the main window with three books, the book settings dialog and
// the preview dialog, in Chinese and in English (NAME-en.png), drawn on the offscreen platform,
// and the icon for installing.
// Usage: tavolin-screenshots OUTPUT_DIR SAMPLE_DIR [ICON_PNG]
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/book_settings_dlg.h"
#include "app/command_line.h"
#include "app/main_dlg.h"
#include "app/qt/artwork.h"
#include "app/qt/book_settings_dialog.h"
#include "app/qt/main_window.h"
#include "app/qt/preview_dialog.h"
#include "app/qt/translation.h"
#include "book/page_renderer.h"
#include "book/source_examination.h"
#include "model/font_catalog.h"
#include "model/string_table.h"

namespace {

// Draws the window, the settings dialog and the preview into OUT/NAME{suffix}.png, in the
// language the installed translations give.
bool Shoot(tavolin::CFontCatalog& catalog, const std::string& out, const std::string& samples,
           const std::string& suffix) {
  // Each picture shows the window as it first opens: no list, size or port of an earlier run,
  // the other language's shots included.
  QSettings().clear();
  tavolin::StartupRequest request;
  request.portName = "COM1";
  tavolin::MainWindow window;
  tavolin::CMainDlg dlg(window, catalog, request);
  window.Attach(dlg);

  struct Sample {
    const char* file;
    tavolin::CodePage codePage;
    const char* text;
  };
  const Sample books[] = {
      {"/alice.txt", tavolin::kLatin1,
       "Alice was beginning to get very tired of sitting by her sister on the bank, and of "
       "having nothing to do: once or twice she had peeped into the book her sister was "
       "reading, but it had no pictures or conversations in it, \"and what is the use of a "
       "book,\" thought Alice, \"without pictures or conversations?\"\r\n"
       "So she was considering in her own mind (as well as she could, for the hot day made "
       "her feel very sleepy and stupid), whether the pleasure of making a daisy-chain would "
       "be worth the trouble of getting up and picking the daisies, when suddenly a White "
       "Rabbit with pink eyes ran close by her.\r\n"},
      {"/chekhov.txt", tavolin::kCyrillic,
       "\xc4\xe0\xec\xe0 \xf1 \xf1\xee\xe1\xe0\xf7\xea\xee\xe9."},
      {"/journey.txt", tavolin::kLatin1,
       "It was a dark and stormy night; the rain fell in torrents."},
  };
  std::vector<tavolin::CBookEntry> entries;
  for (const Sample& sample : books) {
    const std::string path = samples + sample.file;
    std::ofstream(path, std::ios::binary) << sample.text;
    tavolin::CBookEntry entry;
    entry.sourcePath = path;
    entry.codePage = sample.codePage;
    entry.source = tavolin::ExamineSource(entry.sourcePath, entry.inputEncoding);
    if (entry.CompleteEntry(catalog)) entries.push_back(entry);
  }
  window.show();
  dlg.StartConversion(entries, false);
  window.RunEventLoopUntil([&] { return !dlg.WorkersRunning(); });
  window.BookList()->topLevelItem(1)->setSelected(true);
  dlg.OnListClick();
  QEventLoop settle;
  QTimer::singleShot(200, &settle, &QEventLoop::quit);
  settle.exec();
  bool ok = window.grab().save(QString::fromLocal8Bit(out + "/main-window" + suffix + ".png"));

  tavolin::CBookSettingsDlg settings(catalog, dlg.Books().At(1),
                                     tavolin::CBookSettingsDlg::Mode::kEdit);
  tavolin::BookSettingsDialog dialog(settings, &window);
  dialog.show();
  QTimer::singleShot(200, &settle, &QEventLoop::quit);
  settle.exec();
  ok = dialog.grab().save(QString::fromLocal8Bit(out + "/settings-dialog" + suffix + ".png")) && ok;
  dialog.close();

  std::string error;
  auto renderer = tavolin::CPageRenderer::Open(dlg.Books().At(0).builtPath, &error);
  if (!renderer) {
    std::fprintf(stderr, "tavolin-screenshots: %s\n", error.c_str());
    return false;
  }
  tavolin::CPreviewDlg previewLogic(std::move(renderer), dlg.Books().At(0).bookName, [](int id) {
    return tavolin::TranslateText(tavolin::LoadResourceString(id));
  });
  tavolin::PreviewDialog preview(previewLogic, &window);
  preview.show();
  QTimer::singleShot(200, &settle, &QEventLoop::quit);
  settle.exec();
  ok = preview.grab().save(QString::fromLocal8Bit(out + "/preview-dialog" + suffix + ".png")) && ok;
  preview.close();
  window.done(0);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: tavolin-screenshots OUTPUT_DIR SAMPLE_DIR [ICON_PNG]\n");
    return 2;
  }
  const std::string out = argv[1];
  const std::string samples = argv[2];
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QStandardPaths::setTestModeEnabled(true);

  tavolin::CFontCatalog catalog;
  catalog.Build();
  bool ok = Shoot(catalog, out, samples, "");
  {
    tavolin::Translations english({true, QLocale(QLocale::English)});
    ok = english.English() && Shoot(catalog, out, samples, "-en") && ok;
  }
  if (argc == 4) {
    ok = tavolin::TavolinIcon().pixmap(128, 128).save(QString::fromLocal8Bit(argv[3])) && ok;
  }
  return ok ? 0 : 1;
}
