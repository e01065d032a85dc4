// tvl send: builds the books named on the command line and downloads them to the handheld,
// with the conversion worker and the download job under a console host.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "book/conversion_worker.h"
#include "link/download_job.h"
#include "model/font_catalog.h"
#include "platform/regular_file.h"
#include "platform/wirelink/wirelink.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/console_host.h"

namespace tavolin::tvl {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreachable = 3;
constexpr int kExitInterrupted = 128 + SIGINT;  // what a shell expects of a program stopped by ^C
constexpr size_t kMaxPortText = 255;

const char kUsage[] =
    "usage: tvl send [--connect-timeout S] [--verbose] [--family F] [--font NAME]\n"
    "                PORT FILE CODEPAGE [FILE CODEPAGE]...\n"
    "\n"
    "Builds each FILE as a book in CODEPAGE (0 Latin1, 1 Cyrillic, 2 GB2312, 3 Latin2) and\n"
    "sends the books, with the external fonts they need, to the handheld on PORT.\n"
    "\n"
    "  PORT                 COM1 ... COM10 or USB, or any beginning of one, in any case\n"
    "                       (com1 and COM give COM1); or a device path starting with \"/\".\n"
    "                       See docs/ports.md for the mapping to devices.\n"
    "  --connect-timeout S  give up opening and synchronising after S seconds (default 30)\n"
    "  --verbose            write every frame sent and received, as hex with its meaning\n"
    "  --family F, --font NAME\n"
    "                       the font of every book; unless both are given, each book gets\n"
    "                       the default font of its code page\n"
    "\n"
    "A leading \"-\" of a positional argument is removed, as the window's command line does.\n"
    "Exit status: 0 all books built and sent, 1 a book was left out, failed to build or to\n"
    "arrive, 2 usage error, 3 the port matches nothing or the handheld did not answer.\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "tvl send: %s\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

// How many stop signals arrived; the handler only counts, the main thread reacts.
std::atomic<int> g_stopSignals{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free count");

extern "C" void OnStopSignal(int) {
  g_stopSignals.fetch_add(1);
}

// Installs the handler for Ctrl-C, termination and hang-up for the lifetime of the object.
class StopSignals {
 public:
  StopSignals() {
    g_stopSignals.store(0);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &old_[i]);
  }
  ~StopSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &old_[i], nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction old_[std::size(kSignals)]{};
};

// Why the command line left an entry out.
std::string WhyLeftOut(const CBookEntry& entry) {
  if (entry.bookName.empty()) {
    int error = 0;
    const int fd = OpenRegularFile(entry.sourcePath, error);
    if (fd >= 0) ::close(fd);
    if (error == EISDIR) return "cannot read it: it is a directory";
    return "cannot read it: " + (fd >= 0 ? std::string("it vanished") : OpenErrorText(error));
  }
  return "no font for code page " + std::to_string(entry.codePage) +
         " (give --family and --font, or see tvl fonts)";
}

struct SendOptions {
  std::chrono::milliseconds connectTimeout{30000};
  bool verbose = false;
  std::string family;
  std::string font;
  std::vector<std::string> positional;
};

// Parses the switches; the rest goes to the window's command-line parser. Returns false with
// `error` set on a usage error, or with `help` set.
bool ParseOptions(int argc, char** argv, SendOptions& options, std::string& error, bool& help) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg.rfind("--", 0) != 0) {
      options.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg, value;
    const size_t eq = arg.find('=');
    const bool inlineValue = eq != std::string::npos;
    if (inlineValue) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    auto takeValue = [&]() {
      if (inlineValue) return true;
      if (i + 1 >= argc) {
        error = name + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    if (name == "--help" && !inlineValue) {
      help = true;
      return false;
    } else if (name == "--verbose" && !inlineValue) {
      options.verbose = true;
    } else if (name == "--connect-timeout") {
      if (!takeValue()) return false;
      char* end = nullptr;
      errno = 0;
      const double seconds = std::strtod(value.c_str(), &end);
      if (value.empty() || *end || errno || !(seconds > 0) || seconds > 86400) {
        error = "--connect-timeout takes a number of seconds above 0, not \"" + value + "\"";
        return false;
      }
      options.connectTimeout = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
      if (options.connectTimeout.count() == 0)
        options.connectTimeout = std::chrono::milliseconds(1);
    } else if (name == "--family") {
      if (!takeValue()) return false;
      options.family = value;
    } else if (name == "--font") {
      if (!takeValue()) return false;
      options.font = value;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  return true;
}

// Runs `work` on a thread of its own and waits for it, turning stop signals into stop requests
// of the host meanwhile. The worker reaches the host only through its own calls.
template <typename Work>
void RunWorker(CConsoleHost& host, ConsoleDisplay& display, Work work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done.store(true);
  });
  int handled = 0;
  while (!done.load()) {
    const int signals = g_stopSignals.load();
    if (signals > handled) {
      handled = signals;
      if (handled == 1) display.WriteLine("tvl send: interrupted; stopping");
      host.RequestStop();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  worker.join();
}

}  // namespace

int RunSend(int argc, char** argv) {
  SendOptions options;
  std::string error;
  bool help = false;
  if (!ParseOptions(argc, argv, options, error, help)) {
    if (help) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    return Usage(error);
  }

  CFontCatalog catalog;
  catalog.Build();
  CTavolinCommandLineInfo commandLine(catalog);
  commandLine.SetFonts(options.family, options.font);
  for (const std::string& token : options.positional) commandLine.ParseParam(token);
  const StartupRequest& request = commandLine.Request();

  if (request.portName.empty()) return Usage("no PORT given");
  if (!commandLine.DanglingPath().empty()) {
    return Usage(commandLine.DanglingPath() + " has no CODEPAGE");
  }
  if (request.books.empty() && commandLine.Rejected().empty()) {
    return Usage("no FILE CODEPAGE given");
  }
  if (request.portName.size() > kMaxPortText) return Usage("the port name is too long");

  const bool terminal = isatty(STDERR_FILENO) == 1;
  ConsoleDisplay display(stderr, terminal);
  CConsoleHost host(display, MatchPort(request.portName));
  bool failed = false;
  for (const CBookEntry& entry : commandLine.Rejected()) {
    display.WriteLine("tvl send: left out " + entry.sourcePath + ": " + WhyLeftOut(entry));
    failed = true;
  }
  for (const CBookEntry& entry : request.books) host.Books().Append(entry);

  StopSignals stopSignals;
  std::vector<ConversionOutcome> outcomes;
  if (host.Books().Count() > 0) {
    auto conversion = std::make_unique<ConversionRequest>();
    conversion->host = &host;
    conversion->thenDownload = 1;
    conversion->outcomes = &outcomes;
    host.MarkConverting();  // before the worker's first RefreshControls, as the window does
    RunWorker(host, display, [&] { ConversionWorker(std::move(conversion)); });
  }
  for (const ConversionOutcome& outcome : outcomes) {
    if (outcome.ok) continue;
    const CBookEntry& entry = host.Books().At(outcome.bookIndex);
    display.WriteLine("tvl send: " + entry.sourcePath + ": the book failed to build" +
                      (outcome.failure.empty() ? "" : ": " + outcome.failure));
    failed = true;
  }

  DownloadReport report;
  if (host.DownloadRequested() && !host.StopRequested()) {
    LinkSessionOptions link;
    link.connectTimeout = options.connectTimeout;
    link.cancel = host.LinkCancel();
    const auto started = std::chrono::steady_clock::now();
    if (options.verbose) {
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
      if (path) display.WriteLine("tvl send: " + port.text + " is " + path);
    }
    host.MarkDownloading();
    RunWorker(host, display, [&] { DownloadJob(host, link, &report); });
  }
  display.EndLine();

  int status = kExitOk;
  if (report.noPort) {
    std::fprintf(stderr, "tvl send: %s matches no port (COM1 ... COM10, USB or a device path)\n",
                 request.portName.c_str());
    status = kExitUnreachable;
  } else if (report.notConnected) {
    const char* why = wirelink::LastOpenError();
    if (why && *why) {
      std::fprintf(stderr, "tvl send: cannot open %s: %s (see docs/ports.md)\n",
                   host.SelectedPort().text.c_str(), why);
    } else if (report.hungUp) {
      std::fprintf(stderr, "tvl send: the line to the handheld on %s hung up before it answered\n",
                   host.SelectedPort().text.c_str());
    } else {
      std::fprintf(stderr, "tvl send: the handheld on %s did not answer within %.1f s\n",
                   host.SelectedPort().text.c_str(), options.connectTimeout.count() / 1000.0);
    }
    status = kExitUnreachable;
  }

  // One line per transfer on stdout: what went where, its result and, when it got that far,
  // its size and speed.
  const std::vector<CConsoleHost::TaskTime>& times = host.TaskTimes();
  size_t nextTime = 0;
  for (const DownloadReport::Transfer& transfer : report.transfers) {
    const CBookEntry& entry = host.Books().At(transfer.bookIndex);
    const bool isFont = transfer.remotePath.rfind("/system/font/", 0) == 0;
    std::string detail;
    const std::string text = "Sending file " + transfer.remotePath + " ...";
    for (size_t i = nextTime; i < times.size(); ++i) {
      if (times[i].text != text) continue;
      char figures[96];
      std::snprintf(figures, sizeof figures, " (%d bytes in %.3f s, %.0f bytes/s)", times[i].total,
                    times[i].seconds,
                    times[i].seconds > 0 ? times[i].total / times[i].seconds : 0.0);
      detail = figures;
      nextTime = i + 1;
      break;
    }
    std::printf("%s -> %s: %s%s\n", isFont ? transfer.localPath.c_str() : entry.sourcePath.c_str(),
                transfer.remotePath.c_str(), TransferResultName(transfer.result), detail.c_str());
    if (transfer.result != TransferOk) {
      std::fprintf(stderr, "tvl send: %s failed: %s (%d)\n", transfer.remotePath.c_str(),
                   TransferResultName(transfer.result), transfer.result);
      failed = true;
    }
  }
  std::fflush(stdout);

  host.Books().DeleteBuiltFiles();
  if (g_stopSignals.load() > 0) {
    std::fprintf(stderr, "tvl send: interrupted\n");
    return kExitInterrupted;
  }
  if (status != kExitOk) return status;
  return failed ? kExitFailed : kExitOk;
}

}  // namespace tavolin::tvl
