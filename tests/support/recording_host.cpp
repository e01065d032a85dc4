#include "tests/support/recording_host.h"

#include <algorithm>

namespace tavolin::test {

void RecordingHost::Record(std::string call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  // The mutex is not recursive, so a hook that calls Calls() or ClearCalls() would deadlock if the
  // lock were still held here.
  if (onCall) onCall(call);
}

std::vector<std::string> RecordingHost::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> RecordingHost::CallsWithout(
    std::initializer_list<std::string_view> names) const {
  std::vector<std::string> out;
  for (const std::string& call : Calls()) {
    // For "BeginTask 100 a" the blank is at 9 and the name is "BeginTask". A line without a blank
    // gives npos, and substr then takes all of it.
    const std::string_view name = std::string_view(call).substr(0, call.find(' '));
    if (std::find(names.begin(), names.end(), name) == names.end()) out.push_back(call);
  }
  return out;
}

void RecordingHost::ClearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

CBookList& RecordingHost::Books() {
  Record("Books");
  // The caller works on the list itself through this reference; mutex_ guards the recorded lines,
  // not the books.
  return books;
}

SelectedPortInfo RecordingHost::SelectedPort() {
  Record("SelectedPort");
  return port;
}

ExistingBooksChoice RecordingHost::AskExistingBooks(const std::vector<ExistingBook>& books) {
  std::string call = "AskExistingBooks";
  for (size_t i = 0; i < books.size(); ++i) call += (i == 0 ? " " : ",") + books[i].remoteName;
  Record(std::move(call));
  return existingChoice;
}

void RecordingHost::ShowMessage(const std::string& text) {
  Record("ShowMessage " + text);
  if (onShowMessage) onShowMessage(text);
}

void RecordingHost::ClearConversionMarker() {
  // Recorded before the marker falls, so an onCall hook still sees it set.
  Record("ClearConversionMarker");
  conversionMarker = false;
}

void RecordingHost::ClearDownloadMarker() {
  Record("ClearDownloadMarker");
  downloadMarker = false;
}

void RecordingHost::RefreshControls() {
  std::string call = "RefreshControls";
  if (conversionMarker) call += " converting";
  if (downloadMarker) call += " downloading";
  Record(std::move(call));
}

void RecordingHost::StartDownload() {
  Record("StartDownload");
  if (onStartDownload) onStartDownload();
}

void RecordingHost::BeginTask(int32_t total, const std::string& text) {
  Record("BeginTask " + std::to_string(total) + " " + text);
}

void RecordingHost::Advance(int32_t count) {
  Record("Advance " + std::to_string(count));
}

void RecordingHost::SetRange(int32_t total) {
  Record("SetRange " + std::to_string(total));
}

void RecordingHost::SetPosition(int32_t position) {
  Record("SetPosition " + std::to_string(position));
}

void RecordingHost::Finish() {
  Record("Finish");
}

}  // namespace tavolin::test
