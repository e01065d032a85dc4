// The fault matrix of the link: tvl send against handheld-sim, on the serial port and on USB,
// with one fault per row. Every row checks the exit status and the result of each transfer, that
// the run ends within the connect timeout plus a bound of its own, that nothing stands on the
// handheld under a final name unless it arrived whole, that the desktop's files are untouched
// and no temporary is left, and that the same command succeeds once the fault is gone.
//
// Each row is a test of its own, so CTest runs them side by side; most of their time is spent
// waiting for a silent line, not computing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::ReadFile;
using test::TempDir;

// Given to every tvl send of the matrix, in seconds; short, so that a row which waits out a
// silent line takes a second or so, not the 5 s of the default byte wait.
constexpr int kConnectTimeout = 1;
constexpr const char* kReplyTimeout = "0.4";
// A silent serial line fails one byte after the 0.4 s; on USB three waits for one answer run out.
// A row's bound counts the waits that must run out.
constexpr int kByteWaitBound = 2;
constexpr int kMargin = 5;

std::string Bin(const std::string& program) {
  return test::BinPath(program);
}

// What happens besides the simulator's own switches.
enum class Act {
  None,
  RemoveLinkBefore,  // the port's device node is gone before the run
  RemoveLinkMidRun,  // ... vanishes while a book is on its way (the open line stays)
  KillSimMidRun,     // the handheld goes away for good while a book is on its way
  NotATty,           // the port names a plain file
  FifoPort,          // ... a fifo, whose opening must not wait for a writer
  DirectoryPort,     // ... a directory
};

struct Row {
  const char* name;
  bool usb;
  std::vector<std::string> faults;  // handheld-sim switches; --once is always added
  Act act;
  int books;                         // 1: a.txt; 2: a.txt and b.txt
  int status;                        // exit status of the faulty run
  const char* message;               // on stderr ("" for none)
  std::vector<const char*> results;  // result of each transfer line on stdout, in order
  std::vector<const char*> stored;   // what stands on the handheld after the faulty run
  int waits;                         // byte waits that must run out before the run ends
};

const char kNoAnswer[] = "did not answer within 1.0 s";
const char kHungUp[] = "hung up before it answered";
const char k87[] = "TransferLinkError";
const char k88[] = "TransferNameMismatch";
const char k89[] = "TransferRefused";
const char kOk[] = "TransferOk";

// clang-format off
const Row kRows[] = {
  // Hang-ups: the line drops at each phase of the first transfer. Once the line is gone every
  // later byte fails at once, so no wait runs out.
  {"serial_hangup_sync",            false, {"--hangup-at", "sync"},            Act::None, 2, 3, kHungUp, {}, {}, 0},
  {"serial_hangup_probe",           false, {"--hangup-at", "probe"},           Act::None, 2, 3, kHungUp, {}, {}, 0},
  {"serial_hangup_query",           false, {"--hangup-at", "query"},           Act::None, 2, 1, "./a.tvl failed: TransferLinkError (87)", {k87, k87}, {}, 0},
  {"serial_hangup_echo",            false, {"--hangup-at", "echo"},            Act::None, 2, 1, "./a.tvl failed: TransferLinkError (87)", {k87, k87}, {}, 0},
  {"serial_hangup_block",           false, {"--hangup-at", "block"},           Act::None, 2, 1, "./a.tvl failed: TransferLinkError (87)", {k87, k87}, {}, 0},
  {"serial_hangup_before_complete", false, {"--hangup-at", "before-complete"}, Act::None, 2, 1, "./a.tvl failed: TransferLinkError (87)", {k87, k87}, {}, 0},
  {"usb_hangup_sync",               true,  {"--hangup-at", "sync"},            Act::None, 2, 3, kHungUp, {}, {}, 0},
  {"usb_hangup_probe",              true,  {"--hangup-at", "probe"},           Act::None, 2, 3, kHungUp, {}, {}, 0},
  {"usb_hangup_query",              true,  {"--hangup-at", "query"},           Act::None, 2, 1, "./a.tvl failed: TransferLinkError (87)", {k87, k87}, {}, 0},
  {"usb_hangup_echo",               true,  {"--hangup-at", "echo"},            Act::None, 2, 1, "./a.tvl failed: TransferLinkError (87)", {k87, k87}, {}, 0},
  {"usb_hangup_block",              true,  {"--hangup-at", "block"},           Act::None, 2, 1, "./a.tvl failed: TransferLinkError (87)", {k87, k87}, {}, 0},
  {"usb_hangup_before_complete",    true,  {"--hangup-at", "before-complete"}, Act::None, 2, 1, "./a.tvl failed: TransferLinkError (87)", {k87, k87}, {}, 0},
  // Silence: the handheld reads everything and answers nothing from the phase on. Before the
  // session is open the connect timeout ends the run; after it, each byte wait runs out once
  // (the transfer, then the end of session only sends).
  {"serial_silent_sync",            false, {"--silent-at", "sync"},            Act::None, 1, 3, kNoAnswer, {}, {}, 0},
  {"serial_silent_probe",           false, {"--silent-at", "probe"},           Act::None, 1, 3, kNoAnswer, {}, {}, 0},
  {"serial_silent_echo",            false, {"--silent-at", "echo"},            Act::None, 1, 1, "./a.tvl failed: TransferLinkError (87)", {k87}, {}, 1},
  {"serial_silent_block",           false, {"--silent-at", "block"},           Act::None, 1, 1, "./a.tvl failed: TransferLinkError (87)", {k87}, {}, 1},
  {"serial_silent_before_complete", false, {"--silent-at", "before-complete"}, Act::None, 1, 1, "./a.tvl failed: TransferLinkError (87)", {k87}, {}, 1},
  {"usb_silent_sync",               true,  {"--silent-at", "sync"},            Act::None, 1, 3, kNoAnswer, {}, {}, 0},
  {"usb_silent_probe",              true,  {"--silent-at", "probe"},           Act::None, 1, 3, kNoAnswer, {}, {}, 0},
  {"usb_silent_echo",               true,  {"--silent-at", "echo"},            Act::None, 1, 1, "./a.tvl failed: TransferLinkError (87)", {k87}, {}, 1},
  {"usb_silent_block",              true,  {"--silent-at", "block"},           Act::None, 1, 1, "./a.tvl failed: TransferLinkError (87)", {k87}, {}, 1},
  {"usb_silent_before_complete",    true,  {"--silent-at", "before-complete"}, Act::None, 1, 1, "./a.tvl failed: TransferLinkError (87)", {k87}, {}, 1},
  // A noisy line: bytes before every frame and query reply are skipped; both books arrive.
  {"serial_noise",                  false, {"--noise", "--seed", "7"},         Act::None, 2, 0, "", {kOk, kOk}, {"a.tvl", "b.tvl"}, 0},
  {"usb_noise",                     true,  {"--noise", "--seed", "7"},         Act::None, 2, 0, "", {kOk, kOk}, {"a.tvl", "b.tvl"}, 0},
  // Repeated (2, 4): the serial exchange announces the block again, up to 64 times; Ferry takes
  // up to 8 repeat requests of a chunk and gives up at the ninth.
  {"serial_repeat_3",               false, {"--nak-repeat", "3"},              Act::None, 2, 0, "", {kOk, kOk}, {"a.tvl", "b.tvl"}, 0},
  {"serial_repeat_9",               false, {"--nak-repeat", "9"},              Act::None, 2, 0, "", {kOk, kOk}, {"a.tvl", "b.tvl"}, 0},
  {"usb_repeat_3",                  true,  {"--nak-repeat", "3"},              Act::None, 2, 0, "", {kOk, kOk}, {"a.tvl", "b.tvl"}, 0},
  // A handheld that never takes the block: the serial exchange sends it 65 times, then fails.
  {"serial_repeat_forever",         false, {"--nak-repeat", "1000000"},        Act::None, 1, 1, "./a.tvl failed: TransferLinkError (87)", {k87}, {}, 0},
  {"usb_repeat_9",                  true,  {"--nak-repeat", "9"},              Act::None, 2, 1, "./a.tvl failed: TransferLinkError (87)", {k87, k87}, {}, 0},
  // A refusal of every transfer: (2, 6) on the serial port, a refused offer on USB.
  {"serial_refuse",                 false, {"--refuse"},                       Act::None, 2, 1, "./a.tvl failed: TransferRefused (89)", {k89, k89}, {}, 0},
  {"usb_refuse",                    true,  {"--refuse"},                       Act::None, 2, 1, "./a.tvl failed: TransferLinkError (87)", {k87, k87}, {}, 0},
  // A wrong echo; on USB nothing is echoed, so the switch changes nothing.
  {"serial_wrong_echo",             false, {"--wrong-echo"},                   Act::None, 2, 1, "./a.tvl failed: TransferNameMismatch (88)", {k88, k88}, {}, 0},
  {"usb_wrong_echo",                true,  {"--wrong-echo"},                   Act::None, 2, 0, "", {kOk, kOk}, {"a.tvl", "b.tvl"}, 0},
  // The device node vanishing: before the run the port does not open; in the middle of a run
  // the open line carries on; a handheld that goes away for good fails what was on its way.
  {"serial_node_gone_before",       false, {},                                 Act::RemoveLinkBefore, 2, 3, "cannot open PORT: no such device", {}, {}, 0},
  {"serial_node_gone_mid_run",      false, {"--baud", "115200"},               Act::RemoveLinkMidRun, 2, 0, "", {kOk, kOk}, {"a.tvl", "b.tvl"}, 0},
  {"serial_sim_killed_mid_run",     false, {"--baud", "57600"},                Act::KillSimMidRun, 2, 1, "./a.tvl failed: TransferLinkError (87)", {k87, k87}, {}, 0},
  {"usb_node_gone_before",          true,  {},                                 Act::RemoveLinkBefore, 2, 3, "cannot open USB: no such device", {}, {}, 0},
  {"usb_node_gone_mid_run",         true,  {"--baud", "115200"},               Act::RemoveLinkMidRun, 2, 0, "", {kOk, kOk}, {"a.tvl", "b.tvl"}, 0},
  {"usb_sim_killed_mid_run",        true,  {"--baud", "57600"},                Act::KillSimMidRun, 2, 1, "./a.tvl failed: TransferLinkError (87)", {k87, k87}, {}, 0},
  // A port path that is not a tty.
  {"serial_not_a_tty",              false, {},                                 Act::NotATty, 2, 3, "cannot open PORT: a plain file, not a device", {}, {}, 0},
  {"usb_not_a_tty",                 true,  {},                                 Act::NotATty, 2, 3, "cannot open USB: not a device", {}, {}, 0},
  {"serial_fifo_port",              false, {},                                 Act::FifoPort, 2, 3, "cannot open PORT: not a device", {}, {}, 0},
  {"serial_directory_port",         false, {},                                 Act::DirectoryPort, 2, 3, "cannot open PORT: a folder, not a device", {}, {}, 0},
};
// clang-format on

// Rows show by name in failure messages.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  double seconds = 0;
  std::string out, err;
};

// A program started with stdout and stderr in files, in `cwd`, with extra environment.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& out,
            const fs::path& err, const std::map<std::string, std::string>& env) {
  test::ChildOptions options;
  options.cwd = cwd;
  options.out = out;
  options.err = err;
  options.nullInput = true;
  options.env = env;
  return test::StartChild(argv, options);
}

// Waits for `pid`; a child that outlives `limit` is killed (and shows as 128 + 9), so that a
// hang fails the row instead of the whole test run.
int Reap(pid_t pid, std::chrono::seconds limit) {
  if (std::optional<int> status = test::WaitChildFor(pid, limit)) return *status;
  kill(pid, SIGKILL);
  return test::WaitChild(pid);
}

bool WaitForText(const fs::path& file, const std::string& text, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (ReadFile(file.string()).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// handheld-sim on a pty whose slave `link` names, storing into `store`.
class Simulator {
 public:
  Simulator(const fs::path& dir, const fs::path& link, const fs::path& store)
      : dir_(dir), link_(link), store_(store) {}
  ~Simulator() { Stop(); }

  bool Start(bool usb, const std::vector<std::string>& switches) {
    std::vector<std::string> argv = {Bin("handheld-sim"), "--store", store_.string(), "--pty",
                                     link_.string()};
    if (usb) argv.push_back("--usb");
    argv.insert(argv.end(), switches.begin(), switches.end());
    const fs::path out = dir_ / ("sim" + std::to_string(++starts_) + ".out");
    pid_ = Spawn(argv, dir_, out, dir_ / ("sim" + std::to_string(starts_) + ".err"), {});
    return WaitForText(out, "ready", std::chrono::seconds(10));
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    Reap(pid_, std::chrono::seconds(10));
    pid_ = -1;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    Reap(pid_, std::chrono::seconds(10));
    pid_ = -1;
  }
  std::string Log() const {
    std::string log;
    for (int i = 1; i <= starts_; ++i)
      log += ReadFile((dir_ / ("sim" + std::to_string(i) + ".err")).string());
    return log;
  }

 private:
  fs::path dir_, link_, store_;
  pid_t pid_ = -1;
  int starts_ = 0;
};

// Text of about `bytes` bytes in CR LF lines, varied enough to compress like prose.
std::string Text(size_t bytes, int seed) {
  static const char* const kWords[] = {"the",    "handheld", "river", "of",      "quiet",
                                       "a",      "morning",  "and",   "station", "letter",
                                       "window", "journey",  "to",    "was",     "book"};
  std::string text;
  unsigned state = static_cast<unsigned>(seed) * 2654435761u + 1;
  size_t column = 0;
  while (text.size() < bytes) {
    state = state * 1103515245u + 12345u;
    const std::string word = kWords[(state >> 16) % std::size(kWords)];
    if (column + word.size() > 70) {
      text += "\r\n";
      column = 0;
    } else if (column) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
  }
  return text + "\r\n";
}

// Non-hidden regular files under `store`, as paths relative to it.
std::vector<std::string> FinalNames(const fs::path& store) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(store)) {
    if (!e.is_regular_file() || e.path().filename().string()[0] == '.') continue;
    names.push_back(fs::relative(e.path(), store).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> HiddenNames(const fs::path& store) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(store))
    if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
  return names;
}

// The transfer lines of tvl send's stdout: "SOURCE -> REMOTE: RESULT[ (figures)]".
struct TransferLine {
  std::string source, remote, result;
};
// Read by hand rather than with std::regex, whose inlined code GCC 12 warns about under the
// sanitizers. The source may hold " -> " itself: the last arrow that a remote path without
// spaces and a result follow is the one.
std::vector<TransferLine> TransferLines(const std::string& out) {
  std::vector<TransferLine> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    for (size_t arrow = line.rfind(" -> "); arrow != std::string::npos;
         arrow = arrow == 0 ? std::string::npos : line.rfind(" -> ", arrow - 1)) {
      const size_t start = arrow + 4;
      const size_t colon = line.find(": Transfer", start);
      if (colon == std::string::npos || colon == start) continue;
      const std::string remote = line.substr(start, colon - start);
      if (remote.find_first_of(" \t") != std::string::npos) continue;
      size_t end = colon + 2 + std::string("Transfer").size();
      const size_t letters = end;
      while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end]))) ++end;
      if (end == letters) continue;
      lines.push_back({line.substr(0, arrow), remote, line.substr(colon + 2, end - colon - 2)});
      break;
    }
  }
  return lines;
}

class FaultMatrix : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    fs::create_directories(work());
    fs::create_directories(tmp());
    fs::create_directories(store());
    fs::create_directories(work() / "font");
    fs::create_directories(dir_.path() / "ref");
  }
  fs::path work() const { return dir_.path() / "work"; }
  fs::path tmp() const { return dir_.path() / "tmp"; }
  fs::path store() const { return dir_.path() / "store"; }
  fs::path link() const { return dir_.path() / "link"; }

  // tvl with TMPDIR in the row's own directory, so that a file it leaves behind is seen.
  // `fastLine`: the pty is set to a high rate, since it carries bytes at once anyway; at the
  // usual 115200 baud Ferry would stretch each short wait by 0.7 s for a chunk's time on the line.
  pid_t StartTvl(const std::vector<std::string>& args, const std::string& usbPath,
                 bool fastLine = false) {
    std::vector<std::string> argv = {Bin("tvl")};
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> env = {{"TMPDIR", tmp().string()}};
    if (!usbPath.empty()) env["TAVOLIN_USB"] = usbPath;
    if (fastLine) env["TAVOLIN_BAUD"] = "921600";
    started_ = Clock::now();
    return Spawn(argv, work(), dir_.path() / "tvl.out", dir_.path() / "tvl.err", env);
  }
  Outcome FinishTvl(pid_t pid, std::chrono::seconds limit) {
    Outcome run;
    run.status = Reap(pid, limit);
    run.seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    run.out = ReadFile((dir_.path() / "tvl.out").string());
    run.err = ReadFile((dir_.path() / "tvl.err").string());
    return run;
  }

  TempDir dir_;
  Clock::time_point started_;
};

TEST_P(FaultMatrix, Row) {
  const Row& row = GetParam();
  const std::vector<std::string> sources = {"a.txt", "b.txt"};
  // a.txt makes a book of two serial blocks (and several Ferry chunks); b.txt a short one.
  const std::string texts[] = {Text(26000, 1), Text(900, 2)};
  for (int i = 0; i < row.books; ++i) dir_.Write("work/" + sources[i], texts[i]);
  // The handheld already holds a book; no run may touch it.
  const std::string oldBook = "an older book, not ours to touch";
  dir_.Write("store/old.tvl", oldBook);

  // The books as tvl build makes them: what the handheld must hold, byte for byte.
  std::map<std::string, std::string> reference;
  for (int i = 0; i < row.books; ++i) {
    const std::string ref = (dir_.path() / "ref" / sources[i]).string();
    Outcome built = FinishTvl(StartTvl({"build", sources[i], "-o", ref, "--codepage", "0"}, ""),
                              std::chrono::seconds(60));
    ASSERT_EQ(built.status, 0) << built.err;
    reference[sources[i]] = ReadFile(ref);
  }

  Simulator sim(dir_.path(), link(), store());
  std::vector<std::string> switches = row.faults;
  switches.push_back("--once");
  ASSERT_TRUE(sim.Start(row.usb, switches)) << sim.Log();

  // The port: a symlink of our own in front of the simulator's, so that it can vanish or name
  // a plain file and be put back for the retry.
  const fs::path port = dir_.path() / "port";
  fs::create_symlink(link(), port);
  std::vector<std::string> args = {"send", "--connect-timeout", std::to_string(kConnectTimeout)};
  // On a paced line the handheld answers a block only once it has read what the pty buffers,
  // which takes longer than the short reply wait: those rows keep the link's own.
  const bool paced = std::find(row.faults.begin(), row.faults.end(), "--baud") != row.faults.end();
  if (!paced) args.insert(args.end(), {"--reply-timeout", kReplyTimeout});
  args.push_back(row.usb ? "USB" : port.string());
  for (int i = 0; i < row.books; ++i) {
    args.push_back(sources[i]);
    args.push_back("0");
  }
  const std::string usbPath = row.usb ? port.string() : "";
  if (row.act == Act::RemoveLinkBefore) fs::remove(port);
  if (row.act == Act::NotATty || row.act == Act::FifoPort || row.act == Act::DirectoryPort) {
    const fs::path node = dir_.path() / "not-a-tty";
    if (row.act == Act::NotATty) dir_.Write("not-a-tty", "not a tty\n");
    if (row.act == Act::FifoPort) {
      ASSERT_EQ(mkfifo(node.c_str(), 0600), 0);
    }
    if (row.act == Act::DirectoryPort) fs::create_directory(node);
    fs::remove(port);
    fs::create_symlink(node, port);
  }

  const int bound = kConnectTimeout + row.waits * kByteWaitBound + kMargin;
  pid_t tvl = StartTvl(args, usbPath, !paced);
  if (row.act == Act::RemoveLinkMidRun || row.act == Act::KillSimMidRun) {
    ASSERT_TRUE(
        WaitForText(dir_.path() / "tvl.err", "Sending file ./a.tvl", std::chrono::seconds(30)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // well into the book
    if (row.act == Act::RemoveLinkMidRun) {
      fs::remove(port);
      fs::remove(link());
    } else {
      sim.Kill();
    }
  }
  Outcome run = FinishTvl(tvl, std::chrono::seconds(bound + 60));
  const std::string context =
      "stdout:\n" + run.out + "stderr:\n" + run.err + "simulator:\n" + sim.Log();

  // For the record of the matrix (docs/reliability.md): how the faulty run ended.
  std::printf("row %s: exit %d after %.2f s (bound %d s)\n", row.name, run.status, run.seconds,
              bound);
  EXPECT_EQ(run.status, row.status) << context;
  EXPECT_LT(run.seconds, bound) << "the run did not end within " << bound << " s\n" << context;
  std::string message = row.message;
  if (size_t at = message.find("PORT"); at != std::string::npos)
    message.replace(at, 4, port.string());
  if (!message.empty()) {
    EXPECT_NE(run.err.find(message), std::string::npos) << context;
  }
  // A port that opened but gave no session gets the window's message before the reason.
  if (row.message == kNoAnswer || row.message == kHungUp) {
    EXPECT_NE(run.err.find("Connection time out!"), std::string::npos) << context;
  }
  // A run that reached the handheld but lost books says how many arrived, and why each did not.
  if (row.status == 1) {
    const std::string arrived = "tvl send: " + std::to_string(row.stored.size()) + " of " +
                                std::to_string(row.books) + " books arrived";
    EXPECT_NE(run.err.find(arrived), std::string::npos) << context;
    EXPECT_NE(run.err.find("tvl send: not arrived: a ("), std::string::npos) << context;
  }
  std::vector<TransferLine> lines = TransferLines(run.out);
  ASSERT_EQ(lines.size(), row.results.size()) << context;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].result, row.results[i]) << lines[i].remote << "\n" << context;
    EXPECT_EQ(lines[i].source, sources[i]);
  }

  // Nothing stands under a final name that did not arrive whole, and the old book is untouched.
  std::vector<std::string> expectedNames = {"old.tvl"};
  expectedNames.insert(expectedNames.end(), row.stored.begin(), row.stored.end());
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(FinalNames(store()), expectedNames) << context;
  EXPECT_EQ(ReadFile((store() / "old.tvl").string()), oldBook);
  for (const char* name : row.stored) {
    const std::string source = std::string(name).substr(0, 1) + ".txt";
    EXPECT_EQ(ReadFile((store() / name).string()), reference[source]) << name;
  }
  // The desktop's side: the texts as they were, no built or temporary file left behind.
  for (int i = 0; i < row.books; ++i) EXPECT_EQ(ReadFile((work() / sources[i]).string()), texts[i]);
  EXPECT_TRUE(fs::is_empty(tmp())) << "left in TMPDIR: " << fs::directory_iterator(tmp())->path();

  // The fault gone, the same command succeeds and every book arrives whole.
  if (row.act == Act::KillSimMidRun) {
    ASSERT_TRUE(sim.Start(row.usb, {})) << sim.Log();
  }
  if (row.act != Act::None) {
    fs::remove(port);
    if (!fs::is_symlink(link())) {
      // The simulator's own link went with the node; a new simulator makes it again.
      sim.Stop();
      ASSERT_TRUE(sim.Start(row.usb, {})) << sim.Log();
    }
    fs::create_symlink(link(), port);
  }
  Outcome retry = FinishTvl(StartTvl(args, usbPath, !paced), std::chrono::seconds(120));
  const std::string retryContext =
      "retry stdout:\n" + retry.out + "stderr:\n" + retry.err + "simulator:\n" + sim.Log();
  EXPECT_EQ(retry.status, 0) << retryContext;
  lines = TransferLines(retry.out);
  ASSERT_EQ(lines.size(), static_cast<size_t>(row.books)) << retryContext;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].result, kOk) << retryContext;
    ASSERT_EQ(lines[i].remote.rfind("./", 0), 0u) << lines[i].remote;
    EXPECT_EQ(ReadFile((store() / lines[i].remote.substr(2)).string()), reference[sources[i]])
        << lines[i].remote;
  }
  EXPECT_EQ(ReadFile((store() / "old.tvl").string()), oldBook);
  EXPECT_TRUE(fs::is_empty(tmp()));

  // Stopped, the simulator leaves no half-received file; one that was killed cannot clean up,
  // but its leftover only ever has a hidden temporary name.
  sim.Stop();
  std::vector<std::string> hidden = HiddenNames(store());
  if (row.act == Act::KillSimMidRun) {
    for (const std::string& name : hidden) EXPECT_NE(name.find(".part-"), std::string::npos);
  } else {
    EXPECT_TRUE(hidden.empty()) << hidden.front();
  }
}

INSTANTIATE_TEST_SUITE_P(Link, FaultMatrix, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tavolin
