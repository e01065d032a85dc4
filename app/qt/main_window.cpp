#include "app/qt/main_window.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

#include "app/main_dlg.h"
#include "app/qt/about_box.h"
#include "app/qt/artwork.h"
#include "app/qt/book_settings_dialog.h"
#include "app/qt/dialog_units.h"
#include "app/qt/elided_label.h"
#include "app/qt/preview_dialog.h"
#include "app/qt/translation.h"

namespace tavolin {

namespace {

// The length is passed along, so the text does not end at a zero byte inside it.
QString Local(const std::string& bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Characters that the local encoding lacks are lost here; with UTF-8 any valid text survives the
// way through Local and back.
std::string Bytes(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Tavolin"));
  setAcceptDrops(true);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(BuildPortRow());
  layout->addLayout(BuildProgressRows());
  layout->addWidget(BuildBookList(), 1);  // the list takes what the window grows by
  layout->addLayout(BuildButtonRow());
  menu_ = new QMenu(this);
  ConnectControls();
  FitTheScreen();
}

// The port group, and the handheld's picture to its right.
QLayout* MainWindow::BuildPortRow() {
  auto* portGroup = new QGroupBox(tr("通信设置"), this);
  auto* portLayout = new QHBoxLayout(portGroup);
  portLayout->addWidget(new QLabel(tr("通信口选择"), portGroup));
  portList_ = new QComboBox(portGroup);
  for (const char* name : kPortNames) portList_->addItem(QString::fromLatin1(name));
  portList_->setCurrentIndex(-1);
  // A device path may be typed; the logic takes it once it is complete.
  portList_->setEditable(true);
  portList_->setInsertPolicy(QComboBox::NoInsert);
  portList_->setMinimumContentsLength(12);
  portList_->lineEdit()->setPlaceholderText(QStringLiteral("COM1, USB, /dev/ttyUSB0"));
  portLayout->addWidget(portList_, 1);

  auto* picture = new QLabel(this);
  picture->setPixmap(HandheldPicture());
  picture->setAlignment(Qt::AlignCenter);
  // The About box, also on F1 and in the window's menu.
  about_ = new QPushButton(tr("关于 Tavolin"), this);
  about_->setToolTip(tr("版本、许可证和说明文档（F1）"));
  about_->setAutoDefault(false);
  auto* side = new QVBoxLayout;
  side->addWidget(picture);
  side->addWidget(about_, 0, Qt::AlignCenter);
  auto* row = new QHBoxLayout;
  row->addWidget(portGroup, 1);
  row->addLayout(side);
  return row;
}

// The status line; under it the bar, the place of the book being sent, and 停止.
QLayout* MainWindow::BuildProgressRows() {
  // One line whatever it says: a long reason is cut, and whole in the tooltip.
  status_ = new ElidedLabel(this);
  progress_ = new QProgressBar(this);
  progress_->setTextVisible(false);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setToolTip(tr("当前的书或文件"));
  // Over all the books a download sends, in thousandths.
  overall_ = new QProgressBar(this);
  overall_->setTextVisible(false);
  overall_->setRange(0, 1000);
  overall_->setValue(0);
  overall_->setToolTip(tr("这次下载的全部书籍"));
  transferCount_ = new QLabel(this);
  stop_ = new QPushButton(tr("停止"), this);
  stop_->setEnabled(false);
  auto* bar = new QHBoxLayout;
  bar->addWidget(progress_, 1);
  bar->addWidget(overall_, 1);
  bar->addWidget(transferCount_);
  bar->addWidget(stop_);
  auto* rows = new QVBoxLayout;
  rows->addWidget(status_);
  rows->addLayout(bar);
  return rows;
}

QWidget* MainWindow::BuildBookList() {
  auto* listGroup = new QGroupBox(tr("书籍清单"), this);
  auto* listLayout = new QVBoxLayout(listGroup);
  list_ = new QTreeWidget(listGroup);
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->header()->setStretchLastSection(false);
  list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A click on a heading sorts the list: the logic reorders the books, the view shows them.
  list_->header()->setSectionsClickable(true);
  list_->setColumnCount(0);
  // A few rows at least; the window's height decides the rest.
  list_->setMinimumHeight(4 * list_->fontMetrics().height());
  // The selection stays visible when the list loses the focus.
  QPalette palette = list_->palette();
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  }
  list_->setPalette(palette);
  list_->viewport()->installEventFilter(this);
  list_->installEventFilter(this);  // the Delete and Enter keys
  // The list's own menu comes from the logic; elsewhere the window's menu opens.
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  bookCount_ = new QLabel(listGroup);
  listLayout->addWidget(list_, 1);
  listLayout->addWidget(bookCount_);
  return listGroup;
}

QLayout* MainWindow::BuildButtonRow() {
  add_ = new QPushButton(tr("加入清单"), this);
  delete_ = new QPushButton(tr("从清单删除"), this);
  preview_ = new QPushButton(tr("预览"), this);
  preview_->setEnabled(false);
  download_ = new QPushButton(tr("下载到 QZ 掌上电脑"), this);
  download_->setEnabled(false);
  auto* row = new QHBoxLayout;
  for (QPushButton* button : {add_, delete_, preview_}) row->addWidget(button);
  row->addStretch(1);
  row->addWidget(download_);
  for (QPushButton* button : {add_, delete_, preview_, download_, stop_})
    button->setAutoDefault(false);
  return row;
}

void MainWindow::ConnectControls() {
  connect(portList_, &QComboBox::activated, this, [this] {
    if (dlg_) dlg_->OnPortSelectionChanged();
  });
  // A typed path counts once the field is left or Enter is pressed in it.
  connect(portList_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    if (dlg_) dlg_->OnPortTyped(Bytes(portList_->currentText().trimmed()));
  });
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (!dlg_) return;
    // A right click on a row selects it first, as a left click would.
    QTreeWidgetItem* item = list_->itemAt(at);
    if (item && !item->isSelected()) list_->setCurrentItem(item);
    dlg_->OnListClick();
    popupAt_ = list_->viewport()->mapToGlobal(at);
    dlg_->OnListContextMenu(item ? list_->indexOfTopLevelItem(item) : -1);
  });
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (!dlg_ || !list_->isEnabled()) return;
    list_->clearSelection();
    dlg_->OnSortColumn(column);
  });
  // The arrow keys, Page Up and Ctrl+A change the selection as a click does.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (dlg_) dlg_->OnListClick();
  });
  const std::pair<QPushButton*, void (CMainDlg::*)()> actions[] = {
      {add_, &CMainDlg::OnAdd},           {delete_, &CMainDlg::OnDelete},
      {download_, &CMainDlg::OnDownload}, {preview_, &CMainDlg::OnPreview},
      {stop_, &CMainDlg::OnStop},
  };
  for (const auto& [button, action] : actions) {
    connect(button, &QPushButton::clicked, this, [this, action = action] {
      if (dlg_) (dlg_->*action)();
    });
  }
  connect(about_, &QPushButton::clicked, this, [this] {
    if (dlg_) dlg_->OnSysCommand(kSysCommandAbout);
  });
  // The keys of the buttons, said in their tooltips; a disabled button takes no click.
  const std::pair<QPushButton*, QKeySequence> keys[] = {
      {add_, QKeySequence(Qt::CTRL | Qt::Key_O)},
      {download_, QKeySequence(Qt::CTRL | Qt::Key_D)},
  };
  for (const auto& [button, key] : keys) {
    auto* shortcut = new QShortcut(key, this);
    connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
  }
  add_->setToolTip(tr("选择要加入清单的文件（%1）")
                       .arg(QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText)));
  delete_->setToolTip(tr("从清单删除选中的书（%1）")
                          .arg(QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText)));
  download_->setToolTip(
      tr("生成清单里的书，并下载到掌上电脑（%1）")
          .arg(QKeySequence(Qt::CTRL | Qt::Key_D).toString(QKeySequence::NativeText)));
}

// The size the layout asks for, but never more than the screen offers (a large scale factor
// on a small screen), nor less than the layout needs.
void MainWindow::FitTheScreen() {
  const DialogUnits du(font());
  // Wide enough that the name and file columns keep a readable width beside the four that
  // fit their contents.
  QSize size(du.X(330), du.Y(249));
  // The size the window had when it last closed, if it still fits.
  const QSize kept = QSettings().value(QStringLiteral("window/size")).toSize();
  if (kept.isValid()) size = kept;
  if (const QScreen* shown = screen()) {
    const QSize room = shown->availableSize() * 9 / 10;
    size = size.boundedTo(room);
  }
  resize(size.expandedTo(minimumSizeHint()));
}

MainWindow::~MainWindow() {
  // Destroying a std::thread that is still joinable ends the program. No worker may be waiting in
  // RunOnUiThread by now: this thread would wait for the worker and never run its call.
  for (Worker& worker : threads_) worker.thread.join();
}

void MainWindow::Attach(CMainDlg& dlg) {
  // Set before OnInitDialog, so that events arriving during the initialisation already find the
  // logic. The window does not own the object.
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
    case MainControl::kStop:
      return stop_;
    case MainControl::kBookCount:
      return bookCount_;
    case MainControl::kTransferCount:
      return transferCount_;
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
  // The shortcut triggers the menu action instead of calling the logic, so F1 and the menu item
  // take the same path.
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
  if (auto* elided = qobject_cast<ElidedLabel*>(widget)) {
    elided->SetFullText(Local(text));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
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

std::string MainWindow::StoredSetting(const std::string& key) {
  return Bytes(QSettings().value(Local(key)).toString());
}

void MainWindow::StoreSetting(const std::string& key, const std::string& value) {
  QSettings().setValue(Local(key), Local(value));
}

int MainWindow::AddPort(const std::string& text) {
  portList_->addItem(Local(text));
  return portList_->count() - 1;
}

void MainWindow::SelectPort(int index) {
  portList_->setCurrentIndex(index);
}

void MainWindow::InsertColumn(int index, const std::string& heading, ColumnWidth width) {
  QStringList labels;
  std::vector<QHeaderView::ResizeMode> modes;
  for (int i = 0; i < list_->columnCount(); ++i) {
    labels << list_->headerItem()->text(i);
    modes.push_back(list_->header()->sectionResizeMode(i));
  }
  labels.insert(index, Local(heading));
  // The long texts share the width the short columns leave; no column runs off the list.
  modes.insert(modes.begin() + index,
               width == ColumnWidth::kShare ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
  list_->setColumnCount(static_cast<int>(labels.size()));
  list_->setHeaderLabels(labels);
  for (size_t i = 0; i < modes.size(); ++i)
    list_->header()->setSectionResizeMode(static_cast<int>(i), modes[i]);
}

void MainWindow::ShowSortColumn(int column, bool ascending) {
  list_->header()->setSortIndicatorShown(true);
  list_->header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void MainWindow::InsertRow(int index, const std::vector<std::string>& cells) {
  auto* item = new QTreeWidgetItem;
  for (size_t i = 0; i < cells.size(); ++i) item->setText(static_cast<int>(i), Local(cells[i]));
  // The list owns the item from here on. The index must lie between 0 and RowCount(), where
  // RowCount() appends.
  list_->insertTopLevelItem(index, item);
}

void MainWindow::SetRowCells(int index, const std::vector<std::string>& cells) {
  QTreeWidgetItem* item = list_->topLevelItem(index);
  if (!item) return;
  // Columns beyond the given cells keep their text.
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
  // Taking an item out hands its ownership back, so it is deleted here. An index without a row
  // gives null, and deleting that does nothing.
  delete list_->takeTopLevelItem(index);
}

int MainWindow::RowCount() {
  return list_->topLevelItemCount();
}

int MainWindow::FirstSelectedRow() {
  // The first in list order, not in the order of selecting: with rows 5 and 2 selected the result
  // is 2.
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    if (list_->topLevelItem(i)->isSelected()) return i;
  }
  return -1;
}

std::vector<int> MainWindow::SelectedRows() {
  std::vector<int> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    if (list_->topLevelItem(i)->isSelected()) rows.push_back(i);
  }
  return rows;
}

int MainWindow::SelectedRowCount() {
  return static_cast<int>(list_->selectedItems().size());
}

void MainWindow::SetProgressRange(int32_t total) {
  // An empty range would turn the bar into a busy indicator; it shows an empty bar instead.
  progress_->setRange(0, std::max(total, 1));
}

void MainWindow::SetProgressPosition(int32_t position) {
  // The bar ignores values outside its range, so a position past the end would leave it where it
  // was. Clamped, 250 in a range of 0 to 200 shows a full bar.
  progress_->setValue(std::clamp(position, progress_->minimum(), progress_->maximum()));
}

void MainWindow::SetOverallProgress(int64_t done, int64_t total) {
  overall_->setValue(
      total > 0 ? static_cast<int>(std::clamp<int64_t>(done, 0, total) * 1000 / total) : 0);
}

std::vector<std::string> MainWindow::ShowOpenFileDialog(bool multiSelect,
                                                        const std::string& folder) {
  QStringList chosen;
  if (multiSelect) {
    chosen = QFileDialog::getOpenFileNames(this, QString(), Local(folder), TextFileFilter());
  } else {
    const QString one =
        QFileDialog::getOpenFileName(this, QString(), Local(folder), TextFileFilter());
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
  // The logic's boxes tell of something that went wrong: files left out, a port to choose.
  QMessageBox box(QMessageBox::Warning, windowTitle(), Local(text), QMessageBox::Ok, this);
  box.exec();
}

void MainWindow::ShowDetailedMessageBox(const std::string& text, const std::string& details) {
  // The details sit in the box's scrollable text area, so that the box fits any list.
  QMessageBox box(QMessageBox::Warning, windowTitle(), Local(text), QMessageBox::Ok, this);
  box.setDetailedText(Local(details));
  box.exec();
}

bool MainWindow::AskQuestion(const std::string& text) {
  QMessageBox box(QMessageBox::Question, windowTitle(), Local(text),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

int MainWindow::AskChoice(const std::string& text, const std::vector<std::string>& choices) {
  QMessageBox box(QMessageBox::Question, windowTitle(), Local(text), QMessageBox::NoButton, this);
  std::vector<QAbstractButton*> buttons;
  for (size_t i = 0; i < choices.size(); ++i) {
    const bool last = i + 1 == choices.size();
    buttons.push_back(
        box.addButton(Local(choices[i]), last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
  }
  if (buttons.empty()) return -1;
  box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
  box.setEscapeButton(buttons.back());
  box.exec();
  const auto it = std::find(buttons.begin(), buttons.end(), box.clickedButton());
  return it == buttons.end() ? static_cast<int>(buttons.size()) - 1
                             : static_cast<int>(it - buttons.begin());
}

void MainWindow::RunPreviewDialog(CPreviewDlg& dlg) {
  PreviewDialog dialog(dlg, this);
  dialog.exec();
}

int MainWindow::RunPopupMenu(const std::vector<MenuItem>& items) {
  QMenu menu(this);
  std::vector<QAction*> actions;
  for (const MenuItem& item : items) {
    // Separators are recorded too, which keeps positions in `actions` equal to those in `items`:
    // with A, a separator and B, choosing B returns 2.
    QAction* action = item.text.empty() ? menu.addSeparator() : menu.addAction(Local(item.text));
    action->setEnabled(item.enabled);
    actions.push_back(action);
  }
  QAction* chosen = menu.exec(popupAt_.isNull() ? QCursor::pos() : popupAt_);
  // The position serves one menu only; a later one that no right click has opened appears at the
  // pointer. A menu dismissed without a choice returns -1.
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
  // The thread keeps a reference to its entry, so entries must not move while others come and go;
  // a std::list guarantees that.
  Worker& worker = threads_.emplace_back();
  try {
    worker.thread = std::thread([this, &worker, body = std::move(body)] {
      body();
      worker.ended.store(true, std::memory_order_release);
      QMetaObject::invokeMethod(
          this, [this] { JoinEndedThreads(); }, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    // No thread exists, so the entry just added is removed again. It is still the last one, as
    // only the user-interface thread changes the list.
    threads_.pop_back();
    return false;
  }
  return true;
}

void MainWindow::JoinEndedThreads() {
  for (auto it = threads_.begin(); it != threads_.end();) {
    // One request joins every worker that has ended so far, so a later request may find nothing to
    // do.
    if (it->ended.load(std::memory_order_acquire)) {
      it->thread.join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
}

void MainWindow::RunOnUiThread(const std::function<void()>& effect) {
  // A blocking queued call to the own thread would wait for itself forever, so the effect runs
  // directly.
  if (QThread::currentThread() == thread()) {
    effect();
    return;
  }
  // The caller sleeps until the effect has run, so a reference to it is enough.
  QMetaObject::invokeMethod(
      this, [&effect] { effect(); }, Qt::BlockingQueuedConnection);
}

void MainWindow::RunEventLoopUntil(const std::function<bool()>& done) {
  if (done()) return;
  // The nested loop keeps serving the blocking calls of workers, without which they could not
  // finish, and also the user's input. The condition is tested every 10 ms.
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
  // Every way of closing ends here; the logic may ask first, and then has to wait for its
  // workers.
  if (dlg_ && !dlg_->TornDown() && !dlg_->OnCloseRequest()) return;
  QSettings().setValue(QStringLiteral("window/size"), size());
  QDialog::done(result);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // The main window is no dialog to be answered: Escape and Enter never close it. Enter presses
  // the button that has the focus; in the list it opens the current book's settings (the list's
  // own key filter sees it first).
  const int key = event->key();
  if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) return;
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  // The menu stays empty until AppendSystemMenuItem has been called.
  if (!menu_->isEmpty()) menu_->exec(event->globalPos());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Links that are not local files are skipped, so OnDropFiles may receive an empty list.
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
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Delete) {
      dlg_->OnDelete();  // as 从清单删除
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // As a double click on the current row.
      QTreeWidgetItem* item = list_->currentItem();
      if (item && item->isSelected()) dlg_->OnListDoubleClick(list_->indexOfTopLevelItem(item));
      return true;
    }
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
