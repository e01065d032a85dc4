#include "app/qt/qt_platform.h"

#include <QTimer>

#include "app/main_dlg.h"
#include "app/qt/about_box.h"
#include "app/qt/artwork.h"
#include "app/qt/main_window.h"
#include "app/qt/stop_signals.h"

namespace tavolin {

void QtPlatform::EnableControlLook() {
  if (!QApplication::instance()) app_ = std::make_unique<QApplication>(argc_, argv_);
  QApplication::setOrganizationName(QStringLiteral("Tavolin"));
  QApplication::setApplicationName(QString::fromLatin1(kFileDescription));
  QApplication::setApplicationVersion(QString::fromLatin1(kFileVersion));
  QApplication::setWindowIcon(TavolinIcon());
  translations_ = std::make_unique<Translations>();
}

std::unique_ptr<MainView> QtPlatform::CreateMainView() {
  return std::make_unique<MainWindow>();
}

void QtPlatform::RunModal(MainView& view, CMainDlg& dlg) {
  auto& window = static_cast<MainWindow&>(view);
  window.Attach(dlg);
  // Posted: exec's event loop delivers it first thing, once the window is on screen. Qt owns
  // and frees the posted call, which the analyser does not follow.
  QMetaObject::invokeMethod(  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
      &window, [&dlg] { dlg.OnFirstShow(); }, Qt::QueuedConnection);
  // A signal ends the run as closing does, minus the question; every loop then returns, also
  // those of dialogs open over the window.
  StopSignals stopSignals([&dlg] {
    if (!dlg.TornDown()) dlg.OnClose();
    QCoreApplication::exit(0);
  });
  QTimer idle;
  if (quitWhenIdle_) {
    // Idle is also no dialog open over the window: the settings dialog of the files to add
    // comes before any worker runs, and must not lose its window.
    QObject::connect(&idle, &QTimer::timeout, &window, [&] {
      if (!dlg.WorkersRunning() && QApplication::activeModalWidget() == &window) window.accept();
    });
    idle.start(100);
  }
  window.exec();
}

}  // namespace tavolin
