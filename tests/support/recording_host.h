// A worker host that records every call it receives, in order, for tests of the workers and of
// the window logic. Thread-safe: a worker may call it from its own thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/worker_host.h"

namespace tavolin::test {

class RecordingHost : public CWorkerHost {
 public:
  // Each call is one line: its name, then its arguments separated by blanks, for example
  // "BeginTask 100 a: Creating pages...", "SelectedPort", "ShowMessage 请选择通信口".
  std::vector<std::string> Calls() const;
  // The calls without those whose name is listed (for example {"Books", "Advance"}).
  std::vector<std::string> CallsWithout(std::initializer_list<std::string_view> names) const;
  void ClearCalls();

  CBookList& Books() override;
  SelectedPortInfo SelectedPort() override;
  void ShowMessage(const std::string& text) override;
  void ClearConversionMarker() override;
  void ClearDownloadMarker() override;
  void RefreshControls() override;
  void StartDownload() override;
  bool StopRequested() const override { return stop.load(); }
  // Recorded as "AskExistingBooks" and the books' remote names, comma-separated.
  ExistingBooksChoice AskExistingBooks(const std::vector<ExistingBook>& books) override;
  // Kept apart from the calls, so that the call lines stay those of every test.
  void SendingBook(int position, int count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sending.push_back(std::to_string(position) + "/" + std::to_string(count));
  }

  void DownloadProgress(int64_t sent, int64_t total) override {
    std::lock_guard<std::mutex> lock(mutex_);
    overall.emplace_back(sent, total);
  }

  void BeginTask(int32_t total, const std::string& text) override;
  void Advance(int32_t count) override;
  void SetRange(int32_t total) override;
  void SetPosition(int32_t position) override;
  void Finish() override;

  // Set by the test before the worker starts.
  CBookList books;
  SelectedPortInfo port;
  std::function<void()> onStartDownload;  // runs inside StartDownload when set
  std::function<void(const std::string&)> onShowMessage;
  // Runs after every recorded call, with its line (outside the host's lock).
  std::function<void(const std::string&)> onCall;
  std::atomic<bool> stop{false};
  ExistingBooksChoice existingChoice = ExistingBooksChoice::kCopy;  // AskExistingBooks' answer
  std::vector<std::string> sending;                  // "position/count" of each SendingBook
  std::vector<std::pair<int64_t, int64_t>> overall;  // each DownloadProgress
  // Markers as the window keeps them: tests set them before starting a worker.
  std::atomic<bool> conversionMarker{false};
  std::atomic<bool> downloadMarker{false};

 private:
  void Record(std::string call);
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace tavolin::test
