#include "link/download_report.h"

#include <algorithm>

namespace tavolin {

// A kFontMissing book is not counted, so one makes AllArrived false.
int DownloadReport::ArrivedCount() const {
  return static_cast<int>(std::count_if(books.begin(), books.end(), [](const Book& book) {
    return book.state == BookState::kArrived;
  }));
}

int DownloadReport::SkippedCount() const {
  return static_cast<int>(std::count_if(books.begin(), books.end(), [](const Book& book) {
    return book.state == BookState::kSkipped;
  }));
}

bool DownloadReport::AllArrived() const {
  return !noPort && !notConnected && !cancelled &&
         ArrivedCount() + SkippedCount() == static_cast<int>(books.size());
}

}  // namespace tavolin
