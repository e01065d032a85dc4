// What the main window's logic needs of the window it runs on: the controls of the main
// dialog, the platform's dialogs and message boxes, threads, and the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/port_name.h"  // kPortNames, the port list's first items

namespace tavolin {

class CBookSettingsDlg;
class CPreviewDlg;

// Controls of the main window, by their identifiers in the dialog template.
enum class MainControl : int {
  kPortList = 1000,
  kDownload = 1006,
  kProgress = 1007,
  kStatus = 1010,
  kAdd = 1019,
  kBookList = 1020,
  kDelete = 1021,
  kPreview = 1022,        // beside the three buttons, and an item of the book list's context menu
  kStop = 1023,           // ends a connection attempt, a download between two files, or a build
  kBookCount = 1024,      // under the list: how many books it holds
  kTransferCount = 1025,  // beside the bar: which book of how many is being sent
};

// The system menu command that opens the About box.
inline constexpr unsigned kSysCommandAbout = 16;

// Texts are byte strings in the locale's charset. Every operation except RunOnUiThread is
// called on the user-interface thread only.
class MainView {
 public:
  virtual ~MainView() = default;

  // Window decoration: the About item of the system menu (a separator and the item) and the
  // window icon.
  virtual void AppendSystemMenuItem(unsigned command, const std::string& text) = 0;
  virtual void SetWindowIcon() = 0;

  // Static texts and enabling.
  virtual void SetControlText(MainControl control, const std::string& text) = 0;
  virtual void EnableControl(MainControl control, bool enabled) = 0;
  virtual bool IsControlEnabled(MainControl control) = 0;

  // The port list.
  virtual int PortCount() = 0;
  virtual std::string PortText(int index) = 0;
  virtual int SelectedPortIndex() = 0;  // -1 when nothing is selected
  virtual void SelectPort(int index) = 0;
  // Appends an item (a device path) to the port list; its index.
  virtual int AddPort(const std::string& text) = 0;
  // A value kept from one run of the program to the next ("" when none was kept).
  virtual std::string StoredSetting(const std::string& /*key*/) { return {}; }
  virtual void StoreSetting(const std::string& /*key*/, const std::string& /*value*/) {}

  // The book list view in report mode. A column takes a share of the list's width (kShare, those
  // of long texts) or the width of its cells; no column is wider than the list needs.
  enum class ColumnWidth { kShare, kFitCells };
  virtual void InsertColumn(int index, const std::string& heading, ColumnWidth width) = 0;
  // The heading of `column` shows that the rows are sorted by it, in that direction.
  virtual void ShowSortColumn(int /*column*/, bool /*ascending*/) {}
  virtual void InsertRow(int index, const std::vector<std::string>& cells) = 0;
  virtual void SetRowCells(int index, const std::vector<std::string>& cells) = 0;
  // The text shown when the pointer rests on a row (lines separated by "\n").
  virtual void SetRowToolTip(int /*index*/, const std::string& /*text*/) {}
  virtual void DeleteRow(int index) = 0;
  virtual int RowCount() = 0;
  virtual int FirstSelectedRow() = 0;  // -1 when no row is selected
  virtual int SelectedRowCount() = 0;
  virtual std::vector<int> SelectedRows() = 0;  // in row order

  // The progress bar.
  virtual void SetProgressRange(int32_t total) = 0;
  virtual void SetProgressPosition(int32_t position) = 0;
  // The bar over all the books of a download, beside it: `done` of `total` (0 of 0: empty).
  virtual void SetOverallProgress(int64_t /*done*/, int64_t /*total*/) {}

  // The file-open dialog for text files (and all files), files that must exist, the read-only
  // check box hidden, showing `folder` first (the platform's choice when empty); the chosen full
  // paths, none when it was cancelled.
  virtual std::vector<std::string> ShowOpenFileDialog(bool multiSelect,
                                                      const std::string& folder) = 0;
  // Runs the book settings dialog modally on `dlg`; true when the user confirmed it.
  virtual bool RunSettingsDialog(CBookSettingsDlg& dlg) = 0;
  // A message box with an OK button and the window's caption; returns once it is closed.
  virtual void ShowMessageBox(const std::string& text) = 0;
  // The same with `details` in a scrollable area of the box, shown on request.
  virtual void ShowDetailedMessageBox(const std::string& text, const std::string& details) = 0;
  // A question with Yes and No buttons (No the default) and the window's caption; true for Yes.
  virtual bool AskQuestion(const std::string& text) = 0;
  // A question with a button for each of `choices`, in order, the first the default; the index
  // of the one chosen. Escape and the close box choose the last.
  virtual int AskChoice(const std::string& text, const std::vector<std::string>& choices) = 0;
  virtual void RunAboutBox() = 0;
  // Runs the preview dialog modally on `dlg`.
  virtual void RunPreviewDialog(CPreviewDlg& dlg) = 0;
  // A pop-up menu at the pointer with `items` in order (an empty text is a separator); the
  // index of the item chosen, or -1 when the menu was dismissed.
  struct MenuItem {
    std::string text;
    bool enabled = true;
  };
  virtual int RunPopupMenu(const std::vector<MenuItem>& items) = 0;

  // Starts `body` on a thread of its own, at once. The view joins the thread once `body` has
  // returned, without waiting on it before, and joins what is left when it is destroyed, by
  // which time every body has returned.
  virtual bool StartThread(std::function<void()> body) = 0;  // false: no thread started
  // Runs `effect` on the user-interface thread and returns once it has been applied; called on
  // that thread, it runs `effect` directly.
  virtual void RunOnUiThread(const std::function<void()>& effect) = 0;
  // Runs the event loop (so that workers' effects are applied) until `done` is true.
  virtual void RunEventLoopUntil(const std::function<bool()>& done) = 0;

  // The window's wording of one of the logic's texts (a string resource, a worker's status or
  // message) in the user's language; a text it has no translation for comes back unchanged.
  virtual std::string Translate(const std::string& text) { return text; }
};

}  // namespace tavolin
