// The main window on Qt: the controls of the main dialog, carrying out what the window logic
// (CMainDlg) asks and passing the user's actions to it.
#pragma once

#include <QDialog>
#include <QPoint>
#include <atomic>
#include <list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/main_view.h"
#include "app/qt/elided_label.h"

class QComboBox;
class QLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace tavolin {

class CMainDlg;

class MainWindow : public QDialog, public MainView {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  // Joins the worker threads left; by then the logic has waited for every one to return.
  ~MainWindow() override;

  // Routes the window's events to `dlg` from now on and initialises it.
  void Attach(CMainDlg& dlg);

  // For tests and screenshots.
  QComboBox* PortList() const { return portList_; }
  QLabel* StatusLine() const { return status_; }
  QProgressBar* ProgressBar() const { return progress_; }
  QProgressBar* OverallBar() const { return overall_; }
  QTreeWidget* BookList() const { return list_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* DownloadButton() const { return download_; }
  QPushButton* PreviewButton() const { return preview_; }
  QPushButton* AboutButton() const { return about_; }
  // The book list's context menu (its 预览 item).
  QMenu* ContextMenu() const { return menu_; }
  QLabel* BookCount() const { return bookCount_; }
  QLabel* TransferCount() const { return transferCount_; }
  // Worker threads not joined yet: each is joined soon after its body has returned.
  size_t ThreadsKept() const { return threads_.size(); }

  // MainView
  void AppendSystemMenuItem(unsigned command, const std::string& text) override;
  void SetWindowIcon() override;
  void SetControlText(MainControl control, const std::string& text) override;
  void EnableControl(MainControl control, bool enabled) override;
  bool IsControlEnabled(MainControl control) override;
  int PortCount() override;
  std::string PortText(int index) override;
  int SelectedPortIndex() override;
  void SelectPort(int index) override;
  int AddPort(const std::string& text) override;
  // Kept by QSettings under the application's organisation and name.
  std::string StoredSetting(const std::string& key) override;
  void StoreSetting(const std::string& key, const std::string& value) override;
  void InsertColumn(int index, const std::string& heading, ColumnWidth width) override;
  void ShowSortColumn(int column, bool ascending) override;
  void InsertRow(int index, const std::vector<std::string>& cells) override;
  void SetRowCells(int index, const std::vector<std::string>& cells) override;
  void SetRowToolTip(int index, const std::string& text) override;
  void DeleteRow(int index) override;
  int RowCount() override;
  int FirstSelectedRow() override;
  int SelectedRowCount() override;
  std::vector<int> SelectedRows() override;
  void SetProgressRange(int32_t total) override;
  void SetProgressPosition(int32_t position) override;
  void SetOverallProgress(int64_t done, int64_t total) override;
  std::vector<std::string> ShowOpenFileDialog(bool multiSelect, const std::string& folder) override;
  bool RunSettingsDialog(CBookSettingsDlg& dlg) override;
  void ShowMessageBox(const std::string& text) override;
  void ShowDetailedMessageBox(const std::string& text, const std::string& details) override;
  bool AskQuestion(const std::string& text) override;
  int AskChoice(const std::string& text, const std::vector<std::string>& choices) override;
  void RunAboutBox() override;
  void RunPreviewDialog(CPreviewDlg& dlg) override;
  int RunPopupMenu(const std::vector<MenuItem>& items) override;
  bool StartThread(std::function<void()> body) override;
  void RunOnUiThread(const std::function<void()>& effect) override;
  void RunEventLoopUntil(const std::function<bool()>& done) override;
  std::string Translate(const std::string& text) override;

  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The parts of the window, top to bottom, and what their controls do.
  QLayout* BuildPortRow();
  QLayout* BuildProgressRows();
  QWidget* BuildBookList();
  QLayout* BuildButtonRow();
  void ConnectControls();
  void FitTheScreen();
  QWidget* Control(MainControl control) const;
  // Joins every worker whose body has returned.
  void JoinEndedThreads();

  CMainDlg* dlg_ = nullptr;
  QComboBox* portList_;
  ElidedLabel* status_;
  QProgressBar* progress_;
  QProgressBar* overall_;
  QTreeWidget* list_;
  QPushButton* add_;
  QPushButton* delete_;
  QPushButton* download_;
  QPushButton* preview_;
  QPushButton* stop_;
  QPushButton* about_;
  QLabel* bookCount_;
  QLabel* transferCount_;
  QMenu* menu_;
  QPoint popupAt_;  // where the next pop-up menu opens (global coordinates)
  struct Worker {
    std::thread thread;
    std::atomic<bool> ended{false};  // the body has returned; the thread only exits now
  };
  std::list<Worker> threads_;  // user-interface thread only
};

}  // namespace tavolin
