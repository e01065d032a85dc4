// The ProgressReporter operations carried out on a display (the main window's status line,
// progress bar and buttons, or the console of tvl send).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "model/progress_reporter.h"

namespace tavolin {

// The few display effects the reporter needs. A window implements them on its controls, on
// its own thread; the calling thread continues once the effect has been applied.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetProgressRange(int32_t total) = 0;
  virtual void SetProgressPosition(int32_t position) = 0;
  virtual void EnableDownload(bool enabled) = 0;
  virtual void RefreshControls() = 0;
};

class CControlProgressReporter : public ProgressReporter {
 public:
  explicit CControlProgressReporter(ProgressDisplay& display) : display_(display) {}

  void BeginTask(int32_t total, const std::string& text) override;
  void Advance(int32_t count) override;
  void SetRange(int32_t total) override;
  void SetPosition(int32_t position) override;
  void Finish() override;

  int32_t AccumulatedPosition() const { return accumulated_.load(std::memory_order_relaxed); }

 private:
  ProgressDisplay& display_;
  // Only one worker reports at a time; the atomic keeps the hand-over between threads clean.
  std::atomic<int32_t> accumulated_{0};
};

}  // namespace tavolin
