#include "app/qt/main_window.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <system_error>

#include "app/main_dlg.h"
#include "app/qt/about_box.h"
#include "app/qt/artwork.h"
#include "app/qt/book_settings_dialog.h"
#include "app/qt/dialog_units.h"
#include "app/qt/preview_dialog.h"
#include "app/qt/translation.h"

namespace tavolin {

namespace {

QString Local(const std::string& bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string Bytes(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

QString QtFilter() {
  return QString::fromLatin1(kQtTextFileFilter);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Tavolin"));
  setAcceptDrops(true);
  const DialogUnits du(font());
  setFixedSize(du.X(248), du.Y(249));

  auto* portGroup = new QGroupBox(tr("通信设置"), this);
  du.Place(portGroup, 7, 7, 101, 39);
  auto* portLabel = new QLabel(tr("通信口选择"), this);
  du.Place(portLabel, 13, 25, 46, 10);
  portList_ = new QComboBox(this);
  for (const char* name : kPortNames) portList_->addItem(QString::fromLatin1(name));
  portList_->setCurrentIndex(-1);
  du.Place(portList_, 63, 22, 39, 14);

  auto* picture = new QLabel(this);
  picture->setPixmap(HandheldPicture());
  picture->setAlignment(Qt::AlignCenter);
  du.Place(picture, 149, 7, 92, 39);

  status_ = new QLabel(this);
  du.Place(status_, 7, 52, 234, 10);
  progress_ = new QProgressBar(this);
  progress_->setTextVisible(false);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  du.Place(progress_, 7, 66, 234, 7);

  auto* listGroup = new QGroupBox(tr("书籍清单"), this);
  du.Place(listGroup, 7, 79, 234, 137);
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->header()->setStretchLastSection(false);
  list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_->setColumnCount(0);
  // The selection stays visible when the list loses the focus.
  QPalette palette = list_->palette();
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  }
  list_->setPalette(palette);
  list_->viewport()->installEventFilter(this);
  list_->installEventFilter(this);  // the Delete key
  // The list's own menu comes from the logic; elsewhere the window's menu opens.
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (!dlg_) return;
    // A right click on a row selects it first, as a left click would.
    QTreeWidgetItem* item = list_->itemAt(at);
    if (item && !item->isSelected()) list_->setCurrentItem(item);
    dlg_->OnListClick();
    popupAt_ = list_->viewport()->mapToGlobal(at);
    dlg_->OnListContextMenu(item ? list_->indexOfTopLevelItem(item) : -1);
  });
  du.Place(list_, 7, 93, 234, 122);

  add_ = new QPushButton(tr("加入清单"), this);
  du.Place(add_, 7, 225, 41, 14);
  delete_ = new QPushButton(tr("从清单删除"), this);
  du.Place(delete_, 56, 225, 53, 14);
  download_ = new QPushButton(tr("下载到 QZ 掌上电脑"), this);
  download_->setEnabled(false);
  preview_ = new QPushButton(tr("预览"), this);
  preview_->setEnabled(false);
  du.Place(preview_, 120, 225, 32, 14);
  du.Place(download_, 156, 225, 85, 14);
  for (QPushButton* button : {add_, delete_, preview_, download_}) button->setAutoDefault(false);

  // The group boxes are frames behind the controls they hold.
  portGroup->lower();
  listGroup->lower();

  menu_ = new QMenu(this);

  connect(portList_, &QComboBox::activated, this, [this] {
    if (dlg_) dlg_->OnPortSelectionChanged();
  });
  connect(add_, &QPushButton::clicked, this, [this] {
    if (dlg_) dlg_->OnAdd();
  });
  connect(delete_, &QPushButton::clicked, this, [this] {
    if (dlg_) dlg_->OnDelete();
  });
  connect(download_, &QPushButton::clicked, this, [this] {
    if (dlg_) dlg_->OnDownload();
  });
  connect(preview_, &QPushButton::clicked, this, [this] {
    if (dlg_) dlg_->OnPreview();
  });
}

MainWindow::~MainWindow() {
  for (Worker& worker : threads_) worker.thread.join();
}

void MainWindow::Attach(CMainDlg& dlg) {
  dlg_ = &dlg;
  dlg.OnInitDialog();
}

QWidget* MainWindow::Control(MainControl control) const {
  switch (control) {
    case MainControl::kPortList:
      return portList_;
    case MainControl::kDownload:
      return download_;
    case MainControl::kProgress:
      return progress_;
    case MainControl::kStatus:
      return status_;
    case MainControl::kAdd:
      return add_;
    case MainControl::kBookList:
      return list_;
    case MainControl::kDelete:
      return delete_;
    case MainControl::kPreview:
      return preview_;
  }
  return nullptr;
}

void MainWindow::AppendSystemMenuItem(unsigned command, const std::string& text) {
  // There is no portable window menu: the item goes to the window's context menu, and the
  // About command also answers F1.
  menu_->addSeparator();
  QAction* action = menu_->addAction(Local(text));
  connect(action, &QAction::triggered, this, [this, command] {
    if (dlg_) dlg_->OnSysCommand(command);
  });
  if (command == kSysCommandAbout) {
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, action, &QAction::trigger);
  }
}

void MainWindow::SetWindowIcon() {
  setWindowIcon(TavolinIcon());
}

void MainWindow::SetControlText(MainControl control, const std::string& text) {
  QWidget* widget = Control(control);
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(Local(text));
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(Local(text));
  }
}

void MainWindow::EnableControl(MainControl control, bool enabled) {
  if (QWidget* widget = Control(control)) widget->setEnabled(enabled);
}

bool MainWindow::IsControlEnabled(MainControl control) {
  QWidget* widget = Control(control);
  return widget && widget->isEnabled();
}

int MainWindow::PortCount() {
  return portList_->count();
}

std::string MainWindow::PortText(int index) {
  return Bytes(portList_->itemText(index));
}

int MainWindow::SelectedPortIndex() {
  return portList_->currentIndex();
}

void MainWindow::SelectPort(int index) {
  portList_->setCurrentIndex(index);
}

int MainWindow::ListClientWidth() {
  return list_->width() - 2 * list_->frameWidth();
}

void MainWindow::InsertColumn(int index, const std::string& heading, int width) {
  QStringList labels;
  for (int i = 0; i < list_->columnCount(); ++i) {
    labels << list_->headerItem()->text(i);
  }
  labels.insert(index, Local(heading));
  list_->setColumnCount(static_cast<int>(labels.size()));
  list_->setHeaderLabels(labels);
  list_->setColumnWidth(index, width);
}

void MainWindow::InsertRow(int index, const std::vector<std::string>& cells) {
  auto* item = new QTreeWidgetItem;
  for (size_t i = 0; i < cells.size(); ++i) item->setText(static_cast<int>(i), Local(cells[i]));
  list_->insertTopLevelItem(index, item);
}

void MainWindow::SetRowCells(int index, const std::vector<std::string>& cells) {
  QTreeWidgetItem* item = list_->topLevelItem(index);
  if (!item) return;
  for (size_t i = 0; i < cells.size(); ++i) item->setText(static_cast<int>(i), Local(cells[i]));
}

void MainWindow::SetRowToolTip(int index, const std::string& text) {
  QTreeWidgetItem* item = list_->topLevelItem(index);
  if (!item) return;
  // Every cell shows it, wherever the pointer rests on the row.
  for (int column = 0; column < list_->columnCount(); ++column)
    item->setToolTip(column, Local(text));
}

void MainWindow::DeleteRow(int index) {
  delete list_->takeTopLevelItem(index);
}

int MainWindow::RowCount() {
  return list_->topLevelItemCount();
}

int MainWindow::FirstSelectedRow() {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    if (list_->topLevelItem(i)->isSelected()) return i;
  }
  return -1;
}

void MainWindow::SetProgressRange(int32_t total) {
  // An empty range would turn the bar into a busy indicator; it shows an empty bar instead.
  progress_->setRange(0, std::max(total, 1));
}

void MainWindow::SetProgressPosition(int32_t position) {
  progress_->setValue(std::clamp(position, progress_->minimum(), progress_->maximum()));
}

std::vector<std::string> MainWindow::ShowOpenFileDialog(bool multiSelect,
                                                        const std::string& folder) {
  QStringList chosen;
  if (multiSelect) {
    chosen = QFileDialog::getOpenFileNames(this, QString(), Local(folder), QtFilter());
  } else {
    const QString one = QFileDialog::getOpenFileName(this, QString(), Local(folder), QtFilter());
    if (!one.isEmpty()) chosen << one;
  }
  std::vector<std::string> paths;
  for (const QString& path : chosen) paths.push_back(Bytes(path));
  return paths;
}

bool MainWindow::RunSettingsDialog(CBookSettingsDlg& dlg) {
  BookSettingsDialog dialog(dlg, this);
  return dialog.exec() == QDialog::Accepted;
}

void MainWindow::ShowMessageBox(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, windowTitle(), Local(text), QMessageBox::Ok, this);
  box.exec();
}

void MainWindow::RunPreviewDialog(CPreviewDlg& dlg) {
  PreviewDialog dialog(dlg, this);
  dialog.exec();
}

int MainWindow::RunPopupMenu(const std::vector<MenuItem>& items) {
  QMenu menu(this);
  std::vector<QAction*> actions;
  for (const MenuItem& item : items) {
    QAction* action = item.text.empty() ? menu.addSeparator() : menu.addAction(Local(item.text));
    action->setEnabled(item.enabled);
    actions.push_back(action);
  }
  QAction* chosen = menu.exec(popupAt_.isNull() ? QCursor::pos() : popupAt_);
  popupAt_ = QPoint();
  const auto it = std::find(actions.begin(), actions.end(), chosen);
  return chosen && it != actions.end() ? static_cast<int>(it - actions.begin()) : -1;
}

void MainWindow::RunAboutBox() {
  AboutBox about(this);
  about.exec();
}

// A thread that has ended is joined on the user-interface thread at the next turn of the event
// loop, so that a window running many conversions and downloads keeps no dead threads (each
// holds its stack until joined). The join never waits on a worker that may still call the
// window: the worker posts the request (without waiting) after its last call, and only returns
// then.
bool MainWindow::StartThread(std::function<void()> body) {
  Worker& worker = threads_.emplace_back();
  try {
    worker.thread = std::thread([this, &worker, body = std::move(body)] {
      body();
      worker.ended.store(true, std::memory_order_release);
      QMetaObject::invokeMethod(
          this, [this] { JoinEndedThreads(); }, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    threads_.pop_back();
    return false;
  }
  return true;
}

void MainWindow::JoinEndedThreads() {
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (it->ended.load(std::memory_order_acquire)) {
      it->thread.join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
}

void MainWindow::RunOnUiThread(const std::function<void()>& effect) {
  if (QThread::currentThread() == thread()) {
    effect();
    return;
  }
  QMetaObject::invokeMethod(
      this, [&effect] { effect(); }, Qt::BlockingQueuedConnection);
}

void MainWindow::RunEventLoopUntil(const std::function<bool()>& done) {
  if (done()) return;
  QEventLoop loop;
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(10);
  loop.exec();
}

std::string MainWindow::Translate(const std::string& text) {
  return TranslateText(text);
}

void MainWindow::done(int result) {
  // Every way of closing ends here; the logic may first have to wait for its workers.
  if (dlg_ && !dlg_->TornDown() && !dlg_->OnClose()) return;
  QDialog::done(result);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Enter closes the window like a dialog without a default button, unless a button has the
  // focus, which it then presses.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      button->click();
    } else {
      accept();
    }
    return;
  }
  QDialog::keyPressEvent(event);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  if (!menu_->isEmpty()) menu_->exec(event->globalPos());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths.push_back(Bytes(url.toLocalFile()));
  }
  event->acceptProposedAction();
  // The settings dialog may open: run it after the drag and drop has been completed. The queued
  // call owns the functor and frees it once run.
  QMetaObject::invokeMethod(  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
      this,
      [this, paths] {
        if (dlg_) dlg_->OnDropFiles(paths);
      },
      Qt::QueuedConnection);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && dlg_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    dlg_->OnDelete();  // as 从清单删除
    return true;
  }
  if (watched == list_->viewport() && dlg_) {
    if (event->type() == QEvent::MouseButtonRelease) {
      // After the click has changed the selection.
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (dlg_) dlg_->OnListClick();
          },
          Qt::QueuedConnection);
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const QModelIndex hit = list_->indexAt(mouse->position().toPoint());
      const int row = hit.isValid() ? hit.row() : -1;
      QMetaObject::invokeMethod(
          this,
          [this, row] {
            if (dlg_) dlg_->OnListDoubleClick(row);
          },
          Qt::QueuedConnection);
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tavolin
