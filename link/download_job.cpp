#include "link/download_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "font/font_directory.h"
#include "font/font_registry.h"
#include "model/name_charset.h"
#include "model/string_table.h"
#include "platform/binary_file.h"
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

// Whether a local file can be sent. One that cannot is not offered to the handheld at all: after
// a transfer command the handheld echoes the path, and an echo left unread would meet the next
// transfer's.
bool CanSend(const std::string& path) {
  int error = 0;
  return OpenRegularFileForReading(path, error).IsOpen();
}

// The size of a file in bytes, 0 when it cannot be told.
int64_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

// What one session knows of the handheld's book files: the answer of every query and the books
// it sent, so that no name is asked about twice, and for each name the number its numbered
// forms are tried from (a hundred books of one name cost a hundred queries, not five thousand).
class HandheldNames {
 public:
  HandheldNames(CLinkSession& session, const CWorkerHost& host) : session_(session), host_(host) {}

  // A query that gets no answer counts as "not there", so a dead line ends a search at once.
  bool Present(const std::string& file) {
    const auto known = known_.find(file);
    if (known != known_.end()) return known->second;
    const bool present = session_.QueryFile(file);
    known_[file] = present;
    return present;
  }

  // The first of NAME.tvl, NAME0.tvl, NAME1.tvl, ... that is not on the handheld.
  std::string Free(const std::string& name) {
    std::string candidate = name + kBookExtension;
    if (!Present(candidate)) return candidate;
    unsigned& number = next_[name];
    for (; !host_.StopRequested(); ++number) {
      candidate = name + std::to_string(number) + kBookExtension;
      if (!Present(candidate)) break;
    }
    return candidate;
  }

  // After a transfer to `file`: there now, or no longer known (a failed one may have left
  // nothing or something).
  void Sent(const std::string& file, bool arrived) {
    if (arrived) {
      known_[file] = true;
    } else {
      known_.erase(file);
    }
  }

 private:
  CLinkSession& session_;
  const CWorkerHost& host_;
  std::map<std::string, bool> known_;
  std::map<std::string, unsigned> next_;
};

// Passes the session's progress on to the host and times the one task a transfer shows, from
// its BeginTask (the file is read, its size known) to its Finish.
class TransferClock : public ProgressReporter {
 public:
  explicit TransferClock(ProgressReporter& host) : host_(host) {}

  void BeginTask(int32_t total, const std::string& text) override {
    bytes_ = total;
    position_ = 0;
    started_ = std::chrono::steady_clock::now();
    running_ = true;
    host_.BeginTask(total, text);
  }
  void Advance(int32_t count) override {
    host_.Advance(count);
    position_ += count;
    if (follow_) follow_(position_);
  }
  void SetRange(int32_t total) override { host_.SetRange(total); }
  void SetPosition(int32_t position) override {
    host_.SetPosition(position);
    position_ = position;
    if (follow_) follow_(position_);
  }
  void Finish() override {
    if (running_) {
      seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
      running_ = false;
      measured_ = true;
    }
    host_.Finish();
  }

  // While set, told the position reached in each transfer (a book's, for the overall bar).
  void Follow(std::function<void(int32_t position)> follow) { follow_ = std::move(follow); }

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
  int32_t position_ = 0;
  double seconds_ = 0;
  std::function<void(int32_t)> follow_;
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
    if (!AskAboutExisting(toSend)) return;
    for (int i = 0; i < books_.Count(); ++i) {
      if (out_.books[static_cast<size_t>(i)].state == DownloadReport::BookState::kNotSent)
        totalBytes_ += FileSize(books_.At(i).builtPath);
    }
    host_.DownloadProgress(0, totalBytes_);
    int position = 0;
    // The list does not change while the marker is set; the one write is the name "Book".
    for (int i = 0; i < books_.Count() && !host_.StopRequested(); ++i) {
      if (out_.books[static_cast<size_t>(i)].state != DownloadReport::BookState::kNotSent) continue;
      host_.SendingBook(++position, toSend);
      if (!SendBook(i, books_.At(i))) break;
    }
  }

 private:
  // Each book's file name, and one question about those the handheld holds already, before
  // anything is sent. False when nothing is to be sent (cancelled or stopped).
  bool AskAboutExisting(int& toSend) {
    fileNames_.assign(static_cast<size_t>(books_.Count()), std::string());
    charsets_.assign(static_cast<size_t>(books_.Count()), std::string());
    std::vector<ExistingBook> existing;
    for (int i = 0; i < books_.Count(); ++i) {
      DownloadReport::Book& outcome = out_.books[static_cast<size_t>(i)];
      if (outcome.state != DownloadReport::BookState::kNotSent) continue;
      if (host_.StopRequested()) return false;
      CBookEntry& entry = books_.At(i);
      if (entry.bookName.empty()) entry.bookName = kUnnamedBook;
      outcome.name = entry.bookName;
      // The file name, made safe for a path and the handheld's file system: whatever the
      // charset gives, the book lands in its folder.
      const HandheldBookName name =
          HandheldFileName(entry.bookName, entry.codePage, entry.simplified);
      std::string& file = fileNames_[static_cast<size_t>(i)];
      file = name.bytes;
      charsets_[static_cast<size_t>(i)] = name.charset;
      if (!names_.Present(file + kBookExtension)) continue;
      existing.push_back(
          {i, entry.bookName, CNameCharset::Named(name.charset).ToUtf8(file + kBookExtension)});
    }
    if (existing.empty() || host_.StopRequested()) return !host_.StopRequested();
    switch (host_.AskExistingBooks(existing)) {
      case ExistingBooksChoice::kCancel:
        out_.cancelled = true;
        return false;
      case ExistingBooksChoice::kSkip:
        for (const ExistingBook& book : existing) {
          DownloadReport::Book& outcome = out_.books[static_cast<size_t>(book.bookIndex)];
          outcome.state = DownloadReport::BookState::kSkipped;
          outcome.remotePath = std::string(kBookDirectory) + "/" +
                               fileNames_[static_cast<size_t>(book.bookIndex)] + kBookExtension;
          --toSend;
        }
        break;
      case ExistingBooksChoice::kCopy:
        break;
    }
    return !host_.StopRequested();
  }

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
    if (!CanSend(local)) return Record(index, remote, remote, local, TransferNoLocalFile);
    return Record(index, remote, remote, local, session_.SendFile(remote, local));
  }

  // False when the user stopped the job on the way.
  bool SendBook(int index, CBookEntry& entry) {
    DownloadReport::Book& outcome = out_.books[static_cast<size_t>(index)];
    const TransferResult fontResult = SendFont(index, entry);
    if (host_.StopRequested()) return false;
    const std::string name = names_.Free(fileNames_[static_cast<size_t>(index)]);
    if (host_.StopRequested()) return false;
    // A failed transfer does not end the job: it goes on with the next book.
    clock_.Reset();
    clock_.Follow(
        [this](int32_t position) { host_.DownloadProgress(sentBytes_ + position, totalBytes_); });
    const std::string remote = std::string(kBookDirectory) + "/" + name;
    const std::string shownName =
        CNameCharset::Named(charsets_[static_cast<size_t>(index)]).ToUtf8(name);
    const TransferResult result =
        Record(index, remote, std::string(kBookDirectory) + "/" + shownName, entry.builtPath,
               CanSend(entry.builtPath)
                   ? session_.SendFileToDir(kBookDirectory, name, entry.builtPath, shownName)
                   : TransferNoLocalFile);
    clock_.Follow({});
    // The bar moves past a book that failed, too: it is not sent again in this run.
    sentBytes_ += FileSize(entry.builtPath);
    host_.DownloadProgress(sentBytes_, totalBytes_);
    names_.Sent(name, result == TransferOk);
    if (result != TransferOk && host_.StopRequested()) {
      // Cut short by the stop (a cancelled byte fails as the link would): the book is only
      // not sent.
      return false;
    }
    if (result != TransferOk) {
      outcome.state = DownloadReport::BookState::kFailed;
      outcome.result = result;
      outcome.unanswered = result == TransferLinkError && session_.TransferUnanswered();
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
  HandheldNames names_{session_, host_};
  std::vector<std::string> fileNames_;  // by book: the file name without ".tvl"
  std::vector<std::string> charsets_;   // by book: the charset that name is in
  int64_t totalBytes_ = 0;              // of the books' files to send
  int64_t sentBytes_ = 0;               // of those sent or given up so far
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
  out.usbPort = port.text == "USB";
  if (port.index < 0) {
    out.noPort = true;
    host.ShowMessage(LoadResourceString(kIdsSelectPort));
    EndJob(host, out, ended);
    return 0;
  }

  // With nothing to send but unbuilt books, the handheld is not contacted.
  const int notBuilt = MarkUnbuiltBooks(books, out);
  const int toSend = books.Count() - notBuilt;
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
  if (toSend > 0) host.DownloadProgress(0, 0);
  EndJob(host, out, ended);
  return 0;
}

}  // namespace tavolin
