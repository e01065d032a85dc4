// handheld-sim: the handheld's side of the link on a pseudo-terminal or a device, storing what
// it receives in a directory. See README.md.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "tools/handheld-sim/handheld_session.h"
#include "tools/handheld-sim/handheld_store.h"
#include "tools/handheld-sim/sim_line.h"
#include "tools/handheld-sim/sim_options.h"

namespace {

using namespace tavolin::sim;

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int) {
  stopRequested = true;
}

void Say(const std::string& line) {
  std::fprintf(stderr, "handheld-sim: %s\n", line.c_str());
}

speed_t SpeedCode(uint32_t baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 921600:
      return B921600;
    default:
      return B115200;
  }
}

// Raw 8N1 at `baud`, so that no byte of the protocol is translated or swallowed by the line
// discipline (the desktop sets the same on its side).
void MakeRaw(int fd, uint32_t baud) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  cfsetspeed(&t, SpeedCode(baud));
  tcsetattr(fd, TCSANOW, &t);
}

// A new pseudo-terminal: the master descriptor, non-blocking, and the slave's name.
int OpenPty(std::string& slaveName, uint32_t baud) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return -1;
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    close(master);
    return -1;
  }
  slaveName = name;
  int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0) {
    MakeRaw(slave, baud);
    close(slave);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return master;
}

// Points LINK at the slave in one step (a new symlink renamed over the old), so a desktop never
// finds LINK missing or half made. Refuses to replace anything but a symlink.
bool PointLink(const std::string& link, const std::string& target) {
  struct stat st {};
  if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    Say(link + " exists and is not a symlink; not replacing it");
    return false;
  }
  std::string temp = link + ".new-" + std::to_string(getpid());
  unlink(temp.c_str());
  if (symlink(target.c_str(), temp.c_str()) != 0 || rename(temp.c_str(), link.c_str()) != 0) {
    Say("cannot create the symlink " + link + ": " + std::strerror(errno));
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// Held for the simulator's lifetime on LINK + ".lock": a second simulator given the same LINK
// would take the link over and delete it when it ends, under the first one's desktop. The lock
// goes with the process, so a simulator killed with SIGKILL does not block the next one.
class LinkLock {
 public:
  explicit LinkLock(const std::string& link) : path_(link + ".lock") {
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    error_ = fd_ < 0 ? errno : EWOULDBLOCK;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  ~LinkLock() {
    if (fd_ < 0) return;
    unlink(path_.c_str());
    close(fd_);
  }
  LinkLock(const LinkLock&) = delete;
  LinkLock& operator=(const LinkLock&) = delete;
  bool Held() const { return fd_ >= 0; }
  int Error() const { return error_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
};

void RemoveLinkIfOurs(const std::string& link, const std::string& target) {
  char buffer[256];
  ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
  if (n > 0 && std::string(buffer, static_cast<size_t>(n)) == target) unlink(link.c_str());
}

int OpenDevice(const std::string& path, uint32_t baud) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && isatty(fd)) MakeRaw(fd, baud);
  return fd;
}

void Announce(const std::string& what) {
  std::printf("ready %s\n", what.c_str());
  std::fflush(stdout);
}

// The command line read and checked, and the store made; an exit status when the run ends
// here (help, a usage error, an unusable store).
std::optional<int> ReadOptions(int argc, char** argv, SimOptions& options) {
  bool help = false;
  std::string error;
  if (!ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), options, help, &error)) {
    std::fprintf(stderr, "handheld-sim: %s\n%s", error.c_str(), SimUsage());
    return 2;
  }
  if (help) {
    std::fputs(SimUsage(), stdout);
    return 0;
  }
  for (const auto& p : options.preload)
    if (!StorePathFor(p)) {
      std::fprintf(stderr, "handheld-sim: --preload %s: not a path inside the store\n", p.c_str());
      return 2;
    }
  if (options.usb && options.wrongEcho)
    Say("--wrong-echo has no effect with --usb: nothing is echoed on the USB port");
  std::error_code ec;
  std::filesystem::create_directories(options.store, ec);
  if (!std::filesystem::is_directory(options.store)) {
    Say("cannot use " + options.store + " as the store");
    return 1;
  }
  return std::nullopt;
}

// The pty's LINK locked for this simulator, or the device found there; false when neither.
bool ClaimLine(const SimOptions& options, std::optional<LinkLock>& linkLock) {
  if (!options.ptyLink.empty()) {
    linkLock.emplace(options.ptyLink);
    if (linkLock->Held()) return true;
    Say(linkLock->Error() == EWOULDBLOCK
            ? options.ptyLink + " is served by another handheld-sim; give another LINK"
            : "cannot lock " + linkLock->Path() + ": " + std::strerror(linkLock->Error()));
    return false;
  }
  int fd = OpenDevice(options.device, options.baud ? options.baud : 115200);
  if (fd < 0) {
    // A device that is missing or no device at all is not waited for; only a line that hung
    // up is opened again until it comes back.
    Say("cannot open " + options.device + ": " + std::strerror(errno));
    return false;
  }
  close(fd);
  return true;
}

void InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// The line the sessions run on, opened anew at start and after the simulator hung up.
class LineOpener {
 public:
  explicit LineOpener(const SimOptions& options) : options_(options) {}

  bool OnPty() const { return !options_.ptyLink.empty(); }
  const std::string& SlaveName() const { return slaveName_; }

  // Null when stopped, or when a pty cannot be made or linked; a device not there yet is
  // waited for.
  std::unique_ptr<FdLine> Open() {
    const uint32_t lineBaud = options_.baud ? options_.baud : 115200;
    while (!stopRequested) {
      int fd = OnPty() ? OpenPty(slaveName_, lineBaud) : OpenDevice(options_.device, lineBaud);
      if (fd >= 0) {
        if (OnPty() && !PointLink(options_.ptyLink, slaveName_)) {
          close(fd);
          return nullptr;
        }
        Announce(OnPty() ? options_.ptyLink : options_.device);
        return std::make_unique<FdLine>(fd, options_.baud, stopRequested);
      }
      if (OnPty()) {
        Say(std::string("cannot create a pseudo-terminal: ") + std::strerror(errno));
        return nullptr;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // device not there yet
    }
    return nullptr;
  }

 private:
  const SimOptions& options_;
  std::string slaveName_;
};

// One session after another on the line, opened anew after a hang-up, until a stop signal.
void Serve(const SimOptions& options, LineOpener& opener, std::unique_ptr<FdLine> line,
           HandheldStore& store) {
  SimLog log{options.verbose, Say};
  std::mt19937 random(options.seed ? options.seed : std::random_device{}());
  int sessions = 0;
  while (!stopRequested) {
    // A pty master reports a hang-up while no desktop has the slave open; wait for one.
    if (opener.OnPty() && !line->PeerPresent(std::chrono::milliseconds(100))) continue;
    line->Reset();
    HandheldSession session(*line, store, options, !options.once || sessions == 0, log, random);
    ++sessions;
    HandheldSession::End end = session.Run();
    if (stopRequested) break;
    if (end == HandheldSession::End::WeHungUp || !opener.OnPty()) {
      // A device that hung up is opened again after a pause, as a new connection.
      if (!opener.OnPty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      line.reset();
      line = opener.Open();
      if (!line) break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  if (std::optional<int> status = ReadOptions(argc, argv, options)) return *status;
  std::optional<LinkLock> linkLock;
  if (!ClaimLine(options, linkLock)) return 1;
  InstallStopHandlers();

  HandheldStore store(options.store, options.preload);
  LineOpener opener(options);
  std::unique_ptr<FdLine> line = opener.Open();
  if (!line) return stopRequested ? 0 : 1;
  Serve(options, opener, std::move(line), store);
  store.Discard();
  if (opener.OnPty()) RemoveLinkIfOurs(options.ptyLink, opener.SlaveName());
  return 0;
}
