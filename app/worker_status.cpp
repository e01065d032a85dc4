#include "app/worker_status.h"

#include "app/download_outcome.h"
#include "font/font_directory.h"
#include "model/string_table.h"

namespace tavolin {

namespace {

constexpr std::string_view kCreatingSuffix = ": Creating pages...";
constexpr std::string_view kSendingPrefix = "Sending file ";
constexpr std::string_view kSendingSuffix = " ...";

bool EndsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string WorkerStatusText(const std::string& line, const std::function<std::string(int)>& text,
                             const std::function<std::string(const std::string&)>& translate) {
  if (EndsWith(line, kCreatingSuffix)) {
    return FillText(text(kIdsCreatingPages),
                    {line.substr(0, line.size() - kCreatingSuffix.size())});
  }
  if (line.rfind(kSendingPrefix, 0) == 0 && EndsWith(line, kSendingSuffix) &&
      line.size() >= kSendingPrefix.size() + kSendingSuffix.size()) {
    const size_t length = line.size() - kSendingPrefix.size() - kSendingSuffix.size();
    const std::string path = line.substr(kSendingPrefix.size(), length);
    // A book's font goes first: it is said as a font, not as one more book.
    const std::string fonts = kRemoteFontDirectory;
    if (path.size() > fonts.size() && path.rfind(fonts, 0) == 0)
      return FillText(text(kIdsSendingFont), {path.substr(fonts.size())});
    return FillText(text(kIdsSendingFile), {path});
  }
  return translate(line);
}

}  // namespace tavolin
