// SIGTERM, SIGINT and SIGHUP end the window as its close box does, without the question: the
// workers stop, the built books are deleted, and the program returns.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tavolin {

class StopSignals : public QObject {
  Q_OBJECT

 public:
  // `stop` runs on the user-interface thread once one of the signals has arrived. While the
  // object lives it holds the signals' handlers; afterwards they are the defaults again.
  explicit StopSignals(std::function<void()> stop);
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::function<void()> stop_;
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tavolin
