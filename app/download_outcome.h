// The window's words for a finished download: a status line always and, when anything did not
// arrive, a message for a box, made from the download report and the string table.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "link/download_report.h"

namespace tavolin {

struct DownloadOutcomeText {
  std::string status;
  std::string message;  // empty when every book arrived: no box
};

// `text` gives the window's wording of a string resource (the view's translation of it);
// `connectTimeout` is the bound the session had for opening.
DownloadOutcomeText DescribeDownload(const DownloadReport& report,
                                     std::chrono::milliseconds connectTimeout,
                                     const std::function<std::string(int id)>& text);

// `pattern` with %1, %2, ... replaced by `values` in one pass, so that a value's own "%1" stays
// as it is; a number without a value, and "%%", stay too.
std::string FillText(const std::string& pattern, const std::vector<std::string>& values);

}  // namespace tavolin
