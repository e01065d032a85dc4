// The services of the main window that the conversion and download workers call.
#pragma once

#include <string>
#include <utility>

#include "model/book_list.h"
#include "model/progress_reporter.h"

namespace tavolin {

struct SelectedPortInfo {
  int index = -1;    // -1 when no port is selected
  std::string text;  // the selected item's text, at most 255 characters
};

class CWorkerHost : public ProgressReporter {
 public:
  virtual CBookList& Books() = 0;
  virtual SelectedPortInfo SelectedPort() = 0;
  // A message box with an OK button; returns when the user has closed it.
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void ClearConversionMarker() = 0;
  virtual void ClearDownloadMarker() = 0;
  virtual void RefreshControls() = 0;
  // Starts the download worker unless one runs already.
  virtual void StartDownload() = 0;
  // True once the window asked the workers to stop (it is closing): the conversion worker stops
  // after the current book, the download worker's session gives up at its next byte.
  virtual bool StopRequested() const { return false; }
  // A book the download leaves out this time (it arrived in an earlier one); asked on the
  // download worker's thread while the list does not change.
  virtual bool SkipBook(int /*index*/) const { return false; }
  // The download begins to send the `position`-th (from 1) of the `count` books it sends.
  virtual void SendingBook(int /*position*/, int /*count*/) {}
};

}  // namespace tavolin
