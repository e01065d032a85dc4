/*
 * Judges a download's success by counting book states afresh on each call.
 */
#include "link/download_report.h"

#include <algorithm>

namespace tavolin {

// A kFontMissing book is not counted, so one makes AllArrived false.
int DownloadReport::ArrivedCount() const {
  return static_cast<int>(std::count_if(books.begin(), books.end(), [](const Book& book) {
    return book.state == BookState::kArrived;
  }));
}

bool DownloadReport::AllArrived() const {
  return !noPort && !notConnected && ArrivedCount() == static_cast<int>(books.size());
}

}  // namespace tavolin
