// The window's words for a finished download: a status line always and, when anything did not
// arrive, a message for a box, made from the download report and the string table.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "link/download_report.h"
#include "link/link_session.h"
#include "model/worker_host.h"

namespace tavolin {

struct DownloadOutcomeText {
  std::string status;
  std::string message;  // empty when every book arrived: no box
  // The box's scrollable details: each book that did not arrive, with its reason, a line each.
  std::string details;
};

// Why the handheld was not reached (the report's notConnected), in one line.
std::string NotReachedReason(const DownloadReport& report, std::chrono::milliseconds connectTimeout,
                             const std::function<std::string(int id)>& text);
// Why one book of the report did not arrive, in the window's words; "" when it arrived.
std::string BookOutcomeReason(const DownloadReport& report, const DownloadReport::Book& book,
                              std::chrono::milliseconds connectTimeout,
                              const std::function<std::string(int id)>& text);

// `text` gives the window's wording of a string resource (the view's translation of it);
// `connectTimeout` is the bound the session had for opening.
DownloadOutcomeText DescribeDownload(const DownloadReport& report,
                                     std::chrono::milliseconds connectTimeout,
                                     const std::function<std::string(int id)>& text);

// The question before a download when the handheld holds files under the names of `books`:
// how many, and each book's name with its file there, the first ten and "等 N 本" for the rest.
std::string ExistingBooksQuestion(const std::vector<ExistingBook>& books,
                                  const std::function<std::string(int id)>& text);

// The status line while a connection keeps trying: why the port did not open (or that the
// handheld has not answered yet) and the seconds left.
std::string DescribeConnectWait(const ConnectWait& wait,
                                const std::function<std::string(int id)>& text);

// Why a book's build failed, in the window's words: the builder's one line ("cannot read a.txt:
// No such file or directory", "a.txt is not valid UTF-8: an invalid byte sequence at byte
// offset 3") as the window says it; a line of another form as it is.
std::string BuildFailureText(const std::string& failure,
                             const std::function<std::string(int id)>& text);

// `pattern` with %1, %2, ... replaced by `values` in one pass, so that a value's own "%1" stays
// as it is; a number without a value, and "%%", stay too.
std::string FillText(const std::string& pattern, const std::vector<std::string>& values);

}  // namespace tavolin
