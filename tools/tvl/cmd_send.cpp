// tvl send: builds the books named on the command line and downloads them to the handheld,
// with the conversion worker and the download job under a console host.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "book/book_font.h"
#include "book/conversion_worker.h"
#include "book/source_examination.h"
#include "font/font_directory.h"
#include "font/font_registry.h"
#include "link/download_job.h"
#include "link/port_name.h"
#include "model/font_catalog.h"
#include "model/name_charset.h"
#include "platform/binary_file.h"
#include "platform/wirelink/wirelink.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/console_host.h"
#include "tools/tvl/entry_notes.h"
#include "tools/tvl/interrupt_cleanup.h"
#include "tools/tvl/shared_options.h"
#include "tools/tvl/text_report.h"

namespace tavolin::tvl {

namespace {

constexpr size_t kMaxPortText = 255;

const Option kConnectTimeoutOption = {
    .name = "--connect-timeout",
    .value = "S",
    .help = "give up opening and synchronising after S seconds (default 30)"};
const Option kReplyTimeoutOption = {
    .name = "--reply-timeout",
    .value = "S",
    .help =
        "once connected, give up on a handheld that stays silent for S\n"
        "seconds: for one byte on a serial port (default 5), for each of\n"
        "three tries of a frame on USB (default 2)"};
const Option kVerboseOption = {
    .name = "--verbose", .help = "write every frame sent and received, as hex with its meaning"};
const Option kExistingOption = {
    .name = "--existing",
    .value = "WHAT",
    .help =
        "what to do with a book whose file name the handheld holds\n"
        "already: copy (the default) sends it as NAME0.tvl, NAME1.tvl, ...\n"
        "beside the old one; skip leaves it out, with a line saying so"};

const char kSynopsis[] =
    "usage: tvl send [--connect-timeout S] [--reply-timeout S] [--verbose] [--existing WHAT]\n"
    "                [--family FAMILY] [--font NAME] [--font-dir DIR] [--input-encoding ENC]\n"
    "                [--reflow] [--simplified WHEN] [--typeset [--language LL]]\n"
    "                PORT FILE CODEPAGE [FILE CODEPAGE]...\n";

const char kDescription[] =
    "Builds each FILE as a book in CODEPAGE and sends the books, with the external fonts\n"
    "they need, to the handheld on PORT. A FILE may be a text, an e-book or a document (see\n"
    "'tvl formats' and 'tvl text --help'), which is named after its title.\n";

const char kEpilogue[] =
    "A leading \"-\" of a positional argument is removed, as the window's command line does;\n"
    "after \"--\" the arguments are taken as they are (tvl send PORT -- -notes.txt 0).\n"
    "TAVOLIN_COM1 ... TAVOLIN_COM10 and TAVOLIN_USB name the device of a port (COM1 is\n"
    "/dev/ttyS0 otherwise, USB /dev/ttyACM0), TAVOLIN_BAUD the serial line's rate. Without a\n"
    "handheld, the simulator handheld-sim stands in for one.\n"
    "\n"
    "Exit status: 0 all books built and sent, 1 a book was left out, failed to build or to\n"
    "arrive, 2 usage error, 3 the port matches nothing or the handheld did not answer,\n"
    "128 + N stopped by signal N (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP).\n";

// Why the command line left an entry out.
std::string WhyLeftOut(const CBookEntry& entry) {
  if (!entry.buildFailure.empty()) return entry.buildFailure;
  if (entry.bookName.empty()) {
    const int error = entry.source.openError;
    if (error == EISDIR) return "cannot read it: it is a directory";
    return "cannot read it: " + (error == 0 ? std::string("it vanished") : ErrorText(error));
  }
  // The words of tvl build, which refuses the same text.
  if (entry.codePage == kGb2312) return NoFontReason(kGb2312);
  return "no font for code page " + std::to_string(entry.codePage) +
         " (give --family and --font, or see tvl fonts)";
}

// What the command line asks for, once parsed.
struct SendRequest {
  std::chrono::milliseconds connectTimeout{30000};
  std::optional<std::chrono::milliseconds> replyTimeout;  // the link's own waits unless given
  bool verbose = false;
  ExistingBooksChoice existing = ExistingBooksChoice::kCopy;
  std::string portName;
  std::vector<CBookEntry> books;     // completed, in command-line order
  std::vector<CBookEntry> rejected;  // entries the command line left out
  // Said before the books are built: an option the books cannot use, what each code page
  // "auto" chose and why.
  std::vector<std::string> guessLines;
};

// A number of seconds above 0 and at most a day, as milliseconds (at least 1).
bool ParseSeconds(const std::string& value, std::chrono::milliseconds& result) {
  char* end = nullptr;
  errno = 0;
  const double seconds = std::strtod(value.c_str(), &end);
  if (value.empty() || *end || errno || !(seconds > 0) || seconds > 86400) return false;
  result = std::chrono::milliseconds(std::max<int64_t>(1, static_cast<int64_t>(seconds * 1000)));
  return true;
}

std::string SecondsError(const Option& option, const Arguments& args) {
  const std::string value = args.Value(option);
  return std::string(option.name) + " takes a number of seconds above 0 and at most 86400, not \"" +
         value + "\"";
}

// One operand as the window's command line takes it: a leading "-" is removed, except after
// "--", where the word is meant as written.
std::string Operand(const Arguments& args, size_t i) {
  const std::string& token = args.operands[i];
  if (i < args.firstLiteral && !token.empty() && token[0] == '-') return token.substr(1);
  return token;
}

// The switches and the operands, checked before anything is built or connected. Returns the
// usage error, or an empty text.
std::string ParseSend(const Arguments& args, const CFontCatalog& catalog, SendRequest& request) {
  if (args.Has(kConnectTimeoutOption)) {
    if (!ParseSeconds(args.Value(kConnectTimeoutOption), request.connectTimeout))
      return SecondsError(kConnectTimeoutOption, args);
  }
  if (args.Has(kReplyTimeoutOption)) {
    std::chrono::milliseconds timeout{};
    if (!ParseSeconds(args.Value(kReplyTimeoutOption), timeout))
      return SecondsError(kReplyTimeoutOption, args);
    request.replyTimeout = timeout;
  }
  request.verbose = args.Flag(kVerboseOption);
  if (args.Has(kExistingOption)) {
    const std::string existing = args.Value(kExistingOption);
    if (existing == "skip") {
      request.existing = ExistingBooksChoice::kSkip;
    } else if (existing != "copy") {
      return "--existing takes skip or copy, not \"" + existing + "\"";
    }
  }

  // A name with "/" would read a file outside the font directory and send it outside the
  // handheld's; checked before anything is built or connected.
  for (const Option* option : {&kFamilyOption, &kFontOption}) {
    const std::string name = args.Value(*option);
    if (name.empty() || IsFontFileName(name)) continue;  // empty: the code page's default
    if (name.find('/') != std::string::npos)
      return std::string(option->name) + " " + name + ": a name must not hold \"/\"";
    return std::string(option->name) + " " + name.substr(0, 40) + "...: " + kRemoteFontDirectory +
           " and the name make more than " + std::to_string(kMaxRemotePath) +
           " bytes, the longest path the handheld takes";
  }
  const std::string lone =
      LoneFontOptionNote(args.Value(kFamilyOption), args.Value(kFontOption), nullptr);
  if (!lone.empty()) request.guessLines.push_back(lone);

  std::string why;
  const std::optional<std::string> inputEncoding = InputEncodingOption(args, &why);
  if (!inputEncoding) return why;

  // The operands are PORT, then FILE CODEPAGE pairs, each FILE examined as it enters and
  // "auto" guessed from it.
  const size_t count = args.operands.size();
  for (size_t i = 1; i + 1 < count; i += 2) {
    CBookEntry entry;
    entry.sourcePath = Operand(args, i);
    const std::string text = Operand(args, i + 1);
    std::optional<CodePageArgument> codePage = ParseCodePageArgument(text);
    if (!codePage)
      return "unknown code page " + text + " for " + entry.sourcePath +
             " (latin1, cyrillic, gb2312, latin2, auto, or 0 to 3)";
    entry.inputEncoding = *inputEncoding;
    entry.source = ExamineSource(entry.sourcePath, *inputEncoding, codePage->guess);
    if (codePage->guess && !NotATextRefusal(entry.source).empty()) {
      entry.buildFailure = "it is not a text (" + entry.source.notText +
                           "); give it a code page rather than auto to send its bytes as they are";
      request.rejected.push_back(std::move(entry));
      continue;
    }
    if (const std::optional<CodePageGuess>& guess = entry.source.guess; guess && guess->readable) {
      codePage->codePage = guess->codePage;
      entry.inputEncoding = guess->inputEncoding;
      request.guessLines.push_back(GuessLine(entry.sourcePath, *guess));
    }
    entry.codePage = codePage->codePage;
    entry.fontFamily = args.Value(kFamilyOption);
    entry.fontName = args.Value(kFontOption);
    (entry.CompleteEntry(catalog) ? request.books : request.rejected).push_back(std::move(entry));
  }
  request.portName = count > 0 ? Operand(args, 0) : std::string();
  if (request.portName.empty()) return "no PORT given";
  if (count > 0 && count % 2 == 0) return Operand(args, count - 1) + " has no CODEPAGE";
  if (request.books.empty() && request.rejected.empty()) return "no FILE CODEPAGE given";
  if (request.portName.size() > kMaxPortText) return "the port name is too long";
  const std::optional<SimplifiedChinese> simplified = SimplifiedOption(args, &why);
  if (!simplified) return why;
  for (CBookEntry& book : request.books) {
    book.reflow = args.Flag(kReflowOption);
    book.typeset = args.Flag(kTypesetOption);
    book.language = args.Value(kLanguageOption);
    book.simplified = *simplified;
  }
  return "";
}

// Runs `work` on a thread of its own and waits for it, turning stop signals into stop requests
// of the host meanwhile. The worker reaches the host only through its own calls.
template <typename Work>
void RunWorker(CConsoleHost& host, ConsoleDisplay& display, Work work) {
  const StopRequests stops;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done.store(true);
    stops.Wake();
  });
  for (int handled = 0; !done.load();) {
    const int signals = stops.Wait(handled, done);
    if (signals > handled) {
      if (handled == 0) display.WriteLine(Prefixed(kSendCommand, "interrupted; stopping"));
      handled = signals;
      host.RequestStop();
    }
  }
  worker.join();
}

// Builds every book of the host's list with the conversion worker; says on stderr which failed.
// True when all were built.
bool BuildBooks(CConsoleHost& host, ConsoleDisplay& display) {
  std::vector<ConversionOutcome> outcomes;
  if (host.Books().Count() > 0) {
    auto conversion = std::make_unique<ConversionRequest>();
    conversion->host = &host;
    conversion->thenDownload = 1;
    conversion->outcomes = &outcomes;
    host.MarkConverting();  // before the worker's first RefreshControls, as the window does
    RunWorker(host, display, [&] { ConversionWorker(std::move(conversion)); });
  }
  bool allBuilt = true;
  for (const ConversionOutcome& outcome : outcomes) {
    const CBookEntry& entry = host.Books().At(outcome.bookIndex);
    // A guessed book's lines say, as tvl build's do, which script its code page cannot show.
    for (const std::string& line :
         SourceTextLines(entry, outcome.source, entry.source.guess.has_value()))
      display.WriteLine(Prefixed(kSendCommand, line));
    if (outcome.ok) continue;
    display.WriteLine(
        Prefixed(kSendCommand, entry.sourcePath + ": the book failed to build, not sent" +
                                   (outcome.failure.empty() ? "" : ": " + outcome.failure)));
    allBuilt = false;
  }
  // A failed book is never sent: it leaves the list here (its built file with it), so that
  // the download job does not name it a second time.
  for (int i = host.Books().Count() - 1; i >= 0; --i) {
    if (!host.Books().At(i).buildFailure.empty()) host.Books().RemoveAt(i);
  }
  return allBuilt;
}

// Why the port operand can never reach a handheld, said before anything is built: a name that
// chooses no port, or a path to a plain file or a folder. "" for a port worth trying (a missing
// device is waited for).
std::string PortRefusal(const std::string& portName) {
  const PortChoice choice = ChoosePort(portName);
  if (choice.kind == PortChoice::Kind::kNone) {
    std::string why = portName + " matches no port (COM1 ... COM10, USB or a device path)";
    // A file of that name here is no device: said, so that "./NAME" is not tried next.
    if (const char* refusal = PortPathRefusal(CheckPortPath(portName)); *refusal)
      why += "; ./" + portName + " is " + refusal;
    return why;
  }
  if (!choice.IsPath()) return "";
  const char* refusal = PortPathRefusal(CheckPortPath(choice.name));
  return *refusal ? "cannot open " + choice.name + ": " + refusal : "";
}

// Says once, at the first attempt that finds no device, that the connection waits for it.
std::function<void(const ConnectWait&)> SayWaitingForDevice(ConsoleDisplay& display,
                                                            const std::string& port) {
  auto said = std::make_shared<bool>(false);
  return [&display, port, said](const ConnectWait& wait) {
    if (*said || wait.openStatus != wirelink::OpenStatus::kNoDevice) return;
    *said = true;
    std::string line = "waiting for " + wait.devicePath;
    if (wait.devicePath != port) line += " (" + port + ")";
    if (wait.bounded) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.0f", std::ceil(wait.left.count() / 1000.0));
      line += std::string(" for up to ") + seconds + " s";
    }
    display.WriteLine(Prefixed(kSendCommand, line + ": no such device yet; plug the cable in"));
  };
}

// Runs the download job, when the conversion asked for it and no stop came first.
DownloadReport Download(CConsoleHost& host, ConsoleDisplay& display, const SendRequest& request) {
  DownloadReport report;
  if (!host.DownloadRequested() || host.StopRequested()) return report;
  LinkSessionOptions link;
  link.connectTimeout = request.connectTimeout;
  if (request.replyTimeout) {
    link.byteTimeout = *request.replyTimeout;
    link.ferryReplyTimeout = *request.replyTimeout;
  }
  link.cancel = host.LinkCancel();
  link.connectWait = SayWaitingForDevice(display, host.SelectedPort().text);
  const auto started = std::chrono::steady_clock::now();
  if (request.verbose) {
    // Each frame with the time since the download began: the gaps show where a link waits.
    link.trace = [&display, started](const std::string& line) {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "  [%8.3f] ", seconds);
      display.WriteLine(stamp + line);
    };
    char device[1024];
    const SelectedPortInfo port = host.SelectedPort();
    const char* path = port.index >= 0
                           ? wirelink::DevicePathFor(port.text.c_str(), device, sizeof device)
                           : nullptr;
    if (path) display.WriteLine(Prefixed(kSendCommand, port.text + " is " + path));
  }
  host.MarkDownloading();
  RunWorker(host, display, [&] { DownloadJob(host, link, &report); });
  return report;
}

// Says why the handheld was not reached, on stderr; false when it was reached.
bool ReportUnreachable(const DownloadReport& report, CConsoleHost& host,
                       const SendRequest& request) {
  if (report.noPort) {
    Say(kSendCommand, request.portName + " matches no port (COM1 ... COM10, USB or a device path)");
    return true;
  }
  if (!report.notConnected) return false;
  if (report.stopped) return true;  // given up on a stop signal: "interrupted" says it
  const std::string port = host.SelectedPort().text;
  if (!report.openFailure.empty()) {
    Say(kSendCommand, "cannot open " + port + ": " + report.openFailure + " (see docs/ports.md)");
  } else if (report.hungUp) {
    Say(kSendCommand, "the line to the handheld on " + port + " hung up before it answered");
  } else if (report.lineEchoes) {
    Say(kSendCommand, "the handheld on " + port +
                          " did not answer: the line gives back every byte sent to it (a "
                          "loopback or an echo, not a handheld)");
  } else {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", request.connectTimeout.count() / 1000.0);
    Say(kSendCommand, "the handheld on " + port + " did not answer within " + seconds + " s");
  }
  return true;
}

// One line per transfer on stdout: what went where, its result and, when it got that far, its
// size and speed (for a transfer that failed, the file's size and when it stopped). Failures
// are repeated on stderr; true when every transfer arrived.
bool ReportTransfers(const DownloadReport& report, CConsoleHost& host) {
  bool allArrived = true;
  for (const DownloadReport::Transfer& transfer : report.transfers) {
    const CBookEntry& entry = host.Books().At(transfer.bookIndex);
    const bool isFont = transfer.remotePath.rfind(kRemoteFontDirectory, 0) == 0;
    const std::string& remote = transfer.shownPath;
    char figures[96] = "";
    if (transfer.measured && transfer.result == TransferOk) {
      std::snprintf(figures, sizeof figures, " (%d bytes in %.3f s, %.0f bytes/s)", transfer.bytes,
                    transfer.seconds,
                    transfer.seconds > 0 ? transfer.bytes / transfer.seconds : 0.0);
    } else if (transfer.measured) {
      // Only part of the file went: its size over the time would be no rate of the line.
      std::snprintf(figures, sizeof figures, " (a file of %d bytes, stopped after %.3f s)",
                    transfer.bytes, transfer.seconds);
    }
    // A transfer that a stop cut short did not fail: "interrupted" has said why it ended.
    std::printf("%s -> %s: %s%s\n", isFont ? transfer.localPath.c_str() : entry.sourcePath.c_str(),
                remote.c_str(), transfer.stopped ? "stopped" : TransferResultName(transfer.result),
                figures);
    if (transfer.stopped) {
      allArrived = false;
    } else if (transfer.result != TransferOk) {
      Say(kSendCommand, remote + " failed: " + TransferResultName(transfer.result) + " (" +
                            std::to_string(static_cast<int>(transfer.result)) + ")");
      allArrived = false;
    }
  }
  std::fflush(stdout);
  return allArrived;
}

std::string TransferFailure(TransferResult result) {
  switch (result) {
    case TransferNoLocalFile:
      return "the built book file is missing";
    case TransferLinkError:
      return "the link failed during the transfer";
    case TransferNameMismatch:
      return "the handheld echoed a different file name";
    case TransferRefused:
      return "the handheld refused the file";
    case TransferOk:  // only failed transfers are given a reason
      break;
  }
  return "the transfer failed (" + std::to_string(static_cast<int>(result)) + ")";
}

// The font file that the download sends for a book of an external family.
std::string FontFilePath(const std::string& fontName) {
  return FontFileInFolders(fontName).value_or(FontDirectory() + fontName);
}

// Why a book of the download report is not on the handheld; `usb` tells the port's kind.
std::string WhyNotArrived(const DownloadReport::Book& book, bool usb) {
  switch (book.state) {
    case DownloadReport::BookState::kFailed:
      if (book.unanswered) {
        return usb ? "nothing answered the transfer the USB way; the handheld may be on a serial "
                     "port: name that port (COMn or its device path) instead of USB "
                     "(docs/ports.md)"
                   : "nothing answered the transfer the serial way; the handheld may be on its "
                     "USB port: choose the port USB (docs/ports.md)";
      }
      return TransferFailure(book.result);
    case DownloadReport::BookState::kFontMissing:
      return "the book arrived, but its font " + book.fontName + " did not: " +
             (book.result == TransferNoLocalFile
                  ? "the font file " + FontFilePath(book.fontName) + " cannot be read"
                  : TransferFailure(book.result));
    case DownloadReport::BookState::kBuildFailed:
      return "the book failed to build, not sent: " + book.failure;
    case DownloadReport::BookState::kNotSent:
    case DownloadReport::BookState::kArrived:
    case DownloadReport::BookState::kSkipped:
      break;
  }
  return "stopped before it arrived";
}

// Once the handheld was reached: a line for each book left out because its file is there
// already; then, when books were lost, how many arrived and, for each that did not, why, on
// stderr. True when every book arrived or was skipped.
bool ReportBooks(const DownloadReport& report) {
  const CNameCharset names = CNameCharset::FromEnvironment();
  for (const DownloadReport::Book& book : report.books) {
    if (book.state != DownloadReport::BookState::kSkipped) continue;
    Say(kSendCommand, "skipped " + book.name + " (" + book.sourcePath +
                          "): " + names.ToUtf8(book.remotePath) + " is on the handheld already");
  }
  if (report.AllArrived()) return true;
  Say(kSendCommand, std::to_string(report.ArrivedCount()) + " of " +
                        std::to_string(report.books.size()) + " books arrived");
  for (const DownloadReport::Book& book : report.books) {
    if (book.state == DownloadReport::BookState::kArrived ||
        book.state == DownloadReport::BookState::kSkipped)
      continue;
    Say(kSendCommand, "not arrived: " + book.name + " (" + book.sourcePath +
                          "): " + WhyNotArrived(book, report.usbPort));
  }
  return false;
}

// Said before connecting, as tvl build says it: a book of an external family whose font file
// cannot be read goes over without its font.
void WarnAboutMissingFonts(CConsoleHost& host, ConsoleDisplay& display) {
  const CBookList& books = host.Books();
  for (int i = 0; i < books.Count(); ++i) {
    const CBookEntry& entry = books.At(i);
    if (!entry.buildFailure.empty() || !IsExternalFamily(FindFamily(entry.fontFamily))) continue;
    int error = 0;
    const std::string path = FontFilePath(entry.fontName);
    const int fd = OpenRegularFile(path, error);
    if (fd >= 0) {
      ::close(fd);
      continue;
    }
    display.WriteLine(Prefixed(kSendCommand, "warning: the font file " + path + " of " +
                                                 entry.sourcePath + " cannot be read (" +
                                                 ErrorText(error) +
                                                 "); the book goes to the handheld without it"));
  }
}

int RunSend(const Arguments& args) {
  CFontCatalog catalog;
  catalog.Build();
  SendRequest request;
  if (std::string error = ParseSend(args, catalog, request); !error.empty())
    return UsageError(args, error);
  // A rate the port cannot take would fail every opening until the connect timeout: said at
  // once, before anything is built.
  if (const std::string refusal = wirelink::BaudRateRefusal(); !refusal.empty()) {
    Say(kSendCommand, refusal);
    return kExitUsage;
  }

  if (std::string refusal = PortRefusal(request.portName); !refusal.empty()) {
    Say(kSendCommand, refusal);
    return kExitUnreachable;
  }
  const bool terminal = isatty(STDERR_FILENO) == 1;
  ConsoleDisplay display(stderr, terminal);
  CConsoleHost host(display, MatchPort(request.portName));
  host.SetExistingBooks(request.existing);
  bool failed = false;
  for (const std::string& line : request.guessLines)
    display.WriteLine(Prefixed(kSendCommand, line));
  for (const CBookEntry& entry : request.rejected) {
    display.WriteLine(
        Prefixed(kSendCommand, "left out " + entry.sourcePath + ": " + WhyLeftOut(entry)));
    failed = true;
  }
  for (const CBookEntry& entry : request.books) host.Books().Append(entry);

  // A stop from here on is the command's to handle: it stops the workers and ends the session.
  const StopRequests stops;
  if (!BuildBooks(host, display)) failed = true;
  WarnAboutMissingFonts(host, display);
  const DownloadReport report = Download(host, display, request);
  display.EndLine();

  const bool unreachable = ReportUnreachable(report, host, request);
  if (!ReportTransfers(report, host)) failed = true;
  if (!unreachable && !ReportBooks(report)) failed = true;

  host.Books().DeleteBuiltFiles();
  if (stops.Count() > 0) {
    Say(kSendCommand, "interrupted");
    return 128 + stops.FirstSignal();  // what a shell expects of a program a signal stopped
  }
  if (unreachable) return kExitUnreachable;
  return failed ? kExitFailed : kExitOk;
}

}  // namespace

const Command kSendCommand = {
    .name = "send",
    .summary = "build books and download them to the handheld",
    .synopsis = kSynopsis,
    .description = kDescription,
    .options =
        {
            {.label = "PORT",
             .help = "COM1 ... COM10 or USB, or any beginning of one, in any case\n"
                     "(com1 and COM give COM1); or a device path: a name holding \"/\"\n"
                     "(./hh, /dev/ttyUSB0), or a device in the working directory (hh).\n"
                     "A missing device is waited for; a plain file is refused.\n"
                     "See docs/ports.md for the mapping to devices."},
            kConnectTimeoutOption,
            kReplyTimeoutOption,
            kVerboseOption,
            kExistingOption,
            {.label = "CODEPAGE",
             .help = "latin1 or 0 (Windows CP1252), cyrillic or 1 (CP1251), gb2312 or\n"
                     "2 (the GB2312 characters of CP936), latin2 or 3 (CP1250), or\n"
                     "auto: guessed from the text, as tvl build --codepage auto does"},
            WithHelp(kInputEncodingOption,
                     "how every FILE is read: auto (the default), raw, or an encoding\n"
                     "iconv knows; see 'tvl build --help'"),
            WithHelp(kReflowOption,
                     "join the lines of every hard-wrapped FILE into paragraphs, as\n"
                     "tvl build --reflow does"),
            kTypesetOption,
            kLanguageOption,
            WithHelp(kSimplifiedOption,
                     "when the text of a GB2312 book is made simplified, as for\n"
                     "tvl build (auto, always, never)"),
            WithHelp(kFamilyOption, ""),
            WithHelp(kFontOption,
                     "the font of every book; unless both are given, each book gets\n"
                     "the default font of its code page"),
            WithHelp(kFontDirOption,
                     "the one font folder to read, also of the font files sent\n"
                     "(default: those that exist of ./font,\n"
                     "~/.local/share/tavolin/font and the installation's; see\n"
                     "'tvl fonts')"),
        },
    .epilogue = kEpilogue,
    .examples =
        {
            {"tvl send COM1 story.txt 0 roman.fb2 auto",
             "Two books over the first serial port, /dev/ttyS0: a Latin1 text and an FB2 whose\n"
             "code page is chosen by its letters."},
            {"TAVOLIN_COM1=/dev/ttyUSB0 tvl send COM1 story.txt 0",
             "The same over a USB serial adapter."},
            {"tvl send USB shu.txt gb2312", "A Chinese book to a handheld on USB."},
            {"handheld-sim --store hh-store --pty hh &\ntvl send hh story.txt 0",
             "To the simulator: it prints \"ready hh\", and the book arrives in hh-store."},
            {"tvl send COM1 --reflow --connect-timeout 60 gpl.txt latin1",
             "A hard-wrapped text, its paragraphs joined, waiting a minute for the handheld."},
            {"tvl send COM1 --existing skip story.txt 0 roman.fb2 auto",
             "The two books again, leaving out each one whose file the handheld holds already\n"
             "(a line names every book skipped)."},
        },
    .dashOperands = true,
    .run = RunSend,
};

}  // namespace tavolin::tvl
