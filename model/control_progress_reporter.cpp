#include "model/control_progress_reporter.h"

#include "model/string_table.h"

namespace tavolin {

void CControlProgressReporter::BeginTask(int32_t total, const std::string& text) {
  display_.SetStatusText(text);
  display_.SetProgressRange(total);  // the bar keeps its position until the first step
  accumulated_.store(0, std::memory_order_relaxed);
  display_.EnableDownload(false);
}

void CControlProgressReporter::Advance(int32_t count) {
  // Wraps as a 32-bit counter would rather than overflowing a signed int.
  const auto sum =
      static_cast<int32_t>(static_cast<uint32_t>(accumulated_.load(std::memory_order_relaxed)) +
                           static_cast<uint32_t>(count));
  accumulated_.store(sum, std::memory_order_relaxed);
  display_.SetProgressPosition(sum);
}

void CControlProgressReporter::SetRange(int32_t total) {
  display_.SetProgressRange(total);
}

void CControlProgressReporter::SetPosition(int32_t position) {
  accumulated_.store(position, std::memory_order_relaxed);
  display_.SetProgressPosition(position);
}

void CControlProgressReporter::Finish() {
  accumulated_.store(0, std::memory_order_relaxed);
  display_.SetProgressPosition(0);
  display_.SetStatusText(LoadResourceString(kIdsReady));
  display_.RefreshControls();
}

}  // namespace tavolin
