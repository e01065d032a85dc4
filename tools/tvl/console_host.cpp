#include "tools/tvl/console_host.h"

#include "link/port_name.h"
#include "model/string_table.h"

namespace tavolin::tvl {

namespace {
constexpr int kBarWidth = 24;
constexpr std::chrono::milliseconds kRedrawInterval{100};

std::string Rate(double bytesPerSecond) {
  char text[32];
  if (bytesPerSecond >= 1024.0 * 1024.0) {
    std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / (1024.0 * 1024.0));
  } else if (bytesPerSecond >= 1024.0) {
    std::snprintf(text, sizeof text, "%.1f KB/s", bytesPerSecond / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
  }
  return text;
}
}  // namespace

SelectedPortInfo MatchPort(const std::string& name) {
  const PortChoice choice = ChoosePort(name);
  switch (choice.kind) {
    case PortChoice::Kind::kListed:
      return {choice.listIndex, choice.name};
    case PortChoice::Kind::kPath:
      return {static_cast<int>(kPortNames.size()), choice.name};
    case PortChoice::Kind::kNone:
      break;
  }
  return {};
}

void ConsoleDisplay::SetStatusText(const std::string& text) {
  std::lock_guard lock(mutex_);
  const bool ready = text == LoadResourceString(kIdsReady);
  if (terminal_) {
    if (lineOpen_) {
      std::fputc('\n', out_);  // the finished task's last state stays on its own line
      lineOpen_ = false;
    }
  } else if (!ready && text != status_) {
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
  }
  // The ready text is stored as an empty status, which makes DrawLocked do nothing until a task
  // sets its own text.
  status_ = ready ? std::string() : text;
  started_ = std::chrono::steady_clock::now();
  startPosition_ = position_;
  // No real percent equals -1, so the first draw under the new status is not held back by the
  // redraw interval.
  lastPercent_ = -1;
}

void ConsoleDisplay::SetProgressRange(int32_t total) {
  std::lock_guard lock(mutex_);
  total_ = total;
}

void ConsoleDisplay::SetProgressPosition(int32_t position) {
  std::lock_guard lock(mutex_);
  // Must be computed before position_ is overwritten. Drawing this return to 0 would replace the
  // task's last state with an empty bar.
  const bool reset = position == 0 && position_ > 0;  // Finish: the task is over
  if (position < position_ || position == 0) {
    // A new count (after BeginTask or Finish): measure the rate from here.
    started_ = std::chrono::steady_clock::now();
    startPosition_ = position;
  }
  position_ = position;
  if (!reset) DrawLocked();
}

void ConsoleDisplay::DrawLocked() {
  if (!terminal_ || status_.empty()) return;
  // The product is taken in 64 bits: position 30,000,000 times 100 would overflow 32. A total of 0
  // shows 0%, and a position past the total stays at 100%.
  const int percent =
      total_ > 0 ? static_cast<int>(std::min<int64_t>(100, int64_t{position_} * 100 / total_)) : 0;
  const auto now = std::chrono::steady_clock::now();
  // A changed percent is drawn at once; otherwise the line is redrawn at most every 100 ms, just
  // to refresh the rate.
  if (percent == lastPercent_ && now - drawn_ < kRedrawInterval) return;
  lastPercent_ = percent;
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  const double rate = seconds > 0 ? (position_ - startPosition_) / seconds : 0.0;
  // Rounds down: 50% fills 12 of the 24 cells, 99% fills 23, and only 100% fills them all.
  const int filled = percent * kBarWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), '.');
  // \r and "erase to end of line" redraw the one progress line in place.
  std::fprintf(out_, "\r%s [%s] %3d%% %s\x1b[K", status_.c_str(), bar.c_str(), percent,
               Rate(rate).c_str());
  std::fflush(out_);
  lineOpen_ = true;
}

void ConsoleDisplay::WriteLine(const std::string& line) {
  std::lock_guard lock(mutex_);
  if (lineOpen_) {
    std::fputs("\r\x1b[K", out_);
    lineOpen_ = false;
    lastPercent_ = -1;  // redrawn with the next step
  }
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

void ConsoleDisplay::EndLine() {
  std::lock_guard lock(mutex_);
  if (lineOpen_) {
    std::fputc('\n', out_);
    std::fflush(out_);
    lineOpen_ = false;
  }
}

void CConsoleHost::ShowMessage(const std::string& text) {
  messages_.push_back(text);
  display_.WriteLine("tvl send: " + text);
}

void CConsoleHost::BeginTask(int32_t total, const std::string& text) {
  task_ = {text, total, 0.0};
  taskStart_ = std::chrono::steady_clock::now();
  taskOpen_ = true;
  reporter_.BeginTask(total, text);
}

void CConsoleHost::Finish() {
  reporter_.Finish();
  // A Finish without an open task still reaches the reporter but records no time.
  if (taskOpen_) {
    task_.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - taskStart_).count();
    taskTimes_.push_back(task_);
    taskOpen_ = false;
  }
}

void CConsoleHost::RequestStop() {
  linkCancel_.store(true);
  stop_.store(true);
}

}  // namespace tavolin::tvl
