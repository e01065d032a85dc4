/*
 * Checks which display effects a progress reporter produces, in what order, and the running
 * position it keeps. Every test gives the reporter a display that logs each call as a line of
 * text, so one vector comparison covers the effects, their arguments and their order. Taking the
 * log also empties it, so a later comparison sees only what happened since the previous one.
 */
#include "model/control_progress_reporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavolin {
namespace {

// Records every display effect as one line, in order.
class RecordingDisplay : public ProgressDisplay {
 public:
  void SetStatusText(const std::string& text) override { calls.push_back("status " + text); }
  void SetProgressRange(int32_t total) override {
    calls.push_back("range " + std::to_string(total));
  }
  void SetProgressPosition(int32_t position) override {
    calls.push_back("pos " + std::to_string(position));
  }
  void EnableDownload(bool enabled) override {
    calls.push_back(enabled ? "download on" : "download off");
  }
  void RefreshControls() override { calls.push_back("refresh"); }
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

TEST(ControlProgressReporter, EffectsInTheOrderOfTheTable) {
  RecordingDisplay display;
  CControlProgressReporter reporter(display);

  reporter.BeginTask(100, "Book: Creating pages...");
  EXPECT_EQ(display.Take(), (Calls{"status Book: Creating pages...", "range 100", "download off"}));
  reporter.Advance(30);
  reporter.Advance(12);
  EXPECT_EQ(display.Take(), (Calls{"pos 30", "pos 42"}));

  // A new range mid-task keeps the accumulated position; the next step continues from it.
  reporter.SetRange(5000);
  reporter.Advance(8);
  EXPECT_EQ(display.Take(), (Calls{"range 5000", "pos 50"}));

  reporter.SetPosition(4000);
  reporter.Advance(1);
  EXPECT_EQ(display.Take(), (Calls{"pos 4000", "pos 4001"}));

  reporter.Finish();
  EXPECT_EQ(display.Take(), (Calls{"pos 0", "status 就绪", "refresh"}));
  // Finish clears the count as well as the bar: it stood at 4001 before the call.
  EXPECT_EQ(reporter.AccumulatedPosition(), 0);
}

TEST(ControlProgressReporter, BeginTaskZeroesTheCountButNotTheBar) {
  RecordingDisplay display;
  CControlProgressReporter reporter(display);
  // The 70 must not survive BeginTask: a count carried over would make the step below report "pos
  // 73" instead of "pos 3".
  reporter.SetPosition(70);
  reporter.BeginTask(10, "next");
  reporter.Advance(3);
  // The bar is not reset by BeginTask; the first step after it starts from 0.
  EXPECT_EQ(display.Take(), (Calls{"pos 70", "status next", "range 10", "download off", "pos 3"}));
}

TEST(ControlProgressReporter, AdvanceWrapsInsteadOfOverflowing) {
  RecordingDisplay display;
  CControlProgressReporter reporter(display);
  // One step past the top must land on INT32_MIN. A plain int32_t addition would be undefined
  // behaviour here, so the reporter may not rely on one.
  reporter.SetPosition(INT32_MAX);
  reporter.Advance(1);
  EXPECT_EQ(reporter.AccumulatedPosition(), INT32_MIN);
}

}  // namespace
}  // namespace tavolin
