// The worker host of tvl send: the book list, the chosen port and the stop request, with the
// progress shown on stderr (a bar on a terminal, status lines otherwise).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "model/control_progress_reporter.h"
#include "model/worker_host.h"

namespace tavolin::tvl {

// The port a name selects by the rule of link/port_name.h: a listed port by its index in
// kPortNames (COM1 ... COM10 1..10, USB 0), a path after them (index 11; a bare name of a
// device in the working directory as "./NAME"). No match: -1.
SelectedPortInfo MatchPort(const std::string& name);

// Draws the status text and the progress of the current task on a stream. On a terminal one
// line is redrawn in place: status, bar, percent, bytes per second; elsewhere each new status
// text is one line.
class ConsoleDisplay : public ProgressDisplay {
 public:
  ConsoleDisplay(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  void SetStatusText(const std::string& text) override;
  void SetProgressRange(int32_t total) override;
  void SetProgressPosition(int32_t position) override;
  void EnableDownload(bool) override {}
  void RefreshControls() override {}

  // Writes a whole line (a message or a frame trace) without tearing the progress line.
  void WriteLine(const std::string& line);
  // Ends the progress line, if one is shown.
  void EndLine();

 private:
  void DrawLocked();
  std::mutex mutex_;
  std::FILE* out_;
  bool terminal_;
  std::string status_;
  int32_t total_ = 0;
  int32_t position_ = 0;
  int32_t startPosition_ = 0;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_{};
  int lastPercent_ = -1;
  bool lineOpen_ = false;
};

class CConsoleHost : public CWorkerHost {
 public:
  CConsoleHost(ConsoleDisplay& display, SelectedPortInfo port)
      : display_(display), reporter_(display), port_(std::move(port)) {}

  CBookList& Books() override { return books_; }
  SelectedPortInfo SelectedPort() override { return port_; }
  void ShowMessage(const std::string& text) override;
  void ClearConversionMarker() override { converting_ = false; }
  void ClearDownloadMarker() override { downloading_ = false; }
  void RefreshControls() override {}
  void StartDownload() override { downloadRequested_ = true; }
  bool StopRequested() const override { return stop_.load(); }
  // The answer of --existing: the books whose names the handheld holds are skipped or copied.
  ExistingBooksChoice AskExistingBooks(const std::vector<ExistingBook>&) override {
    return existing_;
  }
  void SetExistingBooks(ExistingBooksChoice choice) { existing_ = choice; }

  void BeginTask(int32_t total, const std::string& text) override;
  void Advance(int32_t count) override { reporter_.Advance(count); }
  void SetRange(int32_t total) override { reporter_.SetRange(total); }
  void SetPosition(int32_t position) override { reporter_.SetPosition(position); }
  void Finish() override;

  // One task from BeginTask to its Finish: the text, the total and how long it took.
  struct TaskTime {
    std::string text;
    int32_t total;
    double seconds;
  };
  // Every finished task, in order (read once the workers have ended).
  const std::vector<TaskTime>& TaskTimes() const { return taskTimes_; }

  // Asks the workers to stop: the conversion after the current book, the download at its next
  // byte (the session still offers its end frame once).
  void RequestStop();
  // What the link session watches; set by RequestStop.
  const std::atomic<bool>* LinkCancel() const { return &linkCancel_; }

  void MarkConverting() { converting_ = true; }
  void MarkDownloading() { downloading_ = true; }
  bool DownloadRequested() const { return downloadRequested_; }
  const std::vector<std::string>& Messages() const { return messages_; }

 private:
  ConsoleDisplay& display_;
  CControlProgressReporter reporter_;
  CBookList books_;
  SelectedPortInfo port_;
  ExistingBooksChoice existing_ = ExistingBooksChoice::kCopy;
  std::vector<std::string> messages_;  // written by the download worker only
  // Written by one worker at a time; read after both have been joined.
  std::vector<TaskTime> taskTimes_;
  bool taskOpen_ = false;
  TaskTime task_{};
  std::chrono::steady_clock::time_point taskStart_{};
  std::atomic<bool> stop_{false};
  std::atomic<bool> linkCancel_{false};
  std::atomic<bool> converting_{false};
  std::atomic<bool> downloading_{false};
  std::atomic<bool> downloadRequested_{false};
};

}  // namespace tavolin::tvl
