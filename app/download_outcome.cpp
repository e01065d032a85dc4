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

std::string BookReason(const DownloadReport& report, const DownloadReport::Book& book,
                       const std::function<std::string(int)>& text) {
  switch (book.state) {
    case State::kFailed:
      // Nothing answered the transfer the port's way: the handheld may be on the other kind.
      if (book.unanswered)
        return text(report.usbPort ? kIdsReasonNoUsbAnswer : kIdsReasonNoSerialAnswer);
      return TransferReason(book.result, text);
    case State::kFontMissing:
      return FillText(text(kIdsReasonFontMissing),
                      {book.fontName, TransferReason(book.result, text)});
    case State::kBuildFailed:
      return FillText(text(kIdsReasonBuildFailed), {BuildFailureText(book.failure, text)});
    case State::kSkipped:
      return text(kIdsOutcomeSkipped);
    case State::kNotSent:
    case State::kArrived:
      break;
  }
  return text(kIdsReasonStopped);
}

// The window's words for why the port did not open.
int OpenFailureId(wirelink::OpenStatus status) {
  using wirelink::OpenStatus;
  switch (status) {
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
    case OpenStatus::kNotADevice:
      return kIdsOpenNotADevice;
    case OpenStatus::kBadBaudRate:
      return kIdsOpenBadBaudRate;
    case OpenStatus::kSetupFailed:
      return kIdsOpenSetupFailed;
    case OpenStatus::kOk:
    case OpenStatus::kOpenFailed:
      break;
  }
  return kIdsOpenFailed;
}

// What the user can do about a handheld that was not reached.
int AdviceId(const DownloadReport& report) {
  using wirelink::OpenStatus;
  if (report.openFailure.empty()) return kIdsAdviceHandheld;
  switch (report.openStatus) {
    case OpenStatus::kNoPermission:
      return kIdsAdviceDialout;
    case OpenStatus::kBusy:
      return kIdsAdviceBusy;
    default:
      return kIdsAdviceCable;
  }
}

// Whole seconds, rounded up, so that the count reaches 0 only at the deadline.
std::string SecondsLeft(std::chrono::milliseconds left) {
  return std::to_string(left.count() <= 0 ? 0 : (left.count() + 999) / 1000);
}

}  // namespace

std::string NotReachedReason(const DownloadReport& report, std::chrono::milliseconds connectTimeout,
                             const std::function<std::string(int id)>& text) {
  if (!report.openFailure.empty()) {
    return FillText(text(kIdsCannotOpen),
                    {report.devicePath, text(OpenFailureId(report.openStatus))});
  }
  if (report.hungUp) return text(kIdsHungUp);
  return FillText(text(kIdsNoAnswer), {Seconds(connectTimeout)});
}

std::string BookOutcomeReason(const DownloadReport& report, const DownloadReport::Book& book,
                              std::chrono::milliseconds connectTimeout,
                              const std::function<std::string(int id)>& text) {
  if (book.state == State::kArrived) return {};
  if (report.notConnected && !report.stopped && book.state == State::kNotSent)
    return NotReachedReason(report, connectTimeout, text);
  return BookReason(report, book, text);
}

std::string DescribeConnectWait(const ConnectWait& wait,
                                const std::function<std::string(int id)>& text) {
  // Without a deadline there are no seconds to count down.
  if (wait.openStatus == wirelink::OpenStatus::kOk) {
    return wait.bounded ? FillText(text(kIdsConnectWaiting), {SecondsLeft(wait.left)})
                        : text(kIdsConnecting);
  }
  const std::string why =
      FillText(text(kIdsCannotOpen), {wait.devicePath, text(OpenFailureId(wait.openStatus))});
  return wait.bounded ? FillText(text(kIdsConnectRetry), {why, SecondsLeft(wait.left)}) : why;
}

std::string BuildFailureText(const std::string& failure,
                             const std::function<std::string(int id)>& text) {
  constexpr std::string_view kCannotRead = "cannot read ";
  constexpr std::string_view kNotValid = " is not valid ";
  constexpr std::string_view kAtOffset = " at byte offset ";
  if (failure.rfind(kCannotRead, 0) == 0) {
    const size_t colon = failure.rfind(": ");
    if (colon != std::string::npos && colon > kCannotRead.size()) {
      return FillText(text(kIdsFailCannotRead),
                      {failure.substr(kCannotRead.size(), colon - kCannotRead.size()),
                       failure.substr(colon + 2)});
    }
  }
  // FILE is not valid ENC: WHAT at byte offset N
  const size_t notValid = failure.find(kNotValid);
  const size_t at = failure.rfind(kAtOffset);
  if (notValid != std::string::npos && at != std::string::npos && at > notValid) {
    const size_t colon = failure.find(": ", notValid);
    if (colon != std::string::npos && colon < at) {
      const std::string what = failure.substr(colon + 2, at - colon - 2);
      const int why =
          what == "the text ends inside a character" ? kIdsFailCutCharacter : kIdsFailNotValid;
      return FillText(text(why), {failure.substr(0, notValid),
                                  failure.substr(notValid + kNotValid.size(),
                                                 colon - notValid - kNotValid.size()),
                                  failure.substr(at + kAtOffset.size())});
    }
  }
  return failure;
}

std::string ExistingBooksQuestion(const std::vector<ExistingBook>& books,
                                  const std::function<std::string(int id)>& text) {
  constexpr size_t kListed = 10;
  std::string lines;
  for (size_t i = 0; i < books.size() && i < kListed; ++i) {
    if (i > 0) lines += "\n";
    lines += FillText(text(kIdsExistingLine), {books[i].name, books[i].remoteName});
  }
  if (books.size() > kListed)
    lines += "\n" + FillText(text(kIdsMoreBooks), {std::to_string(books.size() - kListed)});
  return FillText(text(kIdsAskExisting), {std::to_string(books.size()), lines});
}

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
  // The user chose to send nothing, and knows it.
  if (report.cancelled) {
    outcome.status = text(kIdsCancelled);
    return outcome;
  }
  const std::vector<std::string> counts = {std::to_string(report.ArrivedCount()),
                                           std::to_string(report.books.size()),
                                           std::to_string(report.SkippedCount())};
  // Stopped by the user, who needs no box to learn it; the list says what arrived.
  if (report.stopped) {
    outcome.status = FillText(text(kIdsStoppedCount), counts);
    return outcome;
  }
  outcome.status =
      FillText(text(report.SkippedCount() > 0 ? kIdsSkippedCount : kIdsArrivedCount), counts);
  if (report.AllArrived()) return outcome;

  outcome.message = outcome.status + "\n\n";
  if (report.notConnected) {
    // One reason for every book: the handheld was not reached.
    outcome.message += NotReachedReason(report, connectTimeout, text);
    outcome.message += "\n" + text(AdviceId(report));
    return outcome;
  }
  // A short box whatever the list's length; the books are in its scrollable details.
  outcome.message += FillText(
      text(kIdsNotArrivedSummary),
      {std::to_string(report.books.size() - report.ArrivedCount() - report.SkippedCount())});
  outcome.details = text(kIdsNotArrivedHeading);
  for (const DownloadReport::Book& book : report.books) {
    if (book.state == State::kArrived || book.state == State::kSkipped) continue;
    outcome.details += "\n" + FillText(text(kIdsNotArrivedLine), {book.name, book.sourcePath,
                                                                  BookReason(report, book, text)});
  }
  return outcome;
}

}  // namespace tavolin
