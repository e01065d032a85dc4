#include "link/download_job.h"

#include <memory>

#include "font/font_registry.h"
#include "model/string_table.h"
#include "platform/wirelink/wirelink.h"

namespace tavolin {

namespace {
constexpr const char* kFontDirectoryRemote = "/system/font/";
constexpr const char* kBookDirectory = ".";
constexpr const char* kUnnamedBook = "Book";
constexpr const char* kBookExtension = ".tvl";

// Every end of the job empties the marker and refreshes, so the controls come back.
void EndJob(CWorkerHost& host) {
  host.ClearDownloadMarker();
  host.RefreshControls();
}

// The first of NAME.tvl, NAME0.tvl, NAME1.tvl, ... that the handheld does not report. A query
// that gets no answer counts as "not there", so a dead line ends the search at once.
std::string FreeBookName(CLinkSession& session, const std::string& bookName,
                         const CWorkerHost& host) {
  std::string candidate = bookName + kBookExtension;
  for (unsigned number = 0; !host.StopRequested() && session.QueryFile(candidate); ++number) {
    candidate = bookName + std::to_string(number) + kBookExtension;
  }
  return candidate;
}
}  // namespace

int DownloadJob(CWorkerHost& host, const LinkSessionOptions& options, DownloadReport* report) {
  host.RefreshControls();

  CBookList& books = host.Books();
  if (books.Count() == 0) {
    EndJob(host);
    return 0;
  }

  const SelectedPortInfo port = host.SelectedPort();
  if (port.index < 0) {
    if (report) report->noPort = true;
    host.ShowMessage(LoadResourceString(kIdsSelectPort));
    EndJob(host);
    return 0;
  }

  auto session = std::make_unique<CLinkSession>(port.text, host, options);
  if (!session->IsOpen()) {
    if (report) {
      report->notConnected = true;
      report->hungUp = wirelink::LineGone();  // asked while the session still holds the port
    }
    host.ShowMessage(LoadResourceString(kIdsConnectionTimeOut));
  } else {
    auto record = [&](int index, const std::string& remote, const std::string& local, int result) {
      if (report) report->transfers.push_back({index, remote, local, result});
    };
    // The list does not change while the marker is set; the one write is the name "Book".
    for (int i = 0; i < books.Count() && !host.StopRequested(); ++i) {
      CBookEntry& entry = books.At(i);
      const FontFamily* family = FindFamily(entry.fontFamily);
      if (IsExternalFamily(family)) {
        const std::string remote = kFontDirectoryRemote + entry.fontName;
        const std::string local = FontDirectory() + entry.fontName;
        if (!session->QueryFile(remote) && !host.StopRequested()) {
          record(i, remote, local, session->SendFile(remote, local));
        }
      }
      if (host.StopRequested()) break;
      if (entry.bookName.empty()) entry.bookName = kUnnamedBook;
      const std::string name = FreeBookName(*session, entry.bookName, host);
      if (host.StopRequested()) break;
      // A failed transfer is not reported to the user; the job goes on with the next book.
      record(i, std::string(kBookDirectory) + "/" + name, entry.builtPath,
             session->SendFileToDir(kBookDirectory, name, entry.builtPath));
    }
    session->EndSession();
    host.Finish();
  }

  EndJob(host);
  session.reset();  // closes the link
  return 0;
}

}  // namespace tavolin
