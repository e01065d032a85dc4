// The simulator's session against a small desktop written here from the desktop's rules (its
// synchronisation cycles, its frame matching without restart on 0A, its transfer table), over a
// socketpair in-process.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ferry/ferry_sender.h"
#include "tests/support/temp_dir.h"
#include "tools/handheld-sim/handheld_session.h"

namespace tavolin::sim {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Drives HandheldSession from the far end of a socketpair and checks both what the desktop side
// sees and what ends up in the store. SimulatorSession builds the store, the line and a
// MiniDesktop, then runs the session on its own thread while the test body plays the desktop. A
// test calls Connect() first, then queries or transfers, then Finish(), which closes the desktop's
// end and joins the thread. Stored files and the session's end value are looked at after that
// join, since until then the session thread may still be writing them.
constexpr auto kByteTimeout = 1500ms;

// The desktop's side, enough of it to drive every path of the simulator.
class MiniDesktop {
 public:
  explicit MiniDesktop(int fd) : fd_(fd) {}
  ~MiniDesktop() { Close(); }
  // Finish() closes early and the destructor calls this again; setting fd_ to -1 keeps the second
  // call from closing a descriptor number that has been reused meanwhile.
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

  // How long a byte, and the first stage of the handshake, are waited for (the session's
  // connect timeout, shortened); a test of a silent simulator sets them shorter still.
  std::chrono::milliseconds byteTimeout = kByteTimeout;
  std::chrono::milliseconds connectTimeout = 4s;
  bool corruptFirstBlock = false;     // sends the first block with a wrong checksum
  std::vector<std::string> received;  // every link frame of transfers, as "k f s"
  // Counts repeats too, so a resent block adds to it; SendBlock() also takes zero here as the mark
  // of the first block.
  int blocksSent = 0;

  bool SendByte(uint8_t b) { return Write(&b, 1); }
  bool Write(const uint8_t* p, size_t n) {
    while (n > 0) {
      ssize_t w = send(fd_, p, n, MSG_NOSIGNAL);
      if (w < 0 && errno == EAGAIN) {
        pollfd pf{fd_, POLLOUT, 0};
        if (poll(&pf, 1, 1000) <= 0) return false;
        continue;
      }
      if (w <= 0) return false;
      p += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  bool ReceiveByte(uint8_t& b) {
    pollfd pf{fd_, POLLIN, 0};
    if (poll(&pf, 1, static_cast<int>(byteTimeout.count())) <= 0) return false;
    if (read(fd_, &b, 1) == 1) return true;
    gone_ = true;  // end of file: the simulator hung up
    return false;
  }

  // The desktop's first stage, cycle by cycle.
  bool Handshake() {
    const uint8_t P[6] = {3, 4, 5, 6, 7, 8};
    size_t sendPos = 0, sendLimit = 3, recvPos = 0;
    bool sentThrough = false, secondStageSeen = false;
    int stage = 1;
    auto deadline = std::chrono::steady_clock::now() + connectTimeout;
    while (!gone_ && std::chrono::steady_clock::now() < deadline) {
      if (sendPos == sendLimit) {
        if (sendPos == 6) sentThrough = true;
        sendPos = 0;
      }
      if (SendByte(P[sendPos])) ++sendPos;
      if (secondStageSeen) {
        if (sentThrough) return true;
        continue;
      }
      if (recvPos == 3) {
        if (stage == 1) {
          stage = 2;
          sendLimit = 6;
          recvPos = 0;
        } else {
          secondStageSeen = true;
        }
        continue;
      }
      uint8_t b;
      if (!ReceiveByte(b)) continue;
      const uint8_t want = stage == 1 ? P[recvPos] : P[3 + recvPos];
      recvPos = b == want ? recvPos + 1 : 0;
    }
    return false;
  }

  bool SendFrame(uint8_t k, uint8_t f, uint8_t s) {
    uint8_t bytes[6] = {0x0A, 0x0B, 0x01, k, f, s};
    return Write(bytes, 6);
  }
  // The desktop's matching: a differing byte resets to 0 and is not tried as a new start.
  bool ReceiveFrame(uint8_t& k, uint8_t& f, uint8_t& s) {
    // A stray 0A right before a frame loses that frame: 0A 0A 0B 01 takes pos through 1, 0, 0, 0,
    // and the search runs on into k, f and s.
    const uint8_t pre[3] = {0x0A, 0x0B, 0x01};
    int pos = 0;
    while (pos < 3) {
      uint8_t b;
      if (!ReceiveByte(b)) return false;
      pos = b == pre[pos] ? pos + 1 : 0;
    }
    return ReceiveByte(k) && ReceiveByte(f) && ReceiveByte(s);
  }

  // Both sides probe. The reply awaited here is 2 0 AA, the complement of the 55 sent, and the
  // peer's own probe may come before or after it, so the loop runs until both flags are set and
  // skips other frames.
  bool ProbeExchange() {
    if (!SendFrame(0, 1, 0x55)) return false;
    bool answered = false, seen = false;
    while (!(answered && seen)) {
      uint8_t k, f, s;
      if (!ReceiveFrame(k, f, s)) return false;
      if (k == 0) {
        // With f equal to 1 the answer carries s inverted, otherwise s unchanged: 0 1 55 is
        // answered with 2 0 AA.
        if (!SendFrame(2, 0, f == 1 ? static_cast<uint8_t>(~s) : s)) return false;
        answered = true;
      } else if (k == 2 && f == 0 && s == 0xAA) {
        seen = true;
      }
    }
    return true;
  }

  bool Connect() { return Handshake() && ProbeExchange(); }

  // The length field is the payload size plus 3, low byte first: a query for "Book.tvl" has nine
  // payload bytes with its zero and so sends 0C 00. The header in SendBlock() puts the high byte
  // first instead.
  bool Command(uint8_t code, const std::string& payload) {
    size_t length = 3 + payload.size();
    std::vector<uint8_t> bytes = {
        0x00, 0xB0, 0xAC, 0xDA, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
        code};
    if (!payload.empty()) bytes.insert(bytes.end(), payload.begin(), payload.end());
    return Write(bytes.data(), bytes.size());
  }

  // true/false: the reply; nothing: no reply.
  std::optional<bool> Query(const std::string& path) {
    if (!Command(0, path + std::string(1, '\0'))) return std::nullopt;
    const uint8_t magic[4] = {0x00, 0xB0, 0xAC, 0xDA};
    int pos = 0;
    while (pos < 4) {
      uint8_t b;
      if (!ReceiveByte(b)) return std::nullopt;
      // Unlike in ReceiveFrame(), a differing zero counts as a possible start, because the magic
      // begins with 00: the bytes 00 00 B0 take pos through 1, 1, 2. Noise and leftover frames
      // ahead of the reply are skipped this way.
      if (b == magic[pos])
        ++pos;
      else
        pos = b == 0 ? 1 : 0;
    }
    uint8_t rest[3];
    for (auto& b : rest)
      if (!ReceiveByte(b)) return std::nullopt;
    // The last of the three bytes is the reply's code. Anything but 4 becomes false, which a
    // caller can tell from the empty result of a timeout.
    return rest[2] == 4;
  }

  // SendFileToDir(".", name) over the serial port: 0, 87, 88 or 89.
  int SendToDir(const std::string& name, const std::string& data) {
    std::string remote = "./" + name;
    // Three zero-terminated strings: for Book.tvl these are "./Book.tvl", "." and "Book.tvl", 11 +
    // 2 + 9 = 22 bytes.
    std::string payload = remote + '\0' + "." + '\0' + name + '\0';
    if (!Command(2, payload)) return 87;
    return Transfer(remote, data);
  }
  int SendFile(const std::string& remote, const std::string& data) {
    if (!Command(1, remote + '\0')) return 87;
    return Transfer(remote, data);
  }

  // Answers the simulator's frames until one of them ends the transfer, so the simulator sets the
  // pace. Echo frames (k = 1) come first; then 2 1 asks for the block, 2 3 accepts it, 2 4 asks
  // for it again, 2 5 ends with 0 and 2 6 with 89. Silence, a hang-up or a failed write gives 87,
  // a wrong echo 88.
  int Transfer(const std::string& remote, const std::string& data) {
    // Hundreds of bytes plus one: 25000 bytes give 251, sent as 00 FB. It describes the whole
    // file, so it is the same for all its blocks.
    const uint16_t sizeValue = static_cast<uint16_t>(data.size() / 100 + 1);
    size_t sent = 0, current = 0;
    std::string echo;
    for (;;) {
      uint8_t k, f, s;
      if (!ReceiveFrame(k, f, s)) return 87;
      // The third byte is left out, so the tests look for strings such as "2 4" and "2 5".
      received.push_back(std::to_string(k) + " " + std::to_string(f));
      if (k == 1) {
        echo.push_back(static_cast<char>(f));
        echo.push_back(static_cast<char>(s));
        // A frame brings two path characters, and a zero in either place ends the path.
        // "./Book.tvl" has ten characters, so five full frames are followed by a sixth with the
        // zero.
        if (f != 0 && s != 0) continue;
        // Cuts off the zero and whatever follows it; left in, they would make the comparison with
        // remote fail.
        echo.resize(std::strlen(echo.c_str()));
        if (echo != remote) return SendFrame(2, 2, s) ? 88 : 87;
        echo.clear();
        current = std::min<size_t>(data.size() - sent, 10240);
        if (!SendFrame(3, sizeValue >> 8, sizeValue & 0xFF)) return 87;
      } else if (k == 2 && f == 1) {
        if (!SendBlock(data.data() + sent, current)) return 87;
      } else if (k == 2 && f == 3) {
        // sent moves on at acceptance, not when the block is written, so after 2 4 the same range
        // is still selected and goes out again. An empty file is finished here after its one empty
        // block, as 0 >= 0.
        sent += current;
        if (sent >= data.size()) {
          if (!SendFrame(4, 3, s)) return 87;
        } else {
          current = std::min<size_t>(data.size() - sent, 10240);
          if (!SendFrame(3, sizeValue >> 8, sizeValue & 0xFF)) return 87;
        }
      } else if (k == 2 && f == 4) {
        if (!SendFrame(3, sizeValue >> 8, sizeValue & 0xFF)) return 87;
      } else if (k == 2 && f == 5) {
        return 0;
      } else if (k == 2 && f == 6) {
        return 89;
      }
    }
  }

  // Transfer() passes at most 10240 bytes, so n fits the two length bytes (10240 is 28 00). The
  // checksum is the plain byte sum cut to 16 bits.
  bool SendBlock(const char* p, size_t n) {
    uint16_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(p[i]));
    // Flipping the lowest bit gives a sum that differs from the right one while the data stays
    // intact. By the repeat, blocksSent is 1, so the block then goes out with its true sum.
    if (corruptFirstBlock && blocksSent == 0) sum ^= 1;
    ++blocksSent;
    std::vector<uint8_t> bytes(7 + n);
    const uint8_t head[7] = {0x0D,
                             0x0A,
                             0x0C,
                             static_cast<uint8_t>(n >> 8),
                             static_cast<uint8_t>(n),
                             static_cast<uint8_t>(sum >> 8),
                             static_cast<uint8_t>(sum)};
    std::memcpy(bytes.data(), head, 7);
    if (n > 0) std::memcpy(bytes.data() + 7, p, n);
    return Write(bytes.data(), bytes.size());
  }

  bool EndSession() { return Command(3, ""); }

 private:
  int fd_;
  bool gone_ = false;
};

// The same seed gives the same bytes, so a failing run can be repeated.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(random());
  return s;
}

// Everything under `dir` but the store's own subdirectories: the files a transfer left.
std::vector<std::string> FilesUnder(const fs::path& dir) {
  // Names are relative to dir and sorted, since the iterator's order is unspecified. Directories
  // are left out, but a regular file at any depth counts, so a temporary file left behind shows up
  // too.
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

// A simulator session on one end of a socketpair, served on its own thread; the test holds the
// desktop on the other end.
class SimulatorSession {
 public:
  // What the thread uses is set up before it starts: the store directory, store_, line_ and the
  // log sink. A store path given by the caller is replaced, so the session works in this object's
  // own temporary directory.
  explicit SimulatorSession(SimOptions options) : options_(std::move(options)) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return;
    options_.store = (dir_.path() / "store").string();
    log_.verbose = true;
    fs::create_directories(options_.store);
    store_ = std::make_unique<HandheldStore>(options_.store, options_.preload);
    line_ = std::make_unique<FdLine>(fds[1], options_.baud, stop_);
    desktop_ = std::make_unique<MiniDesktop>(fds[0]);
    log_.sink = [this](const std::string& s) {
      std::lock_guard lock(logMutex_);
      notes_.push_back(s);
    };
    thread_ = std::thread([this] {
      HandheldSession session(*line_, *store_, options_, true, log_, random_);
      end = session.Run();
      done = true;
    });
  }
  ~SimulatorSession() {
    // A failed ASSERT can leave a test before Finish(), with the desktop's end still open; stop_
    // is there to end the session then. The join must come before notes_ is read below without the
    // lock.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // The simulator's own account of the session, for the reader of a failed test.
    if (::testing::Test::HasFailure())
      for (const auto& line : notes_) std::fprintf(stderr, "  sim: %s\n", line.c_str());
  }

  MiniDesktop& desktop() { return *desktop_; }
  fs::path store() const { return options_.store; }
  fs::path outside() const { return dir_.path(); }
  // Waits for the session to end after the desktop closed its end.
  void Finish() {
    // The order matters: the join has no timeout, and it is the closed socket that tells the
    // session to end.
    desktop_->Close();
    if (thread_.joinable()) thread_.join();
  }

  std::atomic<bool> done{false};
  // Written by the session thread without a lock; read it after Finish(), whose join makes the
  // value visible.
  HandheldSession::End end = HandheldSession::End::PeerHungUp;

 private:
  // Declared first and so destroyed last: the directory is still there while the store and the
  // line are taken down.
  test::TempDir dir_;
  SimOptions options_;
  std::atomic<bool> stop_{false};
  std::unique_ptr<HandheldStore> store_;
  std::unique_ptr<FdLine> line_;
  std::unique_ptr<MiniDesktop> desktop_;
  std::mutex logMutex_;
  std::vector<std::string> notes_;
  SimLog log_;
  std::mt19937 random_{1};
  std::thread thread_;
};

TEST(HandheldSession, ServesQueriesAndTransfersOfTheDesktop) {
  SimOptions o;
  o.preload = {"Old.tvl"};
  SimulatorSession sim(o);
  MiniDesktop& d = sim.desktop();
  ASSERT_TRUE(d.Connect());
  EXPECT_EQ(d.Query("Book.tvl"), false);
  EXPECT_EQ(d.Query("Old.tvl"), true);       // preloaded
  EXPECT_EQ(d.Query("../Book.tvl"), false);  // outside the store: absent, and answered

  // 10241 bytes: a full block and a block of one; an empty font file: one empty block.
  const std::string book = RandomBytes(10241, 1);
  EXPECT_EQ(d.SendToDir("Book.tvl", book), 0);
  EXPECT_EQ(d.SendFile("/system/font/f.qzf", ""), 0);
  EXPECT_EQ(d.Query("Book.tvl"), true);
  EXPECT_EQ(d.Query("/system/font/f.qzf"), true);
  // The completion comes only after the desktop said all data was sent.
  EXPECT_EQ(d.received.back(), "2 5");

  ASSERT_TRUE(d.EndSession());
  sim.Finish();
  EXPECT_EQ(sim.end, HandheldSession::End::PeerHungUp);
  // Old.tvl is not listed although its query said yes: a preloaded name is answered without a file
  // on disk.
  EXPECT_EQ(FilesUnder(sim.store()), (std::vector<std::string>{"Book.tvl", "system/font/f.qzf"}));
  EXPECT_EQ(test::ReadFile((sim.store() / "Book.tvl").string()), book);
  EXPECT_EQ(fs::file_size(sim.store() / "system/font/f.qzf"), 0u);
}

// The thread calls Run() once, so both connections must be served inside that one call.
TEST(HandheldSession, ADesktopThatStartsOverIsServedAgain) {
  SimulatorSession sim(SimOptions{});
  MiniDesktop& d = sim.desktop();
  ASSERT_TRUE(d.Connect());
  ASSERT_TRUE(d.EndSession());
  ASSERT_TRUE(d.Connect());  // same line, new session
  EXPECT_EQ(d.SendToDir("A.tvl", "abc"), 0);
  sim.Finish();
  EXPECT_EQ(test::ReadFile((sim.store() / "A.tvl").string()), "abc");
}

TEST(HandheldSession, ATransferTheDesktopGaveUpGivesWayToItsNextCommand) {
  // A missing local file ends the desktop's transfer right after its command frame (86); the
  // queries and transfers that follow must still be answered.
  for (bool usb : {false, true}) {
    SCOPED_TRACE(usb ? "usb" : "serial");
    SimOptions o;
    o.usb = usb;
    SimulatorSession sim(o);
    MiniDesktop& d = sim.desktop();
    ASSERT_TRUE(d.Connect());
    ASSERT_TRUE(d.Command(2, std::string("./Gone.tvl\0.\0Gone.tvl\0", 22)));
    EXPECT_EQ(d.Query("Gone.tvl"), false);
    // With usb set the data travels by Ferry, which SendToDir() does not speak, so the query alone
    // is tried and the store must stay empty.
    if (!usb) {
      EXPECT_EQ(d.SendToDir("Next.tvl", "next"), 0);
    }
    sim.Finish();
    EXPECT_EQ(FilesUnder(sim.store()),
              usb ? std::vector<std::string>{} : std::vector<std::string>{"Next.tvl"});
  }
}

TEST(HandheldSession, BadChecksumIsAnsweredWithARepeatRequest) {
  SimulatorSession sim(SimOptions{});
  MiniDesktop& d = sim.desktop();
  d.corruptFirstBlock = true;
  ASSERT_TRUE(d.Connect());
  // 15000 bytes make blocks of 10240 and 4760.
  const std::string book = RandomBytes(15000, 2);
  EXPECT_EQ(d.SendToDir("Book.tvl", book), 0);
  EXPECT_EQ(d.blocksSent, 3);  // the damaged block, again, and the second
  EXPECT_NE(std::find(d.received.begin(), d.received.end(), "2 4"), d.received.end());
  sim.Finish();
  EXPECT_EQ(test::ReadFile((sim.store() / "Book.tvl").string()), book);
}

// The paths share one connection, so each refusal must also leave the session ready for the next
// command.
TEST(HandheldSession, PathsThatLeaveTheStoreAreRefused) {
  SimulatorSession sim(SimOptions{});
  MiniDesktop& d = sim.desktop();
  ASSERT_TRUE(d.Connect());
  for (const char* remote :
       {"../escape", "./../escape", "/tmp/escape", "/system/font/../../escape", "./", ""}) {
    SCOPED_TRACE(remote);
    EXPECT_EQ(d.SendFile(remote, "payload"), 89);
  }
  EXPECT_EQ(d.SendToDir("..", "payload"), 89);
  sim.Finish();
  // The listing starts at the store's parent, so it covers the place "../escape" would land as
  // well as the store.
  EXPECT_TRUE(FilesUnder(sim.outside()).empty());
}

TEST(HandheldSession, FaultsGiveTheDesktopTheirResult) {
  struct Case {
    const char* name;
    SimOptions options;
    int result;
    bool stored;
  };
  // Starts from default options and lets the case change them, so a case shows the effect of its
  // own fault.
  auto with = [](auto set) {
    SimOptions o;
    set(o);
    return o;
  };
  Case cases[] = {
      {"wrong echo", with([](SimOptions& o) { o.wrongEcho = true; }), 88, false},
      {"refusal", with([](SimOptions& o) { o.refuse = true; }), 89, false},
      {"first block refused once", with([](SimOptions& o) { o.nakFirstBlock = true; }), 0, true},
      {"every block refused twice", with([](SimOptions& o) { o.nakRepeat = 2; }), 0, true},
      {"noise before every frame", with([](SimOptions& o) { o.noise = true; }), 0, true},
      {"hang-up in a block", with([](SimOptions& o) { o.hangupAt = Phase::Block; }), 87, false},
      {"hang-up after 12000 data bytes", with([](SimOptions& o) { o.dropAfter = 12000; }), 87,
       false},
      {"hang-up before completion", with([](SimOptions& o) { o.hangupAt = Phase::BeforeComplete; }),
       87, false},
      {"silence before completion", with([](SimOptions& o) { o.silentAt = Phase::BeforeComplete; }),
       87, false},
      {"hang-up in the echo", with([](SimOptions& o) { o.hangupAt = Phase::Echo; }), 87, false},
  };
  // 25000 bytes make blocks of 10240, 10240 and 4520, so a drop after 12000 bytes falls inside the
  // second block, with one block already accepted.
  const std::string book = RandomBytes(25000, 3);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatorSession sim(c.options);
    MiniDesktop& d = sim.desktop();
    ASSERT_TRUE(d.Connect());
    EXPECT_EQ(d.Query("Book.tvl"), false);  // noise or not, the reply is found
    EXPECT_EQ(d.SendToDir("Book.tvl", book), c.result);
    sim.Finish();
    if (c.stored) {
      EXPECT_EQ(test::ReadFile((sim.store() / "Book.tvl").string()), book);
    } else {
      // Neither a file under its name nor a temporary one is left.
      EXPECT_TRUE(FilesUnder(sim.store()).empty());
    }
  }
}

TEST(HandheldSession, HangUpAndSilenceAtConnection) {
  struct Case {
    const char* name;
    Phase hangup, silent;
  } cases[] = {
      {"hang-up at sync", Phase::Sync, Phase::None},
      {"hang-up at probe", Phase::Probe, Phase::None},
      {"silent at sync", Phase::None, Phase::Sync},
      {"silent at probe", Phase::None, Phase::Probe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimOptions o;
    o.hangupAt = c.hangup;
    o.silentAt = c.silent;
    SimulatorSession sim(o);
    // Only a silence is waited out here: a longer wait would prove nothing more.
    sim.desktop().byteTimeout = 200ms;
    sim.desktop().connectTimeout = 500ms;
    EXPECT_FALSE(sim.desktop().Connect());
    sim.Finish();
    EXPECT_EQ(sim.end, c.hangup != Phase::None ? HandheldSession::End::WeHungUp
                                               : HandheldSession::End::PeerHungUp);
  }
}

TEST(HandheldSession, UsbTransfersTravelByFerryAfterTheCommand) {
  test::TempDir local;
  const std::string book = RandomBytes(9000, 4);
  const std::string path = local.Write("book.tvl", book);
  struct Case {
    const char* name;
    SimOptions options;
    int32_t result;
  };
  auto usb = [](auto set) {
    SimOptions o;
    o.usb = true;
    set(o);
    return o;
  };
  Case cases[] = {
      {"plain", usb([](SimOptions&) {}), ferry::FerryOk},
      {"noise and a repeat request", usb([](SimOptions& o) {
         o.noise = true;
         o.nakFirstBlock = true;
       }),
       ferry::FerryOk},
      {"refusal", usb([](SimOptions& o) { o.refuse = true; }), ferry::FerryRefused},
      {"hang-up in a chunk", usb([](SimOptions& o) { o.hangupAt = Phase::Block; }),
       ferry::FerryLinkFailed},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatorSession sim(c.options);
    MiniDesktop& d = sim.desktop();
    ASSERT_TRUE(d.Connect());
    // The command still goes in link framing; Ferry then takes over the same descriptor, so
    // nothing may be read from it in between.
    ASSERT_TRUE(d.Command(2, std::string("./Book.tvl\0.\0Book.tvl\0", 22)));
    ferry::DescriptorChannel channel(d.fd());
    EXPECT_EQ(ferry::SendFile(channel, path, ferry::SenderOptions{}, {}), c.result);
    if (c.result == ferry::FerryOk) {
      EXPECT_EQ(d.Query("Book.tvl"), true);  // back in link mode
    }
    sim.Finish();
    if (c.result == ferry::FerryOk)
      EXPECT_EQ(test::ReadFile((sim.store() / "Book.tvl").string()), book);
    else
      EXPECT_TRUE(FilesUnder(sim.store()).empty());
  }
}

}  // namespace
}  // namespace tavolin::sim
