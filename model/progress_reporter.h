// The status line and progress bar operations through which the builder, the link and the
// workers show what they are doing.
#pragma once

#include <cstdint>
#include <string>

namespace tavolin {

// Totals, deltas and positions are signed 32-bit; texts are byte strings in the locale's
// charset, shown as they are.
class ProgressReporter {
 public:
  virtual ~ProgressReporter() = default;
  // status := text; range := 0..total (position not sent); accumulated := 0; Download disabled.
  virtual void BeginTask(int32_t total, const std::string& text) = 0;
  // accumulated += count; bar := accumulated.
  virtual void Advance(int32_t count) = 0;
  // range := 0..total; accumulated and bar unchanged.
  virtual void SetRange(int32_t total) = 0;
  // accumulated := position; bar := position.
  virtual void SetPosition(int32_t position) = 0;
  // accumulated := 0; bar := 0; status := "就绪"; then RefreshControls.
  virtual void Finish() = 0;
};

// A reporter that shows nothing, for callers that have no display.
class NullProgressReporter : public ProgressReporter {
 public:
  void BeginTask(int32_t, const std::string&) override {}
  void Advance(int32_t) override {}
  void SetRange(int32_t) override {}
  void SetPosition(int32_t) override {}
  void Finish() override {}
};

}  // namespace tavolin
