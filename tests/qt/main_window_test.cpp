// The Qt views driven on the offscreen platform: the main window with its logic and real
// workers, the book settings dialog, the About box, and a download to handheld-sim.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <memory>

#include "app/book_settings_dlg.h"
#include "app/command_line.h"
#include "app/main_dlg.h"
#include "app/qt/about_box.h"
#include "app/qt/book_settings_dialog.h"
#include "app/qt/main_window.h"
#include "app/qt/preview_dialog.h"
#include "app/qt/qt_platform.h"
#include "app/qt/translation.h"
#include "app/tavolin_app.h"
#include "book/source_examination.h"
#include "model/font_catalog.h"
#include "model/string_table.h"
#include "tests/support/scoped_env.h"

using namespace tavolin;

namespace {

// Runs `action` on the next modal dialog once it is shown (the test's stand-in for the user).
// The main window itself, when run modally as the program runs it, is not such a dialog.
void OnNextModal(std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && !qobject_cast<MainWindow*>(modal)) {
      timer->stop();
      timer->deleteLater();
      action(modal);
    }
  });
  timer->start(10);
}

// Runs `action` on the next pop-up menu once it is open. The menu is closed afterwards unless
// the action closed it, so that a failed check never leaves the test waiting inside it.
void OnNextPopup(std::function<void(QMenu*)> action) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      timer->stop();
      timer->deleteLater();
      QPointer<QMenu> open(menu);
      action(menu);
      if (open && open->isVisible()) open->close();
    }
  });
  timer->start(10);
}

QPushButton* ButtonWithText(QWidget* parent, const QString& text) {
  for (auto* button : parent->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

QString HandheldSim() {
  return QStringLiteral(TAVOLIN_BIN_DIR "/handheld-sim");
}

// The process's address space in kB (VmSize), which grows by a whole stack for each thread that
// has ended but was never joined.
long AddressSpaceKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmSize:")) return line.mid(7).trimmed().split(' ').value(0).toLong();
  }
  return -1;
}

// A CJK character: a text that holds one was not translated into English.
bool HasChinese(const QString& text) {
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return true;
  }
  return false;
}

// The patterns of the e-book entry of the file filter, as the format table gives them; that
// the table's extensions are all there is the table's test.
QString EbookPatterns() {
  for (const SourceFileFilter& entry : SourceFileFilters())
    if (entry.word == "电子书") return QString::fromStdString(entry.patterns);
  return QString();
}

// The patterns of 所有书籍, the filter the file dialog opens on: every format's, *.txt first.
QString AllBooksPatterns() {
  const std::vector<SourceFileFilter> filters = SourceFileFilters();
  return filters.empty() || filters.front().word != "所有书籍"
             ? QString()
             : QString::fromStdString(filters.front().patterns);
}

// Every text a user can see on `widget` and its children: titles, labels, buttons, group
// boxes, list headings and rows, combo box items, actions.
QStringList VisibleTexts(QWidget* widget) {
  QStringList texts = {widget->windowTitle()};
  for (auto* label : widget->findChildren<QLabel*>()) texts << label->text();
  for (auto* button : widget->findChildren<QAbstractButton*>()) texts << button->text();
  for (auto* group : widget->findChildren<QGroupBox*>()) texts << group->title();
  for (auto* combo : widget->findChildren<QComboBox*>()) {
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  }
  for (auto* tree : widget->findChildren<QTreeWidget*>()) {
    for (int i = 0; i < tree->columnCount(); ++i) texts << tree->headerItem()->text(i);
  }
  for (auto* action : widget->findChildren<QAction*>()) texts << action->text();
  return texts;
}

// A main window whose message boxes only count, so that runs need no one to close them.
class QuietWindow : public MainWindow {
 public:
  void ShowMessageBox(const std::string& text) override { messages.push_back(text); }
  void ShowDetailedMessageBox(const std::string& text, const std::string& details) override {
    messages.push_back(text);
    details_.push_back(details);
  }
  void SetControlText(MainControl control, const std::string& text) override {
    if (control == MainControl::kTransferCount && !text.empty())
      transferCounts << QString::fromStdString(text);
    MainWindow::SetControlText(control, text);
  }
  std::vector<std::string> messages;
  std::vector<std::string> details_;
  QStringList transferCounts;  // each text beside the bar, in order
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  CFontCatalog catalog_;
  QTemporaryDir dir_;

  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
  }
  // Starts handheld-sim with `store` on a pty named `linkName` in the test's directory, with the
  // `extra` switches too, and makes that pty the device that `portVariable` names.
  bool StartHandheld(QProcess& sim, const QString& store, const QString& linkName,
                     const char* portVariable, const QStringList& extra = {}) {
    const QString link = dir_.filePath(linkName);
    sim.start(HandheldSim(),
              QStringList{QStringLiteral("--store"), store, QStringLiteral("--pty"), link} + extra);
    if (!sim.waitForReadyRead(10000) || !sim.readAllStandardOutput().startsWith("ready"))
      return false;
    qputenv(portVariable, link.toLocal8Bit());
    return true;
  }
  // A book of 30 full pages of numbered lines.
  CBookEntry LongBook() {
    CBookEntry entry;
    QByteArray text;
    for (int i = 1; i <= 14 * 30; ++i) text += "Line " + QByteArray::number(i) + "\r\n";
    entry.sourcePath = Write("long.txt", text).toStdString();
    entry.codePage = kLatin1;
    entry.source = ExamineSource(entry.sourcePath, entry.inputEncoding);
    entry.CompleteEntry(catalog_);
    return entry;
  }
  CBookEntry Book(const QString& name) {
    CBookEntry entry;
    entry.sourcePath = Write(name, "Some words for a page or two. ").toStdString();
    entry.codePage = kLatin1;
    entry.source = ExamineSource(entry.sourcePath, entry.inputEncoding);
    entry.CompleteEntry(catalog_);
    return entry;
  }

 private slots:
  void initTestCase() {
    // What the window remembers goes to a test location, not the user's settings, under the
    // names the program gives itself, so that each test starts from none (init).
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setOrganizationName(QStringLiteral("Tavolin"));
    QApplication::setApplicationName(QStringLiteral("Tavolin"));
    catalog_.Build();
  }
  // Each test starts without a remembered port.
  void init() { QSettings().clear(); }

  void RowsAndEnabledStatesFollowTheLogic() {
    MainWindow window;
    StartupRequest request;
    CMainDlg dlg(window, catalog_, request);
    window.Attach(dlg);
    window.show();

    QCOMPARE(window.windowTitle(), QStringLiteral("Tavolin"));
    QComboBox* ports = window.PortList();
    QCOMPARE(ports->count(), 11);
    QCOMPARE(ports->itemText(0), QStringLiteral("USB"));
    QCOMPARE(ports->itemText(10), QStringLiteral("COM10"));
    QCOMPARE(ports->currentIndex(), -1);
    QTreeWidget* list = window.BookList();
    QCOMPARE(list->columnCount(), 6);
    QCOMPARE(list->headerItem()->text(2), QStringLiteral("书的编码"));
    // Every column shows, with no sideways scroll bar, and the name and the file get the room.
    const auto columnsFit = [list] {
      int sum = 0;
      for (int i = 0; i < list->columnCount(); ++i) sum += list->columnWidth(i);
      return sum <= list->viewport()->width() && !list->horizontalScrollBar()->isVisible();
    };
    QTRY_VERIFY(columnsFit());
    QVERIFY(list->columnWidth(0) > list->columnWidth(4));
    const int nameWidth = list->columnWidth(0);
    window.resize(1270, window.height());
    QTRY_VERIFY(list->columnWidth(0) > nameWidth);
    QVERIFY(columnsFit());
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(window.StatusLine()->text(), QStringLiteral("就绪"));
    QVERIFY(!window.DownloadButton()->isEnabled());
    QVERIFY(window.AddButton()->isEnabled());
    QVERIFY(!window.DeleteButton()->isEnabled());

    dlg.StartConversion({Book("one.txt"), Book("two.txt"), Book("three.txt")}, false);
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("two"));
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("西欧及英文（拉丁1）"));
    QVERIFY(!window.AddButton()->isEnabled());
    QVERIFY(!list->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 30000);
    QVERIFY(window.AddButton()->isEnabled());
    QVERIFY(list->isEnabled());
    QVERIFY(!window.DownloadButton()->isEnabled());
    QCOMPARE(window.StatusLine()->text(), QStringLiteral("就绪"));

    ports->setCurrentIndex(2);
    emit ports->activated(2);
    QVERIFY(window.DownloadButton()->isEnabled());

    // A click on a heading sorts the books themselves (the download goes in that order), a
    // second the other way round; the heading shows it.
    const auto names = [&] {
      QStringList shown;
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        // The row and the book behind it agree, or the name is marked.
        const QString book = QString::fromStdString(dlg.Books().At(i).bookName);
        shown << (list->topLevelItem(i)->text(0) == book ? book : book + QStringLiteral("?"));
      }
      return shown;
    };
    const int nameX = list->header()->sectionViewportPosition(0) + 5;
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {}, QPoint(nameX, 5));
    QCOMPARE(names(), (QStringList{"one", "three", "two"}));
    QVERIFY(list->header()->isSortIndicatorShown());
    QCOMPARE(list->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {}, QPoint(nameX, 5));
    QCOMPARE(names(), (QStringList{"two", "three", "one"}));
    QCOMPARE(list->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Tooltips follow their books.
    QVERIFY(list->topLevelItem(0)->toolTip(0).endsWith(QStringLiteral("two.txt")));
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {}, QPoint(nameX, 5));
    QCOMPARE(names(), (QStringList{"one", "three", "two"}));

    // A click on a row selects it and refreshes; Delete then removes it.
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTRY_VERIFY(window.DeleteButton()->isEnabled());
    QTest::mouseClick(window.DeleteButton(), Qt::LeftButton);
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(dlg.Books().Count(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("three"));
    QVERIFY(!window.DeleteButton()->isEnabled());

    // A long reason in the status line stays on its line: the list keeps its height, and the
    // whole text is in the tooltip.
    const int listHeight = list->height();
    const std::string reason =
        "无法打开 /dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-"
        "port0：没有这个设备，再试 … 还有 24 秒，" +
        std::string(200, 'x');
    window.SetControlText(MainControl::kStatus, reason);
    QCoreApplication::processEvents();
    QCOMPARE(window.StatusLine()->text(), QString::fromStdString(reason));
    QCOMPARE(window.StatusLine()->toolTip(), QString::fromStdString(reason));
    QCOMPARE(list->height(), listHeight);
    window.SetControlText(MainControl::kStatus, "就绪");
    QCOMPARE(window.StatusLine()->toolTip(), QString());

    QTest::keyClick(&window, Qt::Key_Escape);  // never closes the main window
    QVERIFY(window.isVisible());
    QVERIFY(window.close());  // idle: no question
    QVERIFY(dlg.TornDown());
    QVERIFY(!window.isVisible());
  }

  // Enter and a double click on a book open its settings; Escape and Enter elsewhere leave the
  // window open, with every book listed.
  void KeysOfTheListOpenSettingsAndNeverCloseTheWindow() {
    MainWindow window;
    StartupRequest request;
    CMainDlg dlg(window, catalog_, request);
    window.Attach(dlg);
    window.show();
    std::vector<CBookEntry> books;
    for (int i = 0; i < 5; ++i) books.push_back(Book(QStringLiteral("k%1.txt").arg(i)));
    dlg.StartConversion(books, false);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 30000);
    QTreeWidget* list = window.BookList();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(list, Qt::Key_Return);  // nothing selected: nothing happens
    QVERIFY(window.isVisible());
    QCOMPARE(list->topLevelItemCount(), 5);
    QCOMPARE(window.BookCount()->text(), QStringLiteral("共 5 本书"));

    // Choosing a book with the arrow keys enables what a click enables.
    QVERIFY(!window.DeleteButton()->isEnabled());
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QVERIFY(list->currentItem() && list->currentItem()->isSelected());
    QTRY_VERIFY(window.DeleteButton()->isEnabled());
    QVERIFY(window.PreviewButton()->isEnabled());
    list->clearSelection();
    QTRY_VERIFY(!window.DeleteButton()->isEnabled());

    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), -1}) {
      bool opened = false;
      OnNextModal([&](QWidget* modal) {
        opened = qobject_cast<BookSettingsDialog*>(modal) != nullptr;
        QTest::keyClick(modal, Qt::Key_Escape);
      });
      const QRect row = list->visualItemRect(list->topLevelItem(3));
      if (key < 0) {
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
      } else {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QTest::keyClick(list, Qt::Key(key));
      }
      QTRY_VERIFY(opened);
      QVERIFY(window.isVisible());
    }
    QVERIFY(window.close());
    QVERIFY(dlg.TornDown());
  }

  // A device path typed into the port box becomes its item, and the next window starts on it.
  void TypedDevicePathIsTakenAndRemembered() {
    {
      MainWindow window;
      StartupRequest request;
      CMainDlg dlg(window, catalog_, request);
      window.Attach(dlg);
      window.show();
      QComboBox* ports = window.PortList();
      QVERIFY(ports->isEditable());
      ports->lineEdit()->setFocus();
      ports->lineEdit()->selectAll();
      QTest::keyClicks(ports->lineEdit(), QStringLiteral("/dev/ttyUSB9"));
      QTest::keyClick(ports->lineEdit(), Qt::Key_Return);
      QCOMPARE(ports->currentText(), QStringLiteral("/dev/ttyUSB9"));
      QCOMPARE(ports->itemText(ports->currentIndex()), QStringLiteral("/dev/ttyUSB9"));
      QVERIFY(window.isVisible());  // Enter in the port box does not close the window
      QVERIFY(window.close());
    }
    MainWindow next;
    StartupRequest request;
    CMainDlg dlg(next, catalog_, request);
    next.Attach(dlg);
    QCOMPARE(next.PortList()->currentText(), QStringLiteral("/dev/ttyUSB9"));
  }

  // The window is resizable, its list growing with it; at scale 2 it fits a 1280 x 900 screen,
  // that is 640 x 450 logical pixels less a title bar.
  void WindowIsResizableAndFitsASmallScreenAtScaleTwo() {
    MainWindow window;
    StartupRequest request;
    CMainDlg dlg(window, catalog_, request);
    window.Attach(dlg);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize least = window.minimumSizeHint();
    QVERIFY2(least.width() <= 620 && least.height() <= 420,
             qPrintable(QStringLiteral("%1 x %2").arg(least.width()).arg(least.height())));
    QVERIFY(window.height() <= window.screen()->availableSize().height());
    const int listHeight = window.BookList()->height();
    const int listWidth = window.BookList()->width();
    window.resize(window.width() + 200, window.height() + 300);
    QTRY_VERIFY(window.BookList()->height() >= listHeight + 250);
    QVERIFY(window.BookList()->width() >= listWidth + 150);
    window.resize(least);
    QTRY_COMPARE(window.size(), least);
    QVERIFY(window.close());
  }

  // The preview without the keys: the next-page button, the wheel, the number field; and a page
  // as large as the screen has room for.
  void PreviewTurnsPagesWithTheMouseAndFitsTheScreen() {
    MainWindow window;
    StartupRequest request;
    CMainDlg dlg(window, catalog_, request);
    window.Attach(dlg);
    window.show();
    dlg.StartConversion({LongBook()}, false);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 30000);
    QTreeWidget* list = window.BookList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(0)).center());
    QTRY_VERIFY(window.PreviewButton()->isEnabled());

    QStringList lines;
    QSize shown;
    int scale = 0, height = 0;
    bool backAtFirst = true;
    OnNextModal([&](QWidget* modal) {
      auto* preview = qobject_cast<PreviewDialog*>(modal);
      QVERIFY(preview);
      shown = preview->PageImage()->pixmap().size();
      scale = preview->Scale();
      height = preview->frameGeometry().height();
      backAtFirst = preview->BackButton()->isEnabled();
      QTest::mouseClick(preview->OnButton(), Qt::LeftButton);
      lines << preview->PageLine()->text();
      for (int delta : {-240, 120}) {  // two notches on, one back
        QWheelEvent wheel(QPointF(10, 10), preview->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(preview, &wheel);
        lines << preview->PageLine()->text();
      }
      preview->PageNumber()->setValue(27);
      lines << preview->PageLine()->text();
      QTest::mouseClick(preview->OnButton(), Qt::LeftButton);
      lines << QString::number(preview->PageNumber()->value());
      QTest::keyClick(preview, Qt::Key_Escape);
    });
    QTest::mouseClick(window.PreviewButton(), Qt::LeftButton);
    const int room = window.screen()->availableSize().height() - 140;
    QCOMPARE(scale, std::clamp(room / 160, 1, 3));
    QCOMPARE(shown, QSize(160 * scale, 160 * scale));
    QVERIFY(height <= window.screen()->availableSize().height());
    QVERIFY(!backAtFirst);
    QCOMPARE(lines, (QStringList{"第 2 页，共 30 页", "第 4 页，共 30 页", "第 3 页，共 30 页",
                                 "第 27 页，共 30 页", "28"}));
    window.close();
  }

  void PreviewFromTheButtonAndTheListMenuTurnsPagesWithTheKeys() {
    MainWindow window;
    StartupRequest request;
    CMainDlg dlg(window, catalog_, request);
    window.Attach(dlg);
    window.show();
    dlg.StartConversion({LongBook()}, false);
    QVERIFY(!window.PreviewButton()->isEnabled());  // while the book is built
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 30000);
    QVERIFY(!window.PreviewButton()->isEnabled());  // no row selected
    QTreeWidget* list = window.BookList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(0)).center());
    QTRY_VERIFY(window.PreviewButton()->isEnabled());
    QCOMPARE(window.PreviewButton()->text(), QStringLiteral("预览"));

    QStringList lines;
    QSize shown;
    OnNextModal([&](QWidget* modal) {
      auto* preview = qobject_cast<PreviewDialog*>(modal);
      QVERIFY(preview);
      shown = preview->PageImage()->pixmap().size() / preview->Scale();
      lines << preview->PageLine()->text();
      // The keys reach the widget with the focus, the page number field: they page there as
      // they do elsewhere in the dialog.
      QWidget* focused = QApplication::focusWidget();
      QVERIFY(focused && preview->isAncestorOf(focused));
      for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Left,
                          Qt::Key_PageUp, Qt::Key_Home, Qt::Key_Up}) {
        QTest::keyClick(focused, key);
        lines << preview->PageLine()->text();
      }
      // The field takes a page number and Enter.
      preview->PageNumber()->selectAll();
      QTest::keyClicks(focused, QStringLiteral("25"));
      QTest::keyClick(focused, Qt::Key_Return);
      lines << preview->PageLine()->text();
      QTest::keyClick(focused, Qt::Key_PageUp);
      lines << preview->PageLine()->text();
      QTest::keyClick(focused, Qt::Key_Escape);
    });
    QTest::mouseClick(window.PreviewButton(), Qt::LeftButton);
    QCOMPARE(shown, QSize(160, 160));
    QCOMPARE(lines, (QStringList{"第 1 页，共 30 页", "第 2 页，共 30 页", "第 3 页，共 30 页",
                                 "第 13 页，共 30 页", "第 30 页，共 30 页", "第 29 页，共 30 页",
                                 "第 19 页，共 30 页", "第 1 页，共 30 页", "第 1 页，共 30 页",
                                 "第 25 页，共 30 页", "第 15 页，共 30 页"}));

    // The list's context menu offers 预览 too, after 编辑.
    const QPoint onRow = list->visualItemRect(list->topLevelItem(0)).center();
    bool opened = false;
    QString itemText;
    OnNextPopup([&](QMenu* menu) {
      QAction* item = menu->actions().value(1);
      if (!item || !item->isEnabled()) return;
      itemText = item->text();
      OnNextModal([&](QWidget* modal) {
        opened = qobject_cast<PreviewDialog*>(modal) != nullptr;
        QTest::keyClick(modal, Qt::Key_Escape);
      });
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    });
    emit list->customContextMenuRequested(onRow);
    QCOMPARE(itemText, QStringLiteral("预览"));
    QTRY_VERIFY(opened);

    // A book long enough to be still building while the menu is open.
    CBookEntry other;
    QByteArray otherText;
    for (int i = 0; i < 4000; ++i) otherText += "The quick brown fox jumps over the lazy dog. ";
    other.sourcePath = Write("other.txt", otherText).toStdString();
    other.codePage = kLatin1;
    other.source = ExamineSource(other.sourcePath, other.inputEncoding);
    other.CompleteEntry(catalog_);
    dlg.StartConversion({other}, false);
    QVERIFY(!window.PreviewButton()->isEnabled());
    bool enabledWhileBuilding = true;
    OnNextPopup([&](QMenu* menu) { enabledWhileBuilding = menu->actions().value(1)->isEnabled(); });
    emit list->customContextMenuRequested(onRow);
    QVERIFY(!enabledWhileBuilding);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 30000);
    window.close();
  }

  void DroppedFileUrlsOpenOneSettingsDialog() {
    MainWindow window;
    StartupRequest request;
    CMainDlg dlg(window, catalog_, request);
    window.Attach(dlg);
    window.show();

    auto* mime = new QMimeData;
    // Texts are taken by their content, whatever their names; a picture is not.
    mime->setUrls(
        {QUrl::fromLocalFile(Write("LOUD.TXT", "x")), QUrl::fromLocalFile(Write("a.txt", "x")),
         QUrl::fromLocalFile(Write("image.png", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)))});
    // First the message that names the file left out, then one dialog for the two others.
    QString refused;
    bool warns = false;
    OnNextModal([&refused, &warns](QWidget* box) {
      refused = qobject_cast<QMessageBox*>(box) ? qobject_cast<QMessageBox*>(box)->text() : "";
      warns = qobject_cast<QMessageBox*>(box) &&
              qobject_cast<QMessageBox*>(box)->icon() == QMessageBox::Warning;
      OnNextModal([](QWidget* modal) {
        auto* encoding = modal->findChildren<QComboBox*>().at(0);
        encoding->setCurrentIndex(0);
        emit encoding->activated(0);
        ButtonWithText(modal, QStringLiteral("确认"))->click();
      });
      box->close();
    });
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QTRY_COMPARE(window.BookList()->topLevelItemCount(), 2);
    QVERIFY(refused.contains(QStringLiteral("image.png：不是文本文件或电子书")));
    QVERIFY(warns);  // the box carries its icon
    QCOMPARE(window.BookList()->topLevelItem(0)->text(0), QStringLiteral("LOUD"));
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 30000);
    window.done(0);
    delete mime;
  }

  void SettingsDialogModes() {
    const test::ScopedEnv names = test::NameLocale("C");  // a Chinese character is one byte
    CFontCatalog catalog;
    catalog.MutableFamilies() = {{"QZInternal", {{"normal", kLatin1}, {"bold", kLatin1}}}};
    CBookEntry entry;
    entry.sourcePath = Write("story.txt", "x").toStdString();
    entry.codePage = -1;

    CBookSettingsDlg fresh(catalog, entry, CBookSettingsDlg::Mode::kNewBook);
    BookSettingsDialog dialog(fresh);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("书籍设置"));
    for (SettingsControl c :
         {SettingsControl::kPathEdit, SettingsControl::kNameEdit, SettingsControl::kBrowse,
          SettingsControl::kPathCaption, SettingsControl::kNameCaption}) {
      QVERIFY(!dialog.Widget(c)->isVisible());
    }
    QWidget* ok = dialog.Widget(SettingsControl::kOk);
    QVERIFY(!ok->isEnabled());
    auto* encoding = static_cast<QComboBox*>(dialog.Widget(SettingsControl::kEncodingList));
    QCOMPARE(encoding->count(), 4);
    QCOMPARE(encoding->currentIndex(), -1);
    encoding->setCurrentIndex(0);
    emit encoding->activated(0);
    auto* fonts = static_cast<QComboBox*>(dialog.Widget(SettingsControl::kFontList));
    QCOMPARE(fonts->currentText(), QStringLiteral("normal"));
    QVERIFY(ok->isEnabled());
    QTest::mouseClick(static_cast<QPushButton*>(ok), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(fresh.Entry().bookName, std::string("story"));

    entry = fresh.Entry();
    CBookSettingsDlg edit(catalog, entry, CBookSettingsDlg::Mode::kEdit);
    BookSettingsDialog editDialog(edit);
    editDialog.show();
    auto* name = static_cast<QLineEdit*>(editDialog.Widget(SettingsControl::kNameEdit));
    QVERIFY(name->isVisible());
    QCOMPARE(name->maxLength(), 18);
    name->clear();
    name->insert(QStringLiteral("一二三四五六七八九十一二三四五六七八九十"));  // as typed
    QCOMPARE(name->text().size(), 18);
    auto* path = static_cast<QLineEdit*>(editDialog.Widget(SettingsControl::kPathEdit));
    path->selectAll();
    QTest::keyClicks(path, QStringLiteral("/no/such/file.txt"));
    QVERIFY(!editDialog.Widget(SettingsControl::kOk)->isEnabled());
    QTest::keyClick(&editDialog, Qt::Key_Escape);
    QCOMPARE(editDialog.result(), int(QDialog::Rejected));
  }

  void NameEditTakesWhatFitsTheHandheldsName() {
    const test::ScopedEnv names = test::NameLocale("zh_CN.UTF-8");
    CBookEntry stored = Book("name.txt");
    CBookSettingsDlg edit(catalog_, stored, CBookSettingsDlg::Mode::kEdit);
    BookSettingsDialog dialog(edit);
    dialog.show();
    auto* name = static_cast<QLineEdit*>(dialog.Widget(SettingsControl::kNameEdit));
    name->selectAll();
    // Typed one by one, as key presses that carry the characters (keyClicks takes Latin1 only).
    for (QChar typed : QStringLiteral("a一二三四五六七八九十")) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed));
      QApplication::sendEvent(name, &press);
    }
    QCOMPARE(name->text(), QStringLiteral("a一二三四五六七八"));  // 17 bytes in GB2312
    QCOMPARE(name->cursorPosition(), 9);
    QTest::mouseClick(static_cast<QPushButton*>(dialog.Widget(SettingsControl::kOk)),
                      Qt::LeftButton);
    QCOMPARE(edit.Entry().bookName, std::string("a一二三四五六七八"));
  }

  void ReflowCheckBoxWithTheHintOfAWrappedText() {
    QString wrapped;
    for (int i = 0; i < 60; ++i) wrapped += QString(70, QLatin1Char('w')) + QLatin1Char('\n');
    CBookEntry stored = Book("wrapped.txt");
    stored.sourcePath = Write("wrapped.txt", wrapped.toUtf8()).toStdString();
    CBookSettingsDlg edit(catalog_, stored, CBookSettingsDlg::Mode::kEdit);
    BookSettingsDialog dialog(edit);
    dialog.show();
    auto* box = qobject_cast<QCheckBox*>(dialog.Widget(SettingsControl::kReflowCheck));
    QVERIFY(box && box->isVisible());
    QCOMPARE(box->text(), QStringLiteral("合并折行"));
    QVERIFY(!box->isChecked());
    auto* hint = qobject_cast<QLabel*>(dialog.Widget(SettingsControl::kReflowHint));
    QVERIFY(hint);
    QCOMPARE(hint->text(), QStringLiteral("（似每行 70 字折行）"));
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::mouseClick(static_cast<QPushButton*>(dialog.Widget(SettingsControl::kOk)),
                      Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(edit.Entry().reflow);
  }

  void SimplifiedCheckBoxForGb2312Books() {
    for (CodePage codePage : {kLatin1, kGb2312}) {
      CBookEntry stored = Book("plain.txt");
      stored.codePage = codePage;
      CBookSettingsDlg edit(catalog_, stored, CBookSettingsDlg::Mode::kEdit);
      BookSettingsDialog dialog(edit);
      dialog.show();
      auto* box = qobject_cast<QCheckBox*>(dialog.Widget(SettingsControl::kSimplifiedCheck));
      QVERIFY(box && box->isVisible());
      QCOMPARE(box->text(), QStringLiteral("繁体转简体"));
      QVERIFY(box->isChecked());
      QCOMPARE(box->isEnabled(), codePage == kGb2312);
    }
  }

  void TypesetCheckBox() {
    CBookEntry stored = Book("plain.txt");
    stored.typeset = true;
    CBookSettingsDlg edit(catalog_, stored, CBookSettingsDlg::Mode::kEdit);
    BookSettingsDialog dialog(edit);
    dialog.show();
    auto* box = qobject_cast<QCheckBox*>(dialog.Widget(SettingsControl::kTypesetCheck));
    QVERIFY(box && box->isVisible() && box->isEnabled());
    QCOMPARE(box->text(), QStringLiteral("优化排版"));
    QVERIFY(box->isChecked());
  }

  void EditingUntouchedKeepsANameCutInsideACharacter() {
    CBookEntry stored = Book("cut.txt");
    stored.bookName =
        "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B\xE4\xBA\x94\xE5\x85\xAD\xE4\xB8";
    QCOMPARE(stored.bookName.size(), size_t(20));
    stored.bookName.resize(18);  // 18 bytes end inside the seventh character
    CBookSettingsDlg edit(catalog_, stored, CBookSettingsDlg::Mode::kEdit);
    BookSettingsDialog dialog(edit);
    dialog.show();
    QTest::mouseClick(static_cast<QPushButton*>(dialog.Widget(SettingsControl::kOk)),
                      Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(edit.Entry() == stored);
  }

  void ClosingDuringABuildWaitsShowingThatItStops() {
    MainWindow window;
    StartupRequest request;
    CMainDlg dlg(window, catalog_, request);
    window.Attach(dlg);
    window.show();
    QByteArray text;
    for (int i = 0; i < 40000; ++i) text += "The quick brown fox jumps over the lazy dog. ";
    std::vector<CBookEntry> books;
    for (const char* name : {"big1.txt", "big2.txt", "big3.txt"}) {
      CBookEntry entry;
      entry.sourcePath = Write(QString::fromLatin1(name), text).toStdString();
      entry.codePage = kLatin1;
      entry.source = ExamineSource(entry.sourcePath, entry.inputEncoding);
      QVERIFY(entry.CompleteEntry(catalog_));
      books.push_back(entry);
    }
    dlg.StartConversion(books, false);
    QTRY_VERIFY(window.ProgressBar()->value() > 0 || !dlg.WorkersRunning());
    QVERIFY2(dlg.WorkersRunning(), "the build ended before the test could close");

    // Closing while the build runs asks first: No keeps the window and the build.
    QString asked;
    OnNextModal([&](QWidget* modal) {
      asked = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
      qobject_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click();
    });
    QVERIFY(!window.close());
    QVERIFY(asked.contains(QStringLiteral("仍要关闭吗")));
    QVERIFY(window.isVisible());
    QVERIFY(dlg.WorkersRunning());
    OnNextModal([&](QWidget* modal) {
      qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
    });
    QVERIFY(window.close());
    QVERIFY(!dlg.WorkersRunning());
    QVERIFY(dlg.TornDown());
    QVERIFY(!window.isVisible());
    QCOMPARE(window.StatusLine()->text(), QStringLiteral("正在停止 ..."));
    QVERIFY(dlg.Books().At(2).builtPath.empty());  // stopped after the book it was building
    for (int i = 0; i < dlg.Books().Count(); ++i) {
      const std::string& built = dlg.Books().At(i).builtPath;
      QVERIFY(built.empty() || !QFile::exists(QString::fromLocal8Bit(built.c_str())));
    }
  }

  void AboutBoxFromTheContextMenuAndF1() {
    MainWindow window;
    StartupRequest request;
    CMainDlg dlg(window, catalog_, request);
    window.Attach(dlg);
    window.show();
    const QList<QAction*> actions = window.ContextMenu()->actions();
    QCOMPARE(actions.size(), 2);  // a separator and the item
    QCOMPARE(actions[1]->text(), QStringLiteral("关于 Tavolin ..."));

    QString title, text, details;
    QStringList words;
    OnNextModal([&](QWidget* modal) {
      title = modal->windowTitle();
      for (auto* label : modal->findChildren<QLabel*>()) {
        words << label->text();
        if (label->text().startsWith(QStringLiteral("Tavolin "))) {
          text = label->text();
          details = label->toolTip();
        }
      }
      ButtonWithText(modal, QStringLiteral("确认"))->click();
    });
    actions[1]->trigger();
    QCOMPARE(title, QStringLiteral("关于 Tavolin"));
    // The project's version, as tvl --version and the packages give it.
    QCOMPARE(text, QStringLiteral("Tavolin %1 版").arg(QStringLiteral(TAVOLIN_VERSION)));
    QVERIFY(details.contains(QStringLiteral(TAVOLIN_VERSION)));
    QVERIFY(details.contains(QStringLiteral("Tavolin Application")));
    // What it does, and where the documentation is: the build tree's program names the source.
    QVERIFY(words.join("|").contains(QStringLiteral("掌上电脑的书籍")));
    QVERIFY2(words.join("|").contains(QStringLiteral("说明文档在 %1：README.md 和 docs/ 文件夹")
                                          .arg(QStringLiteral(TAVOLIN_SOURCE_DIR))),
             qPrintable(words.join("|")));
    QVERIFY(words.join("|").contains(QStringLiteral("MIT 许可证")));

    bool opened = false;
    OnNextModal([&](QWidget* modal) {
      opened = qobject_cast<AboutBox*>(modal) != nullptr;
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    QVERIFY(opened);
    // And from the button beside the handheld's picture, which names F1.
    opened = false;
    OnNextModal([&](QWidget* modal) {
      opened = qobject_cast<AboutBox*>(modal) != nullptr;
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    QVERIFY(window.AboutButton()->isVisible());
    QVERIFY(window.AboutButton()->toolTip().contains(QStringLiteral("F1")));
    QTest::mouseClick(window.AboutButton(), Qt::LeftButton);
    QVERIFY(opened);

    // Enter in the empty list leaves the window open.
    window.BookList()->setFocus();
    QTest::keyClick(window.BookList(), Qt::Key_Return);
    QVERIFY(window.isVisible());
    QVERIFY(window.close());
    QVERIFY(dlg.TornDown());
  }

  // The window opens at the size it had when it last closed.
  void SizeIsKeptForTheNextWindow() {
    QSize closedAt;
    {
      MainWindow window;
      window.show();
      window.resize(window.size() + QSize(40, 30));
      closedAt = window.size();
      window.done(0);
    }
    MainWindow next;
    QCOMPARE(next.size(), closedAt);
  }

  // Ctrl+O adds and Ctrl+D downloads, as the buttons' tooltips say; Delete in the list removes.
  void ButtonsHaveKeysNamedInTheirTooltips() {
    struct KeyWindow : QuietWindow {
      std::vector<std::string> ShowOpenFileDialog(bool, const std::string&) override {
        ++fileDialogs;
        return {};
      }
      int fileDialogs = 0;
    } window;
    StartupRequest request;
    request.portName = "COM9";
    qputenv("TAVOLIN_COM9", dir_.filePath(QStringLiteral("no-such-tty")).toLocal8Bit());
    LinkSessionOptions link;
    link.connectTimeout = std::chrono::milliseconds(1);
    CMainDlg dlg(window, catalog_, request, link);
    window.Attach(dlg);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(window.AddButton()->toolTip().contains(QStringLiteral("Ctrl+O")));
    QVERIFY(window.DownloadButton()->toolTip().contains(QStringLiteral("Ctrl+D")));
    QVERIFY(window.DeleteButton()->toolTip().contains(QStringLiteral("Del")));
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(window.fileDialogs, 1);

    dlg.StartConversion({Book("keys.txt")}, false);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 30000);
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
    QVERIFY(dlg.WorkersRunning() || !window.messages.empty());  // the download started
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 30000);
    QCOMPARE(window.messages.size(), size_t(1));  // the port did not open

    QTreeWidget* list = window.BookList();
    list->setFocus();
    list->topLevelItem(0)->setSelected(true);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->topLevelItemCount(), 0);
    window.done(0);
  }

  // Each finished worker is joined: after many conversions and downloads the window holds no
  // threads and uses no more memory than after the first. A hundred runs (the suite) show a
  // leak as well as a thousand do; TAVOLIN_WINDOW_RUNS=1000 is the test qt_window_soak.
  void ManyRunsKeepNoThreadsAndNoMemory() {
    const int runs = qEnvironmentVariableIsEmpty("TAVOLIN_WINDOW_RUNS")
                         ? 100
                         : qEnvironmentVariableIntValue("TAVOLIN_WINDOW_RUNS");
    QVERIFY(runs > 1);
    qputenv("TAVOLIN_COM6", dir_.filePath(QStringLiteral("no-such-tty")).toLocal8Bit());
    QuietWindow window;
    StartupRequest request;
    request.portName = "COM6";
    LinkSessionOptions link;
    link.connectTimeout = std::chrono::milliseconds(1);  // the port does not exist anyway
    CMainDlg dlg(window, catalog_, request, link);
    window.Attach(dlg);
    dlg.StartConversion({Book("run.txt")}, false);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 30000);

    // Waking on every event (the workers' calls, the join request) rather than polling keeps
    // the runs short; the timer only bounds a wait that something went wrong in.
    QTimer wake;
    wake.start(100);
    long afterFirst = 0;
    for (int run = 0; run < runs; ++run) {
      dlg.OnDownload();  // the conversion finds the book built and starts the download
      QDeadlineTimer limit(30000);
      while (dlg.WorkersRunning() && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      }
      QVERIFY2(!dlg.WorkersRunning(), qPrintable(QStringLiteral("run %1 did not end").arg(run)));
      if (run == 0) afterFirst = AddressSpaceKb();
    }
    QCOMPARE(window.messages.size(), size_t(runs));  // the outcome, once each run
    QTRY_COMPARE(window.ThreadsKept(), size_t(0));
    // A thread never joined keeps its stack (8 MB) mapped: the 200 of a hundred runs would be
    // 1.6 GB. The bound leaves room for a few 64 MB malloc arenas, which glibc adds when two
    // threads meet in the allocator. Sanitizers keep freed memory aside, so the figure means
    // nothing there.
    if (qEnvironmentVariableIsEmpty("TAVOLIN_SANITIZED")) {
      const long growth = AddressSpaceKb() - afterFirst;
      qInfo("address space after the first run %ld kB, after %d runs %ld kB", afterFirst, runs,
            afterFirst + growth);
      QVERIFY2(growth < 256 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(growth)));
    }
    window.done(0);
  }

  void LanguageFollowsTavolinLangThenTheLocale() {
    struct Case {
      const char* lang;
      const char* locale;
      bool english;
      const char* qtLocale;
    };
    const Case cases[] = {
        {"", "C", false, "zh_CN"},  // Chinese stays the default, and Qt's texts match it
        {"", "zh_CN", false, "zh_CN"},
        {"", "zh_TW", false, "zh_TW"},
        {"", "en_GB", true, "en_GB"},
        {"", "de_DE", false, "de_DE"},  // no German window; Qt's own texts are German
        {"en", "zh_CN", true, "en_US"},
        {"EN_gb.UTF-8", "C", true, "en_US"},
        {"zh", "en_US", false, "zh_CN"},
        {"fr", "C", false, "zh_CN"},  // a language without a translation changes nothing
    };
    for (const Case& c : cases) {
      const LanguageChoice choice =
          ChooseLanguage(QString::fromLatin1(c.lang), QLocale(QString::fromLatin1(c.locale)));
      const QString what = QStringLiteral("%1 / %2").arg(c.lang, c.locale);
      QVERIFY2(choice.english == c.english, qPrintable(what));
      QVERIFY2(choice.qtLocale.name() == QString::fromLatin1(c.qtLocale),
               qPrintable(what + QStringLiteral(": ") + choice.qtLocale.name()));
    }
  }

  // In English nothing Chinese is left on the window, its dialogs and menus, and every Chinese
  // text of the string table has its translation.
  void EnglishTranslatesEveryText() {
    Translations english({true, QLocale(QLocale::English)});
    QVERIFY(english.English());
    for (int id = 0; id < 1000; ++id) {
      const std::string& text = LoadResourceString(id);
      if (!HasChinese(QString::fromStdString(text))) continue;
      QVERIFY2(TranslateText(text) != text,
               qPrintable(QStringLiteral("string %1 \"%2\" has no English translation in "
                                         "app/qt/translations/tavolin_texts_en.ts")
                              .arg(id)
                              .arg(QString::fromStdString(text))));
    }

    QuietWindow window;
    StartupRequest request;
    CMainDlg dlg(window, catalog_, request);
    window.Attach(dlg);
    window.show();
    dlg.StartConversion({Book("english.txt")}, false);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 30000);
    QStringList texts = VisibleTexts(&window);
    for (int column = 0; column < window.BookList()->columnCount(); ++column) {
      texts << window.BookList()->topLevelItem(0)->text(column);
    }
    QStringList menu;
    OnNextPopup([&](QMenu* popup) {
      for (QAction* action : popup->actions()) menu << action->text();
    });
    emit window.BookList()->customContextMenuRequested(QPoint(5, 5));
    texts << menu;
    QCOMPARE(menu.value(0), QStringLiteral("Edit"));

    CBookSettingsDlg settings(catalog_, dlg.Books().At(0), CBookSettingsDlg::Mode::kEdit);
    BookSettingsDialog dialog(settings, &window);
    texts << VisibleTexts(&dialog);
    AboutBox about(&window);
    texts << VisibleTexts(&about);
    for (const QString& text : texts) QVERIFY2(!HasChinese(text), qPrintable(text));
    QCOMPARE(TextFileFilter(), QStringLiteral("All books (") + AllBooksPatterns() +
                                   QStringLiteral(");;Text file (*.txt);;E-book (") +
                                   EbookPatterns() + QStringLiteral(");;All files (*)"));
    QVERIFY(texts.contains(QStringLiteral("Ready")));
    QVERIFY(texts.contains(QStringLiteral("Download to QZ")));
    window.done(0);
  }

  // Under a C locale the window is Chinese, and so are Qt's own buttons.
  void QtsOwnTextsAreChineseLikeTheWindow() {
    Translations chinese(ChooseLanguage(QString(), QLocale::c()));
    QVERIFY(!chinese.English());
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tavolin"), QStringLiteral("x"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    for (QAbstractButton* button : box.buttons()) {
      QVERIFY2(HasChinese(button->text()), qPrintable(button->text()));
    }
    MainWindow window;
    QVERIFY(VisibleTexts(&window).contains(QStringLiteral("加入清单")));
    QCOMPARE(TextFileFilter(), QStringLiteral("所有书籍 (") + AllBooksPatterns() +
                                   QStringLiteral(");;文本文件 (*.txt);;电子书 (") +
                                   EbookPatterns() + QStringLiteral(");;所有文件 (*)"));
  }

  void DeleteKeyContextMenuAndToolTipsOfTheList() {
    MainWindow window;
    StartupRequest request;
    CMainDlg dlg(window, catalog_, request);
    window.Attach(dlg);
    window.show();
    const CBookEntry one = Book("one.txt"), two = Book("two.txt"), three = Book("three.txt");
    dlg.StartConversion({one, two, three}, false);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 30000);
    QTreeWidget* list = window.BookList();
    QCOMPARE(list->topLevelItem(1)->toolTip(0), QString::fromStdString(two.sourcePath));
    QCOMPARE(list->topLevelItem(1)->toolTip(4), QString::fromStdString(two.sourcePath));

    // Delete removes the selected row as the button does.
    list->setFocus();
    list->topLevelItem(0)->setSelected(true);
    dlg.OnListClick();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("two"));
    QCOMPARE(list->topLevelItem(0)->toolTip(0), QString::fromStdString(two.sourcePath));

    // The list's menu over the second row: 编辑, 预览, 从清单删除, a separator, About;
    // 从清单删除 removes the row the press selected.
    list->clearSelection();
    list->topLevelItem(1)->setSelected(true);
    QStringList items;
    OnNextPopup([&](QMenu* popup) {
      for (QAction* action : popup->actions()) items << action->text();
      if (popup->actions().size() > 2) {
        QTest::mouseClick(popup, Qt::LeftButton, {},
                          popup->actionGeometry(popup->actions().at(2)).center());
      }
    });
    emit list->customContextMenuRequested(list->visualItemRect(list->topLevelItem(1)).center());
    QCOMPARE(items, (QStringList{QStringLiteral("编辑"), QStringLiteral("预览"),
                                 QStringLiteral("从清单删除"), QString(),
                                 QStringLiteral("关于 Tavolin ...")}));
    QTRY_COMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("two"));
    window.done(0);
  }

  void DownloadToHandheldSimMovesStatusAndBar() {
    if (!QFile::exists(HandheldSim())) QSKIP("handheld-sim is not built");
    QTemporaryDir store;
    QProcess sim;
    QVERIFY(StartHandheld(sim, store.path(), QStringLiteral("sim-link"), "TAVOLIN_COM5"));

    MainWindow window;
    StartupRequest request;
    request.portName = "COM5";
    CMainDlg dlg(window, catalog_, request);
    window.Attach(dlg);
    window.show();
    CBookEntry book = Book("sent.txt");
    dlg.StartConversion({book}, false);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 30000);

    QStringList statuses;
    int highest = 0;
    connect(window.ProgressBar(), &QProgressBar::valueChanged, this, [&](int value) {
      highest = std::max(highest, value);
      statuses << window.StatusLine()->text();
    });
    QTest::mouseClick(window.DownloadButton(), Qt::LeftButton);
    QVERIFY(!window.AddButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 60000);

    QVERIFY2(highest > 0, qPrintable(statuses.join(QStringLiteral(" | "))));
    QVERIFY(statuses.filter(QStringLiteral("正在发送 ./sent.tvl ...")).size() > 0);
    // The status line says how many books arrived, where it said "就绪" before.
    QCOMPARE(window.StatusLine()->text(), QStringLiteral("已送到掌上电脑的书：1 / 1"));
    QCOMPARE(window.ProgressBar()->value(), 0);
    QVERIFY(window.AddButton()->isEnabled());
    QVERIFY(QFile::exists(store.filePath(QStringLiteral("sent.tvl"))));
    window.done(0);
    sim.terminate();
    sim.waitForFinished(5000);
  }

  // After a download, the rows say 已送到. The next one clears them, and once connected names the
  // books whose files the handheld holds in one question: Enter takes 跳过 and sends only the
  // new book; Escape is 取消 and sends nothing.
  void SecondDownloadAsksAboutTheBooksOnTheHandheld() {
    if (!QFile::exists(HandheldSim())) QSKIP("handheld-sim is not built");
    QTemporaryDir store;
    QProcess sim;
    QVERIFY(StartHandheld(sim, store.path(), QStringLiteral("sim-link-again"), "TAVOLIN_COM8"));

    QuietWindow window;
    StartupRequest request;
    request.portName = "COM8";
    CMainDlg dlg(window, catalog_, request);
    window.Attach(dlg);
    window.show();
    dlg.StartConversion({Book("first.txt"), Book("second.txt")}, false);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 30000);
    QTest::mouseClick(window.DownloadButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 60000);
    QCOMPARE(window.BookList()->topLevelItem(0)->text(3), QStringLiteral("已送到"));
    QCOMPARE(window.BookList()->topLevelItem(1)->text(3), QStringLiteral("已送到"));
    QCOMPARE(window.transferCounts,
             (QStringList{QStringLiteral("第 1 本，共 2 本"), QStringLiteral("第 2 本，共 2 本")}));
    QCOMPARE(window.TransferCount()->text(), QString());

    dlg.StartConversion({Book("third.txt")}, false);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 30000);
    QString asked, outcomeWhileAsked, defaultButton, icon;
    OnNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      asked = box->text();
      outcomeWhileAsked = window.BookList()->topLevelItem(0)->text(3);
      defaultButton = box->defaultButton()->text();
      icon = box->icon() == QMessageBox::Question ? QStringLiteral("question") : QString();
      QTest::keyClick(box, Qt::Key_Return);
    });
    window.transferCounts.clear();
    QTest::mouseClick(window.DownloadButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 60000);
    QCOMPARE(asked, QStringLiteral("掌上电脑上已有 2 本书的同名文件：\nfirst（first.tvl）\n"
                                   "second（second.tvl）\n跳过这些书，还是另存为新名字？"));
    QCOMPARE(outcomeWhileAsked, QString());  // cleared when the run began
    QCOMPARE(defaultButton, QStringLiteral("跳过"));
    QCOMPARE(icon, QStringLiteral("question"));
    QCOMPARE(window.transferCounts, QStringList{QStringLiteral("第 1 本，共 1 本")});
    QVERIFY(QFile::exists(store.filePath(QStringLiteral("third.tvl"))));
    QVERIFY(!QFile::exists(store.filePath(QStringLiteral("first0.tvl"))));
    QCOMPARE(window.StatusLine()->text(),
             QStringLiteral("已送到掌上电脑的书：1 / 3，已有的 2 本跳过"));
    QCOMPARE(window.BookList()->topLevelItem(0)->text(3), QStringLiteral("已在掌上电脑，跳过"));
    QCOMPARE(window.BookList()->topLevelItem(2)->text(3), QStringLiteral("已送到"));

    OnNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    QTest::mouseClick(window.DownloadButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 60000);
    QCOMPARE(window.StatusLine()->text(), QStringLiteral("下载已取消，没有发送任何书"));
    QCOMPARE(QDir(store.path()).entryList(QDir::Files).size(), 3);
    QVERIFY(window.messages.empty());
    window.done(0);
    sim.terminate();
    sim.waitForFinished(5000);
  }

  // A handheld that falls silent once the first block is on its way: the window ends with a
  // message box that names the book and the reason, and a status line that is not "就绪".
  void DownloadToASilentHandheldSaysWhichBookDidNotArrive() {
    if (!QFile::exists(HandheldSim())) QSKIP("handheld-sim is not built");
    QTemporaryDir store;
    QProcess sim;
    QVERIFY(StartHandheld(sim, store.path(), QStringLiteral("silent-link"), "TAVOLIN_COM7",
                          {QStringLiteral("--silent-at"), QStringLiteral("block")}));

    QuietWindow window;
    StartupRequest request;
    request.portName = "COM7";
    // A short byte timeout: the handheld stays silent, however long the wait.
    LinkSessionOptions link;
    link.byteTimeout = std::chrono::milliseconds(200);
    CMainDlg dlg(window, catalog_, request, link);
    window.Attach(dlg);
    const CBookEntry book = Book("silent.txt");
    dlg.StartConversion({book}, false);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 30000);
    dlg.OnDownload();
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.WorkersRunning(), 90000);

    QCOMPARE(window.StatusLine()->text(), QStringLiteral("已送到掌上电脑的书：0 / 1"));
    QCOMPARE(window.messages.size(), size_t(1));
    QCOMPARE(QString::fromStdString(window.messages[0]),
             QStringLiteral("已送到掌上电脑的书：0 / 1\n\n1 本书没有送到，每本的原因见详细信息。"));
    QCOMPARE(QString::fromStdString(window.details_.at(0)),
             QStringLiteral("没有送到的书：\nsilent（%1）：传输途中通信中断")
                 .arg(QString::fromStdString(book.sourcePath)));
    QVERIFY(!QFile::exists(store.filePath(QStringLiteral("silent.tvl"))));
    window.done(0);
    sim.terminate();
    sim.waitForFinished(5000);
  }

  // The program's start-up installs the language TAVOLIN_LANG names, and removes it again.
  void StartUpSpeaksEnglishWithTavolinLangEn() {
    test::ScopedEnv english("TAVOLIN_LANG", "en");
    QString status, button;
    QTimer look;
    connect(&look, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(top); window && window->isVisible()) {
          status = window->StatusLine()->text();
          button = window->AddButton()->text();
        }
      }
    });
    look.start(5);
    CTavolinApp app;
    {
      QtPlatform platform(/*quitWhenIdle=*/true);
      QCOMPARE(app.InitInstance(platform, {}), 0);
    }
    QCOMPARE(status, QStringLiteral("Ready"));
    QCOMPARE(button, QStringLiteral("Add"));
    QCOMPARE(TranslateText("就绪"), std::string("就绪"));  // gone with the platform
  }

  // "tavolin a.txt b.txt", as the desktop's "Open with" starts it, and closing by itself when
  // idle: one settings dialog, over the window already shown, which waits for the answer.
  void TextFilesOnTheCommandLineAreAskedForOverTheShownWindow() {
    const std::vector<std::string> args = {Write("first.txt", "Some words.").toStdString(),
                                           Write("second.txt", "More words.").toStdString()};
    auto mainWindow = [] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(top)) return window;
      }
      return static_cast<MainWindow*>(nullptr);
    };
    int dialogs = 0;
    bool windowShown = false;
    int rowsSeen = 0;
    QTimer rows;
    connect(&rows, &QTimer::timeout, [&] {
      if (MainWindow* window = mainWindow())
        rowsSeen = std::max(rowsSeen, window->BookList()->topLevelItemCount());
    });
    rows.start(5);
    OnNextModal([&](QWidget* modal) {
      ++dialogs;
      MainWindow* window = mainWindow();
      windowShown = window && window->isVisible();
      // Longer than the idle check's period: nothing runs yet, but the window must stay.
      QTest::qWait(300);
      auto* encoding = modal->findChildren<QComboBox*>().at(0);
      encoding->setCurrentIndex(0);
      emit encoding->activated(0);
      ButtonWithText(modal, QStringLiteral("确认"))->click();
    });
    CTavolinApp app;
    QtPlatform platform(/*quitWhenIdle=*/true);
    QCOMPARE(app.InitInstance(platform, args), 0);
    QCOMPARE(dialogs, 1);
    QVERIFY(windowShown);
    QCOMPARE(rowsSeen, 2);
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
