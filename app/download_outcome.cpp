/*
 * Puts a finished download into words. DescribeDownload tells three outcomes apart: nothing was
 * tried, everything arrived, or something is missing, which adds a message to the status line. The
 * helpers above it turn states and error codes into string ids, the caller's text function words
 * those ids, and FillText puts the values in. Nothing is kept between calls.
 */
#include "app/download_outcome.h"

#include <cstdio>

#include "link/link_session.h"
#include "model/string_table.h"

namespace tavolin {

namespace {

using State = DownloadReport::BookState;

// %g drops trailing zeros: 3000 ms gives "3" and 2500 ms gives "2.5".
std::string Seconds(std::chrono::milliseconds length) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", length.count() / 1000.0);
  return text;
}

std::string TransferReason(TransferResult result, const std::function<std::string(int)>& text) {
  switch (result) {
    case TransferNoLocalFile:
      return text(kIdsReasonMissingFile);
    case TransferLinkError:
      return text(kIdsReasonLinkError);
    case TransferNameMismatch:
      return text(kIdsReasonNameMismatch);
    case TransferRefused:
      return text(kIdsReasonRefused);
    case TransferOk:  // only failed transfers are given a reason
      break;
  }
  // A result without wording of its own is shown by its number.
  return FillText(text(kIdsReasonOther), {std::to_string(static_cast<int>(result))});
}

std::string BookReason(const DownloadReport::Book& book,
                       const std::function<std::string(int)>& text) {
  switch (book.state) {
    case State::kFailed:
      return TransferReason(book.result, text);
    case State::kFontMissing:
      // The sentence names the font and carries the transfer's own reason inside it.
      return FillText(text(kIdsReasonFontMissing),
                      {book.fontName, TransferReason(book.result, text)});
    case State::kBuildFailed:
      return FillText(text(kIdsReasonBuildFailed), {book.failure});
    // A book not sent gets the "stopped" wording below; DescribeDownload skips arrived books
    // before it asks for a reason.
    case State::kNotSent:
    case State::kArrived:
      break;
  }
  return text(kIdsReasonStopped);
}

// The window's words for why the port did not open.
int OpenFailureId(const DownloadReport& report) {
  using wirelink::OpenStatus;
  switch (report.openStatus) {
    case OpenStatus::kUnknownPort:
      return kIdsOpenUnknownPort;
    case OpenStatus::kBusy:
      return kIdsOpenBusy;
    case OpenStatus::kNoDevice:
      return kIdsOpenNoDevice;
    case OpenStatus::kNoPermission:
      return kIdsOpenNoPermission;
    case OpenStatus::kNotATerminal:
      return kIdsOpenNotATerminal;
    case OpenStatus::kBadBaudRate:
      return kIdsOpenBadBaudRate;
    case OpenStatus::kSetupFailed:
      return kIdsOpenSetupFailed;
    case OpenStatus::kOk:
    case OpenStatus::kOpenFailed:
      break;
  }
  // An open status with no closer wording gets the general one.
  return kIdsOpenFailed;
}

}  // namespace

std::string FillText(const std::string& pattern, const std::vector<std::string>& values) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
        pattern[i + 1] <= '9') {
      // One digit is read, so "%12" is value 1 followed by a "2". With values "3" and "5", "%1 /
      // %2" becomes "3 / 5".
      const size_t index = static_cast<size_t>(pattern[i + 1] - '1');
      if (index < values.size()) {
        out += values[index];
        // Together with the loop's own step this passes both the percent sign and the digit.
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

DownloadOutcomeText DescribeDownload(const DownloadReport& report,
                                     std::chrono::milliseconds connectTimeout,
                                     const std::function<std::string(int id)>& text) {
  DownloadOutcomeText outcome;
  // No port: the job has said so already, and nothing was tried. An empty list sent nothing.
  if (report.noPort || report.books.empty()) {
    outcome.status = text(kIdsReady);
    return outcome;
  }
  // Set before the test for full success, so a download with 3 of 3 books also reports its count.
  outcome.status = FillText(text(kIdsArrivedCount), {std::to_string(report.ArrivedCount()),
                                                     std::to_string(report.books.size())});
  if (report.AllArrived()) return outcome;

  outcome.message = outcome.status + "\n\n";
  if (report.notConnected) {
    // One reason for every book: the handheld was not reached.
    if (!report.openFailure.empty()) {
      // A port that failed to open is reported ahead of a hang-up, and the timeout is named only
      // when neither was recorded.
      outcome.message +=
          FillText(text(kIdsCannotOpen), {report.devicePath, text(OpenFailureId(report))});
    } else if (report.hungUp) {
      outcome.message += text(kIdsHungUp);
    } else {
      outcome.message += FillText(text(kIdsNoAnswer), {Seconds(connectTimeout)});
    }
    return outcome;
  }
  outcome.message += text(kIdsNotArrivedHeading);
  for (const DownloadReport::Book& book : report.books) {
    if (book.state == State::kArrived) continue;
    outcome.message += "\n" + FillText(text(kIdsNotArrivedLine),
                                       {book.name, book.sourcePath, BookReason(book, text)});
  }
  return outcome;
}

}  // namespace tavolin
