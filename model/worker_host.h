// The services of the main window that the conversion and download workers call.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/book_list.h"
#include "model/progress_reporter.h"

namespace tavolin {

struct SelectedPortInfo {
  int index = -1;    // -1 when no port is selected
  std::string text;  // the selected item's text, at most 255 characters
};

// What a download does with the books whose file name the handheld holds already.
enum class ExistingBooksChoice {
  kSkip,    // leaves them out: they count as on the handheld
  kCopy,    // sends them under numbered names beside the old ones (NAME0.tvl, NAME1.tvl, ...)
  kCancel,  // sends nothing
};

// A book of the list whose file name is taken on the handheld.
struct ExistingBook {
  int bookIndex = 0;
  std::string name;        // the book's name in the list
  std::string remoteName;  // the file name it would get there ("Book.tvl"), as UTF-8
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
  // Asked on the download worker's thread once the session is open and before anything is sent,
  // when the handheld holds a file under the name of one or more books (in list order). Without
  // an answer of its own the host sends them as copies, under numbered names.
  virtual ExistingBooksChoice AskExistingBooks(const std::vector<ExistingBook>& /*books*/) {
    return ExistingBooksChoice::kCopy;
  }
  // The download begins to send the `position`-th (from 1) of the `count` books it sends.
  virtual void SendingBook(int /*position*/, int /*count*/) {}
  // How far the download has come over all the books it sends: `sent` of `total` bytes of
  // their files (the fonts left out); 0 of 0 once it has ended.
  virtual void DownloadProgress(int64_t /*sent*/, int64_t /*total*/) {}
};

}  // namespace tavolin
