#include "link/download_job.h"

#include <chrono>
#include <memory>

#include "font/font_directory.h"
#include "font/font_registry.h"
#include "model/name_charset.h"
#include "model/string_table.h"
#include "platform/wirelink/wirelink.h"

namespace tavolin {

namespace {
constexpr const char* kBookDirectory = ".";
constexpr const char* kUnnamedBook = "Book";
constexpr const char* kBookExtension = ".tvl";

// Every end of the job empties the marker and refreshes, so the controls come back.
void EndJob(CWorkerHost& host, const DownloadReport& report,
            const std::function<void(const DownloadReport&)>& ended) {
  if (ended) ended(report);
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

// Passes the session's progress on to the host and times the one task a transfer shows, from
// its BeginTask (the file is read, its size known) to its Finish.
class TransferClock : public ProgressReporter {
 public:
  explicit TransferClock(ProgressReporter& host) : host_(host) {}

  void BeginTask(int32_t total, const std::string& text) override {
    bytes_ = total;
    started_ = std::chrono::steady_clock::now();
    running_ = true;
    host_.BeginTask(total, text);
  }
  void Advance(int32_t count) override { host_.Advance(count); }
  void SetRange(int32_t total) override { host_.SetRange(total); }
  void SetPosition(int32_t position) override { host_.SetPosition(position); }
  void Finish() override {
    if (running_) {
      seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
      running_ = false;
      measured_ = true;
    }
    host_.Finish();
  }

  // Forgets the previous transfer's figures.
  void Reset() {
    running_ = measured_ = false;
    bytes_ = 0;
    seconds_ = 0;
  }
  void Fill(DownloadReport::Transfer& transfer) const {
    transfer.measured = measured_;
    transfer.bytes = measured_ ? bytes_ : 0;
    transfer.seconds = measured_ ? seconds_ : 0;
  }

 private:
  ProgressReporter& host_;
  std::chrono::steady_clock::time_point started_{};
  bool running_ = false;
  bool measured_ = false;
  int32_t bytes_ = 0;
  double seconds_ = 0;
};

// Every book of the list as not sent yet, under the name and text it has now.
std::vector<DownloadReport::Book> UnsentBooks(const CBookList& books) {
  std::vector<DownloadReport::Book> out;
  for (int i = 0; i < books.Count(); ++i) {
    const CBookEntry& entry = books.At(i);
    DownloadReport::Book book;
    book.bookIndex = i;
    book.name = entry.bookName;
    book.sourcePath = entry.sourcePath;
    out.push_back(book);
  }
  return out;
}
// A book whose build failed has a file of status 0xFFFF, or an empty one, or none: sent, it
// would stand on the handheld as a broken book, one more copy per download. Such books are
// marked left out in the report, with the reason; returns how many.
int MarkUnbuiltBooks(const CBookList& books, DownloadReport& out) {
  int notBuilt = 0;
  for (int i = 0; i < books.Count(); ++i) {
    const CBookEntry& entry = books.At(i);
    if (entry.buildFailure.empty() && !entry.builtPath.empty()) continue;
    ++notBuilt;
    DownloadReport::Book& book = out.books[static_cast<size_t>(i)];
    book.state = DownloadReport::BookState::kBuildFailed;
    book.failure = entry.buildFailure.empty() ? "the book was not built" : entry.buildFailure;
  }
  return notBuilt;
}

// Books that arrived in an earlier download and are left out this time stay arrived; returns
// how many.
int MarkSkippedBooks(CWorkerHost& host, int count, DownloadReport& out) {
  int skipped = 0;
  for (int i = 0; i < count; ++i) {
    DownloadReport::Book& book = out.books[static_cast<size_t>(i)];
    if (book.state == DownloadReport::BookState::kBuildFailed || !host.SkipBook(i)) continue;
    book.state = DownloadReport::BookState::kArrived;
    ++skipped;
  }
  return skipped;
}

// Why the session did not open, asked while it still holds the port; the window's message
// unless the user stopped the job.
void ReportNotConnected(CWorkerHost& host, const SelectedPortInfo& port,
                        const CLinkSession& session, DownloadReport& out) {
  out.notConnected = true;
  out.hungUp = wirelink::LineGone();
  out.lineEchoes = session.LineEchoes();
  out.openStatus = wirelink::LastOpenResult().status;
  // A rate the port cannot take is a setting to mend, said with the variable and the rates.
  out.openFailure = out.openStatus == wirelink::OpenStatus::kBadBaudRate
                        ? wirelink::BaudRateRefusal()
                        : wirelink::OpenFailureText(out.openStatus);
  char device[1024];
  if (const char* path = wirelink::DevicePathFor(port.text.c_str(), device, sizeof device)) {
    out.devicePath = path;
  }
  out.stopped = host.StopRequested();
  // A connection given up on request (the window closing, Ctrl-C) did not time out.
  if (!out.stopped) host.ShowMessage(LoadResourceString(kIdsConnectionTimeOut));
}

// The transfers of one open session: each book after the external font it needs.
class BookSender {
 public:
  BookSender(CWorkerHost& host, CBookList& books, CLinkSession& session, TransferClock& clock,
             DownloadReport& out)
      : host_(host), books_(books), session_(session), clock_(clock), out_(out) {}

  // Every book of the list still to send (`toSend` of them), until the user stops the job.
  void SendAll(int toSend) {
    int position = 0;
    // The list does not change while the marker is set; the one write is the name "Book".
    for (int i = 0; i < books_.Count() && !host_.StopRequested(); ++i) {
      if (out_.books[static_cast<size_t>(i)].state != DownloadReport::BookState::kNotSent) continue;
      host_.SendingBook(++position, toSend);
      if (!SendBook(i, books_.At(i))) break;
    }
  }

 private:
  TransferResult Record(int index, const std::string& remote, const std::string& shown,
                        const std::string& local, TransferResult result) {
    DownloadReport::Transfer transfer{index, remote, shown, local, result};
    transfer.stopped = result != TransferOk && host_.StopRequested();
    clock_.Fill(transfer);
    out_.transfers.push_back(transfer);
    return result;
  }

  // The book's external font, unless the handheld has it already; TransferOk when nothing was
  // to send.
  TransferResult SendFont(int index, const CBookEntry& entry) {
    if (!IsExternalFamily(FindFamily(entry.fontFamily))) return TransferOk;
    const std::string remote = kRemoteFontDirectory + entry.fontName;
    // The file the book was laid out with: the first font folder's that holds the name.
    const std::string local =
        FontFileInFolders(entry.fontName).value_or(FontDirectory() + entry.fontName);
    if (session_.QueryFile(remote) || host_.StopRequested()) return TransferOk;
    clock_.Reset();
    return Record(index, remote, remote, local, session_.SendFile(remote, local));
  }

  // False when the user stopped the job on the way.
  bool SendBook(int index, CBookEntry& entry) {
    DownloadReport::Book& outcome = out_.books[static_cast<size_t>(index)];
    const TransferResult fontResult = SendFont(index, entry);
    if (host_.StopRequested()) return false;
    if (entry.bookName.empty()) entry.bookName = kUnnamedBook;
    outcome.name = entry.bookName;
    // The name the book holds, made safe for a path: whatever the charset gives, the book
    // lands in its folder.
    const HandheldBookName handheld =
        BookNameForHandheld(entry.bookName, entry.codePage, entry.simplified);
    const std::string name = FreeBookName(session_, SafeHandheldFileName(handheld.bytes), host_);
    if (host_.StopRequested()) return false;
    // A failed transfer does not end the job: it goes on with the next book.
    clock_.Reset();
    const std::string remote = std::string(kBookDirectory) + "/" + name;
    const std::string shownName = CNameCharset::Named(handheld.charset).ToUtf8(name);
    const TransferResult result =
        Record(index, remote, std::string(kBookDirectory) + "/" + shownName, entry.builtPath,
               session_.SendFileToDir(kBookDirectory, name, entry.builtPath, shownName));
    if (result != TransferOk && host_.StopRequested()) {
      // Cut short by the stop (a cancelled byte fails as the link would): the book is only
      // not sent.
      return false;
    }
    if (result != TransferOk) {
      outcome.state = DownloadReport::BookState::kFailed;
      outcome.result = result;
    } else {
      outcome.remotePath = remote;
      if (fontResult != TransferOk) {
        outcome.state = DownloadReport::BookState::kFontMissing;
        outcome.result = fontResult;
        outcome.fontName = entry.fontName;
      } else {
        outcome.state = DownloadReport::BookState::kArrived;
      }
    }
    return true;
  }

  CWorkerHost& host_;
  CBookList& books_;
  CLinkSession& session_;
  TransferClock& clock_;
  DownloadReport& out_;
};
}  // namespace

int DownloadJob(CWorkerHost& host, const LinkSessionOptions& options, DownloadReport* report,
                const std::function<void(const DownloadReport&)>& ended) {
  DownloadReport local;
  DownloadReport& out = report ? *report : local;
  out = DownloadReport{};
  host.RefreshControls();

  CBookList& books = host.Books();
  if (books.Count() == 0) {
    EndJob(host, out, ended);
    return 0;
  }
  out.books = UnsentBooks(books);

  const SelectedPortInfo port = host.SelectedPort();
  if (port.index < 0) {
    out.noPort = true;
    host.ShowMessage(LoadResourceString(kIdsSelectPort));
    EndJob(host, out, ended);
    return 0;
  }

  // With nothing to send but unbuilt books and books that arrived before, the handheld is
  // not contacted.
  const int notBuilt = MarkUnbuiltBooks(books, out);
  const int skipped = MarkSkippedBooks(host, books.Count(), out);
  const int toSend = books.Count() - notBuilt - skipped;
  TransferClock clock(host);
  std::unique_ptr<CLinkSession> session;
  if (toSend > 0) session = std::make_unique<CLinkSession>(port.text, clock, options);
  if (session && !session->IsOpen()) {
    ReportNotConnected(host, port, *session, out);
  } else if (session) {
    BookSender(host, books, *session, clock, out).SendAll(toSend);
    out.stopped = host.StopRequested();
    session->EndSession();
    host.Finish();
  }

  // The link closes before the outcome is shown: the port is free while the user reads it.
  session.reset();
  EndJob(host, out, ended);
  return 0;
}

}  // namespace tavolin
