#include "book/conversion_worker.h"

#include "book/book_builder.h"

namespace tavolin {

int ConversionWorker(std::unique_ptr<ConversionRequest> request) {
  CWorkerHost& host = *request->host;
  host.RefreshControls();

  // The window keeps every control that changes the list disabled while this worker's marker is
  // set, so the list is read and its builtPath written without a lock.
  CBookList& books = host.Books();
  bool stopped = false;
  for (int i = 0; i < books.Count(); ++i) {  // the count is read anew before each entry
    if (host.StopRequested()) {
      stopped = true;
      break;
    }
    const CBookEntry entry = books.At(i);
    if (!entry.builtPath.empty()) continue;
    std::string builtPath;
    BookBuildReport report;
    const bool ok = BuildBook(entry, builtPath, host, &report);
    // Stored whatever the result: a failed book still has a file (status 0xFFFF) that belongs
    // to the entry and is deleted with it. The entry is looked up again, since a reference
    // taken before the build would not survive the list growing meanwhile.
    CBookEntry& built = books.At(i);
    built.builtPath = builtPath;
    // The download job leaves a failed book out and says why.
    built.buildFailure = ok                       ? std::string()
                         : report.failure.empty() ? "the build failed"
                                                  : report.failure;
    built.conversion = {};
    if (report.source.status == SourceTextResult::Status::kConverted)
      built.conversion = {report.source.encoding, report.source.replaced, report.source.simplified};
    if (report.name.inCodePage) built.conversion.nameCharset = report.name.charset;
    if (request->outcomes) request->outcomes->push_back({i, ok, report.failure, report.source});
  }

  if (request->thenDownload && !stopped) host.StartDownload();
  host.ClearConversionMarker();
  host.RefreshControls();
  return 0;
}

}  // namespace tavolin
