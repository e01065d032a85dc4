// The main window: port selection, the book list, downloads. It owns the book list, shows the
// workers' progress and serves them as their CWorkerHost.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/book_settings_dlg.h"
#include "app/command_line.h"
#include "app/main_view.h"
#include "app/refresh_rule.h"
#include "link/download_report.h"
#include "link/link_session.h"
#include "model/book_list.h"
#include "model/control_progress_reporter.h"
#include "model/worker_host.h"

namespace tavolin {

class CBookSettingsDlg;
class CFontCatalog;

class CMainDlg : public CWorkerHost {
 public:
  // `request` is read once, in OnInitDialog (its files to add in OnFirstShow). `linkOptions` go to
  // every download session (its cancel flag is replaced by the window's own).
  // `catalog` is built again once the window has made a missing font.
  CMainDlg(MainView& view, CFontCatalog& catalog, const StartupRequest& request,
           LinkSessionOptions linkOptions = {});
  // Closes first (stopping and waiting for the workers) if that has not happened.
  ~CMainDlg() override;
  CMainDlg(const CMainDlg&) = delete;
  CMainDlg& operator=(const CMainDlg&) = delete;

  // Events of the window, on the user-interface thread.
  void OnInitDialog();
  // The window has been shown for the first time: the request's files to add are added now, as
  // a drop of them would add them, so that their settings dialog opens over the window.
  void OnFirstShow();
  bool OnSysCommand(unsigned command);  // true when handled (the About box)
  void OnDownload();
  void OnAdd();
  void OnDelete();
  // Shows the pages of the first selected book; builds it first (with the list's other
  // unbuilt books, as every conversion run does) when it is not built.
  void OnPreview();
  // 停止: a connection attempt ends at once, a download after the file it sends, a build after
  // the book it builds.
  void OnStop();
  void OnPortSelectionChanged();
  // A port name or device path typed into the port box, once complete.
  void OnPortTyped(const std::string& text);
  void OnListClick() { RefreshControls(); }
  // A click on the heading of `column`: the books are sorted by it, the other way round when
  // they are already; the download then goes in that order too.
  void OnSortColumn(int column);
  void OnDropFiles(const std::vector<std::string>& paths);
  // -1: outside the rows. On one of several selected rows, the settings of them all are edited
  // together.
  void OnListDoubleClick(int row);
  // The book list's context menu, asked for over `row` (-1: outside the rows): 编辑 (as a
  // double click on the row), 从清单删除 (as the button) and the About item.
  void OnListContextMenu(int row);
  // The user asks to close the window (its close box, a window-manager close). While a book is
  // built or a download runs, asks first; false when the user keeps the window, else closes.
  bool OnCloseRequest();
  // The window is about to close. Asks running workers to stop at their next safe point,
  // runs the event loop until every worker thread has returned, then tears down. False while
  // an earlier close is still waiting: the window must not close for this request.
  bool OnClose();

  // Appends the batch (a row each) and starts a conversion run over the whole list.
  void StartConversion(const std::vector<CBookEntry>& entries, bool thenDownload);

  // True while a worker thread has not yet returned (its marker may already be empty).
  bool WorkersRunning() const { return runningThreads_.load(std::memory_order_acquire) > 0; }
  bool TornDown() const { return tornDown_; }

  // CWorkerHost, callable from the workers' threads.
  CBookList& Books() override { return books_; }
  SelectedPortInfo SelectedPort() override;
  void ShowMessage(const std::string& text) override;
  void ClearConversionMarker() override { converting_.store(false); }
  void ClearDownloadMarker() override { downloading_.store(false); }
  void RefreshControls() override;
  void StartDownload() override;
  bool StopRequested() const override { return stop_.load() || userStop_.load(); }
  ExistingBooksChoice AskExistingBooks(const std::vector<ExistingBook>& books) override;
  void SendingBook(int position, int count) override;
  void DownloadProgress(int64_t sent, int64_t total) override;

  // ProgressReporter, callable from the workers' threads.
  void BeginTask(int32_t total, const std::string& text) override;
  void Advance(int32_t count) override;
  void SetRange(int32_t total) override;
  void SetPosition(int32_t position) override;
  void Finish() override;

 private:
  // Carries the reporter's effects onto the window's controls.
  class Display : public ProgressDisplay {
   public:
    explicit Display(CMainDlg& dlg) : dlg_(dlg) {}
    void SetStatusText(const std::string& text) override;
    void SetProgressRange(int32_t total) override;
    void SetProgressPosition(int32_t position) override;
    void EnableDownload(bool enabled) override;
    void RefreshControls() override { dlg_.RefreshControls(); }

   private:
    CMainDlg& dlg_;
  };

  // A string resource as the view words it.
  std::string Text(int id);
  std::vector<std::string> RowCells(int row);
  // The row's tooltip: the full source path and, after a build that converted the text, from
  // which encoding and how many characters the code page could not hold.
  std::string RowToolTip(const CBookEntry& entry);
  void UpdateRowToolTips();
  void MarkSameNames();
  bool RunSettings(CBookSettingsDlg& dlg);

  // The commands of the book list's context menu, in menu order.
  enum class ListCommand { kEdit, kPreview, kRemove, kAbout };
  struct ListMenuItem {
    ListCommand command;
    int textId;
    bool enabled;
  };
  std::vector<ListMenuItem> ListMenu(int row);
  // What the refresh rules look at; nothing is selected or running while the window closes.
  RefreshInputs CurrentInputs();
  void ShowDownloadOutcome(const DownloadReport& report);
  void ShowConnectWait(const ConnectWait& wait);
  void RecordOutcomes(const DownloadReport& report);
  bool CollectBooks(const std::vector<std::string>& paths, std::vector<CBookEntry>& batch,
                    std::string refused);
  CBookEntry GuessedEntry(SourceText source);
  void EditTogether(const std::vector<int>& rows);
  bool ExplainLeftOut(const std::vector<CBookEntry>& entries, const std::vector<bool>& complete,
                      bool offerGlyphFile);
  std::string UnreadableReason(int error);
  GlyphFileMaker GlyphMaker();
  void AddFiles(const std::vector<std::string>& paths);
  void SelectStartupPort(const std::string& portName);
  void RestoreList();
  void RememberList();
  void AppendRow(const CBookEntry& entry);
  int FindOrAddPort(const std::string& name, std::string* why);
  void ApplyRefresh();
  // What the window keeps of each row, user-interface thread only.
  struct RowState {
    std::string toolTip;       // as last set
    std::string outcome;       // of the book's last download, as its column shows it
    std::string buildOutcome;  // why its last build failed, as the column says it; "" if not
    // Its file name on the handheld, made of nameKey (its name, code page and simplified mode),
    // and what the column says while other books of the list would get it too.
    std::string nameKey;
    std::string handheldName;
    std::string sameNameMark;
  };
  std::vector<RowState> rows_;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
  void StartWorker(std::atomic<bool>& marker, std::function<void()> body);
  void Teardown();
  bool Idle() const { return !converting_.load() && !downloading_.load(); }

  MainView& view_;
  CFontCatalog& catalog_;
  const StartupRequest& request_;
  LinkSessionOptions linkOptions_;
  CBookList books_;
  Display display_{*this};
  CControlProgressReporter reporter_{display_};

  // The worker markers: set by the window when it starts a worker, emptied by the worker.
  std::atomic<bool> converting_{false};
  std::atomic<bool> downloading_{false};
  // Worker threads whose body has not returned; a worker may still call the host until then.
  std::atomic<int> runningThreads_{0};
  std::atomic<bool> stop_{false};      // the window closes: give up at the next byte
  std::atomic<bool> userStop_{false};  // 停止 was pressed during the current run
  // User-interface thread only.
  bool closing_ = false;
  // The folder of the file last chosen in a file dialog during this run.
  std::string lastFolder_;
  bool firstShown_ = false;
  // Whether the list is the one kept from run to run (not when the command line names books).
  bool rememberList_ = false;
  std::string storedList_;              // as last kept
  std::vector<std::string> goneBooks_;  // kept books whose files are gone: "path：why"
  bool tornDown_ = false;
};

}  // namespace tavolin
