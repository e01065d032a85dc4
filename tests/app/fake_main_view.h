// A main window without a window: it keeps the controls' state, records what the logic did,
// runs an event loop of its own on the test's thread, and starts real threads. Workers reach
// its controls only through RunOnUiThread; a control touched from another thread, or after the
// test sealed the view, is counted as a violation.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/main_dlg.h"
#include "app/main_view.h"
#include "app/preview_dlg.h"
#include "tests/app/fake_settings_view.h"

namespace tavolin::test {

// The preview dialog without a window: what it was last told to show.
struct FakePreviewView : PreviewView {
  void SetCaption(const std::string& text) override { caption = text; }
  void ShowPage(const PageRaster& page) override {
    shown = page;
    ++shows;
  }
  void SetPageText(const std::string& text) override { pageText = text; }
  void SetPageNumber(uint32_t number, uint32_t count) override {
    pageNumber = number;
    pageNumberLimit = count;
  }

  std::string caption, pageText;
  uint32_t pageNumber = 0, pageNumberLimit = 0;
  PageRaster shown;
  int shows = 0;
};

class FakeMainView : public MainView {
 public:
  FakeMainView() : uiThread_(std::this_thread::get_id()) {
    for (const char* name : kPortNames) ports.push_back(name);
    for (MainControl c : {MainControl::kDownload}) enabled[c] = false;
  }
  ~FakeMainView() override {
    for (std::thread& t : threads_) t.join();
  }

  // The user's actions.
  void ClickRow(CMainDlg& dlg, std::set<int> rows) {
    selectedRows = std::move(rows);
    dlg.OnListClick();
  }
  void ChoosePort(CMainDlg& dlg, int index) {
    selectedPort = index;
    dlg.OnPortSelectionChanged();
  }
  // Runs the event loop until no worker thread of `dlg` is left, or fails after `limit`.
  bool WaitIdle(CMainDlg& dlg, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    RunEventLoopUntil(
        [&] { return !dlg.WorkersRunning() || std::chrono::steady_clock::now() > end; });
    return !dlg.WorkersRunning();
  }
  void Seal() { sealed_.store(true); }
  int Violations() const { return violations_.load(); }

  // MainView
  void AppendSystemMenuItem(unsigned command, const std::string& text) override {
    Touch();
    systemMenu.emplace_back(command, text);
  }
  void SetWindowIcon() override { Touch(), iconSet = true; }
  void SetControlText(MainControl c, const std::string& text) override {
    Touch();
    texts[c] = text;
    if (c == MainControl::kStatus) statusHistory.push_back(text);
  }
  void EnableControl(MainControl c, bool on) override { Touch(), enabled[c] = on; }
  bool IsControlEnabled(MainControl c) override {
    Touch();
    auto it = enabled.find(c);
    return it == enabled.end() || it->second;
  }
  int PortCount() override { return Touch(), static_cast<int>(ports.size()); }
  std::string PortText(int index) override { return Touch(), ports.at(static_cast<size_t>(index)); }
  int SelectedPortIndex() override { return Touch(), selectedPort; }
  void SelectPort(int index) override { Touch(), selectedPort = index; }
  int AddPort(const std::string& text) override {
    Touch();
    ports.push_back(text);
    return static_cast<int>(ports.size()) - 1;
  }
  std::string StoredSetting(const std::string& key) override { return Touch(), settings[key]; }
  void StoreSetting(const std::string& key, const std::string& value) override {
    Touch(), settings[key] = value;
  }
  void InsertColumn(int index, const std::string& heading, ColumnWidth width) override {
    Touch();
    columns.insert(columns.begin() + index, {heading, width});
  }
  void ShowSortColumn(int column, bool ascending) override {
    Touch();
    sortShown = {column, ascending};
  }
  void InsertRow(int index, const std::vector<std::string>& cells) override {
    Touch();
    rows.insert(rows.begin() + index, cells);
    toolTips.insert(toolTips.begin() + index, std::string());
  }
  void SetRowCells(int index, const std::vector<std::string>& cells) override {
    Touch();
    rows.at(static_cast<size_t>(index)) = cells;
  }
  void SetRowToolTip(int index, const std::string& text) override {
    Touch();
    toolTips.at(static_cast<size_t>(index)) = text;
  }
  void DeleteRow(int index) override {
    Touch();
    rows.erase(rows.begin() + index);
    toolTips.erase(toolTips.begin() + index);
    std::set<int> moved;  // the rows below move up, with their selection
    for (int r : selectedRows) {
      if (r != index) moved.insert(r > index ? r - 1 : r);
    }
    selectedRows = moved;
  }
  int RowCount() override { return Touch(), static_cast<int>(rows.size()); }
  int FirstSelectedRow() override {
    return Touch(), selectedRows.empty() ? -1 : *selectedRows.begin();
  }
  int SelectedRowCount() override { return Touch(), static_cast<int>(selectedRows.size()); }
  std::vector<int> SelectedRows() override {
    return Touch(), std::vector<int>(selectedRows.begin(), selectedRows.end());
  }
  void SetProgressRange(int32_t total) override { Touch(), range = total; }
  void SetProgressPosition(int32_t position) override {
    Touch();
    position_ = position;
    positions.push_back(position);
  }
  void SetOverallProgress(int64_t done, int64_t total) override {
    Touch();
    overall.emplace_back(done, total);
  }
  std::vector<std::string> ShowOpenFileDialog(bool multiSelect,
                                              const std::string& folder) override {
    Touch();
    ++fileDialogRuns;
    lastMultiSelect = multiSelect;
    fileDialogFolders.push_back(folder);
    return fileDialogAnswer;
  }
  bool RunSettingsDialog(CBookSettingsDlg& dlg) override {
    Touch();
    ++settingsRuns;
    FakeSettingsView settings(dlg);
    settingsSeen.push_back(
        SettingsSnapshot{settings.Selected(SettingsControl::kEncodingList),
                         settings.Selected(SettingsControl::kFamilyList),
                         settings.Selected(SettingsControl::kFontList),
                         settings.Selected(SettingsControl::kInputEncodingList)});
    // Without a script the user accepts what the dialog offers.
    return settingsScript ? settingsScript(settings) : settings.ClickOk();
  }
  void ShowMessageBox(const std::string& text) override { Touch(), messages.push_back(text); }
  void ShowDetailedMessageBox(const std::string& text, const std::string& details) override {
    Touch();
    messages.push_back(text);
    messageDetails.push_back(details);
  }
  bool AskQuestion(const std::string& text) override {
    Touch();
    questions.push_back(text);
    return questionAnswer;
  }
  int AskChoice(const std::string& text, const std::vector<std::string>& choices) override {
    Touch();
    questions.push_back(text);
    choicesAsked.push_back(choices);
    return choiceAnswer < 0 ? static_cast<int>(choices.size()) - 1 : choiceAnswer;
  }
  void RunAboutBox() override { Touch(), ++aboutRuns; }
  void RunPreviewDialog(CPreviewDlg& dlg) override {
    Touch();
    ++previewRuns;
    FakePreviewView preview;
    dlg.OnInitDialog(preview);
    previewPageCount = dlg.PageCount();
    if (previewScript) previewScript(dlg, preview);
    previewText = preview.pageText;
  }

  int RunPopupMenu(const std::vector<MenuItem>& items) override {
    Touch();
    menusShown.push_back(items);
    return popupAnswer ? popupAnswer(items) : -1;
  }

  // With `translations` set, the window speaks another language: each text found there is
  // replaced, others stay.
  std::string Translate(const std::string& text) override {
    auto it = translations.find(text);
    return it == translations.end() ? text : it->second;
  }

  bool StartThread(std::function<void()> body) override {
    Touch();
    ++threadsStarted;
    threads_.emplace_back(std::move(body));
    return true;
  }
  void RunOnUiThread(const std::function<void()>& effect) override {
    if (std::this_thread::get_id() == uiThread_) {
      effect();
      return;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.push_back([&effect, done] {
      effect();
      done->store(true);
    });
    wake_.notify_all();
    applied_.wait(lock, [&] { return done->load(); });
  }
  void RunEventLoopUntil(const std::function<bool()>& done) override {
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(2), [&] { return !queue_.empty(); });
        if (queue_.empty()) continue;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
      std::lock_guard<std::mutex> lock(mutex_);
      applied_.notify_all();
    }
  }

  struct SettingsSnapshot {
    std::string encoding, family, font;
    std::string inputEncoding;  // the 文本编码 item shown selected
  };

  // Controls and records; touched on the test's thread only.
  std::map<MainControl, std::string> texts;
  std::map<MainControl, bool> enabled;
  std::vector<std::string> statusHistory;
  std::vector<std::string> ports;
  int selectedPort = -1;
  std::map<std::string, std::string> settings;  // kept from run to run
  std::vector<std::pair<std::string, ColumnWidth>> columns;
  std::pair<int, bool> sortShown{-1, false};
  std::vector<std::vector<std::string>> rows;
  std::set<int> selectedRows;
  int32_t range = 0;
  int32_t position_ = 0;
  std::vector<int32_t> positions;
  std::vector<std::pair<int64_t, int64_t>> overall;  // each SetOverallProgress
  std::vector<std::pair<unsigned, std::string>> systemMenu;
  bool iconSet = false;
  std::vector<std::string> fileDialogAnswer;
  int fileDialogRuns = 0;
  bool lastMultiSelect = false;
  std::vector<std::string> fileDialogFolders;  // the folder each file dialog showed first
  // Each pop-up menu shown, and the user's choice in it (none: the menu is dismissed).
  std::vector<std::vector<MenuItem>> menusShown;
  std::function<int(const std::vector<MenuItem>&)> popupAnswer;
  std::function<bool(FakeSettingsView&)> settingsScript;
  int settingsRuns = 0;
  std::vector<SettingsSnapshot> settingsSeen;
  std::vector<std::string> toolTips;  // by row, as the rows stand
  std::vector<std::string> messages;
  std::vector<std::string> messageDetails;  // of the boxes with details, in order
  std::vector<std::string> questions;
  bool questionAnswer = true;  // the user's answer to every question
  int choiceAnswer = 0;        // ... to every AskChoice: the index, or -1 for Escape
  std::vector<std::vector<std::string>> choicesAsked;
  int aboutRuns = 0;
  // Runs while the preview dialog is open (the user's keys); the page count it showed and its
  // last page line.
  std::function<void(CPreviewDlg&, FakePreviewView&)> previewScript;
  int previewRuns = 0;
  uint32_t previewPageCount = 0;
  std::string previewText;
  std::map<std::string, std::string> translations;
  int threadsStarted = 0;

 private:
  // Returns 0 so that it can lead a comma expression.
  int Touch() {
    if (std::this_thread::get_id() != uiThread_ || sealed_.load()) violations_.fetch_add(1);
    return 0;
  }

  std::thread::id uiThread_;
  std::atomic<bool> sealed_{false};
  std::atomic<int> violations_{0};
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable applied_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace tavolin::test
