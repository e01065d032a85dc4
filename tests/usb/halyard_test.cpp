// Halyard against the scripted Beacon and driver: the staging rule, the busy flags on real
// threads, cancelling, clearing errors and what opening resets.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <latch>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/usb/fake_beacon.h"
#include "usb/halyard/device_control.h"
#include "usb/halyard/halyard.h"

namespace {

namespace fake = tavolin::test::fake_usb;
using fake::DriverRequest;
using fake::ReadStep;
using fake::WriteStep;
using tavolin::halyard::kCancelRequest;
using tavolin::halyard::kClearErrorRequest;

constexpr uint32_t kUntouched = 0xDEADBEEF;

// `count` bytes that differ from those of other tags, so a test sees where each byte came from.
std::string Bytes(size_t count, char tag) {
  std::string s;
  for (size_t i = 0; i < count; ++i) s += static_cast<char>(tag + static_cast<char>(i * 3));
  return s;
}

struct ReadOutcome {
  int result;
  int error;  // errno after a failed read
  uint32_t delivered;
  std::string bytes;
  const void* buffer;  // where the caller wanted the bytes
};

// A read into a buffer of exactly `wanted` bytes, so that writing past it is caught (ASan).
ReadOutcome Read(int handle, uint32_t wanted) {
  std::vector<char> buffer(wanted);
  uint32_t delivered = kUntouched;
  errno = 0;
  int result = QZUSB_Read(handle, buffer.data(), wanted, &delivered);
  ReadOutcome out{result, errno, delivered, {}, buffer.data()};
  if (result != 0 && delivered <= wanted) out.bytes.assign(buffer.data(), delivered);
  return out;
}

class HalyardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    fake::SetDevicePath(dir_.Write("qzusb0", ""));
    handle_ = QZUSB_Open(0);
    ASSERT_NE(handle_, QZUSB_INVALID_HANDLE) << errno;
  }

  void TearDown() override {
    fake::ReleaseBlocked();
    for (std::thread& t : threads_) t.join();
    if (handle_ != QZUSB_INVALID_HANDLE) QZUSB_Close(handle_);
  }

  // Starts a transfer on another thread that stays inside Beacon until ReleaseBlocked().
  void StartBlockedRead(const std::string& bytes, ReadOutcome* outcome) {
    fake::ScriptRead({.bytes = bytes, .blocks = true});
    threads_.emplace_back([this, wanted = static_cast<uint32_t>(bytes.size()), outcome] {
      *outcome = Read(handle_, wanted);
    });
  }
  void StartBlockedWrite(const std::string& bytes, int* result) {
    fake::ScriptWrite({.blocks = true});
    threads_.emplace_back([this, bytes, result] {
      *result = QZUSB_Write(handle_, bytes.data(), static_cast<uint32_t>(bytes.size()));
    });
  }
  void JoinAll() {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  tavolin::test::TempDir dir_;
  int handle_ = QZUSB_INVALID_HANDLE;
  std::vector<std::thread> threads_;
};

// ---- The staging rule: each case scripts the device's deliveries and makes reads in order.

enum class Route {
  kFromStaged,      // served from staged bytes; the device is not read
  kDirect,          // the device is read for the length wanted, into the caller's buffer
  kThroughStaging,  // the device is read for 64 bytes into the staging buffer
};

struct Request {
  uint32_t wanted;
  Route route;
  int result;                        // 0: failed, with `error`
  std::optional<std::string> bytes;  // nullopt: `delivered` must stay untouched
  int error = 0;
};

struct StagingCase {
  const char* name;
  std::vector<ReadStep> device;
  std::vector<Request> reads;
};

const std::string kA = Bytes(100, 'A');
const std::string kB = Bytes(100, 'b');

const StagingCase kStagingCases[] = {
    {"TenOfSixtyFourStagesTheRest",
     {{kA.substr(0, 64)}, {kB}},
     {{10, Route::kThroughStaging, 1, kA.substr(0, 10)},
      {100, Route::kFromStaged, 1, kA.substr(10, 54)},
      {100, Route::kDirect, 1, kB}}},
    {"StagedBytesLastOverSeveralReads",
     {{kA.substr(0, 30)}, {kB.substr(0, 64)}},
     {{10, Route::kThroughStaging, 1, kA.substr(0, 10)},
      {5, Route::kFromStaged, 1, kA.substr(10, 5)},
      {1, Route::kFromStaged, 1, kA.substr(15, 1)},
      {64, Route::kFromStaged, 1, kA.substr(16, 14)},
      {3, Route::kThroughStaging, 1, kB.substr(0, 3)}}},
    {"SixtyFourGoesStraightThrough",
     {{kA.substr(0, 64)}, {kB.substr(0, 64)}},
     {{64, Route::kDirect, 1, kA.substr(0, 64)},
      {10, Route::kThroughStaging, 1, kB.substr(0, 10)}}},
    {"SixtyThreeIsStaged",
     {{kA.substr(0, 64)}},
     {{63, Route::kThroughStaging, 1, kA.substr(0, 63)},
      {63, Route::kFromStaged, 1, kA.substr(63, 1)}}},
    {"ShortDeliveryHandsOutOnlyWhatCame",
     {{kA.substr(0, 4)}, {kB.substr(0, 64)}},
     {{10, Route::kThroughStaging, 1, kA.substr(0, 4)},
      {10, Route::kThroughStaging, 1, kB.substr(0, 10)}}},
    {"ZeroDeliveredIsSuccessWithNothingStaged",
     {{""}, {kB.substr(0, 64)}},
     {{10, Route::kThroughStaging, 1, ""}, {10, Route::kThroughStaging, 1, kB.substr(0, 10)}}},
    {"LongReadDeliveringLessPassesItOn",
     {{kA.substr(0, 7)}},
     {{100, Route::kDirect, 1, kA.substr(0, 7)}}},
    {"FailedShortReadStagesNothing",
     {{.error = EIO}, {kB.substr(0, 64)}},
     {{10, Route::kThroughStaging, 0, std::nullopt, EIO},
      {10, Route::kThroughStaging, 1, kB.substr(0, 10)}}},
    {"FailedLongReadLeavesDeliveredAlone",
     {{.error = ETIMEDOUT}},
     {{200, Route::kDirect, 0, std::nullopt, ETIMEDOUT}}},
    {"BeaconsResultIsPassedOn",
     {{.bytes = kA.substr(0, 64), .result = 7}, {.bytes = kB, .result = 5}},
     {{10, Route::kThroughStaging, 7, kA.substr(0, 10)},
      {100, Route::kFromStaged, 1, kA.substr(10, 54)},
      {100, Route::kDirect, 5, kB}}},
};

void PrintTo(const StagingCase& c, std::ostream* os) {
  *os << c.name;
}

class HalyardStagingTest : public HalyardTest, public ::testing::WithParamInterface<StagingCase> {};

TEST_P(HalyardStagingTest, ReadsFollowTheStagingRule) {
  const StagingCase& c = GetParam();
  for (const ReadStep& step : c.device) fake::ScriptRead(step);

  for (size_t i = 0; i < c.reads.size(); ++i) {
    const Request& r = c.reads[i];
    SCOPED_TRACE("read " + std::to_string(i) + " of " + std::to_string(r.wanted));
    size_t deviceReadsBefore = fake::Reads().size();
    ReadOutcome got = Read(handle_, r.wanted);

    EXPECT_EQ(got.result, r.result);
    if (r.result == 0) {
      EXPECT_EQ(got.error, r.error);
    }
    if (r.bytes) {
      EXPECT_EQ(got.delivered, r.bytes->size());
      EXPECT_EQ(got.bytes, *r.bytes);
    } else {
      EXPECT_EQ(got.delivered, kUntouched);
    }

    std::vector<fake::ReadCall> reads = fake::Reads();
    if (r.route == Route::kFromStaged) {
      EXPECT_EQ(reads.size(), deviceReadsBefore) << "the device was read";
      continue;
    }
    ASSERT_EQ(reads.size(), deviceReadsBefore + 1);
    if (r.route == Route::kDirect) {
      EXPECT_EQ(reads.back().length, r.wanted);
      EXPECT_EQ(reads.back().destination, got.buffer);
    } else {
      EXPECT_EQ(reads.back().length, 64u);
      EXPECT_NE(reads.back().destination, got.buffer);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HalyardStagingTest, ::testing::ValuesIn(kStagingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Busy flags, with the first transfer held inside Beacon on another thread.

TEST_F(HalyardTest, SecondReadIsTurnedAwayWhileOneIsInProgress) {
  ReadOutcome first{};
  StartBlockedRead(kA, &first);
  ASSERT_TRUE(fake::WaitUntilBlocked());

  for (uint32_t wanted : {100u, 10u}) {
    char buffer[100];
    uint32_t delivered = kUntouched;
    errno = 0;
    EXPECT_EQ(QZUSB_Read(handle_, buffer, wanted, &delivered), 0);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(delivered, kUntouched);
  }
  EXPECT_EQ(fake::Reads().size(), 1u);
  // The other direction is not held up.
  EXPECT_EQ(QZUSB_Write(handle_, "w", 1), 1);

  fake::ReleaseBlocked();
  JoinAll();
  EXPECT_EQ(first.result, 1);
  EXPECT_EQ(first.bytes, kA);

  fake::ScriptRead({kB.substr(0, 64)});
  EXPECT_EQ(Read(handle_, 10).bytes, kB.substr(0, 10)) << "the flag was not released";
}

TEST_F(HalyardTest, SecondWriteIsTurnedAwayWhileOneIsInProgress) {
  int first = -1;
  StartBlockedWrite("first", &first);
  ASSERT_TRUE(fake::WaitUntilBlocked());

  errno = 0;
  EXPECT_EQ(QZUSB_Write(handle_, "second", 6), 0);
  EXPECT_EQ(errno, EBUSY);
  fake::ScriptRead({kA.substr(0, 64)});
  EXPECT_EQ(Read(handle_, 10).result, 1);

  fake::ReleaseBlocked();
  JoinAll();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(QZUSB_Write(handle_, "third", 5), 1);
  EXPECT_EQ(fake::Writes(), (std::vector<std::string>{"first", "third"}));
}

// Two threads reading short pieces at once: every byte the device delivered reaches exactly one
// of them. Without the read flag around handing out staged bytes, both would take the same
// bytes (and ThreadSanitizer reports the race).
TEST_F(HalyardTest, ConcurrentReadersNeverShareOrLoseStagedBytes) {
  constexpr int kBlocks = 400;
  std::string stream;
  for (int b = 0; b < kBlocks; ++b) {
    std::string block;
    for (int i = 0; i < 64; ++i) block += static_cast<char>((b * 64 + i) % 256);
    fake::ScriptRead({block});
    stream += block;
  }

  std::latch start(2);  // both threads begin together, so that their reads really overlap
  auto reader = [this, &start](std::string* got) {
    start.arrive_and_wait();
    // Bounded, so that a broken count shows as a failure rather than a hang.
    for (uint32_t n = 1, calls = 0; calls < 1000000; n = n % 13 + 1, ++calls) {
      char buffer[13];
      uint32_t delivered = 0;
      errno = 0;
      if (QZUSB_Read(handle_, buffer, n, &delivered) != 0) {
        got->append(buffer, delivered);
      } else if (errno != EBUSY) {
        return;  // the script is used up
      }
    }
  };
  std::string got1, got2;
  std::thread t1(reader, &got1), t2(reader, &got2);
  t1.join();
  t2.join();

  std::map<char, int> want, have;
  for (char ch : stream) ++want[ch];
  for (char ch : got1 + got2) ++have[ch];
  EXPECT_EQ(got1.size() + got2.size(), stream.size());
  EXPECT_EQ(have, want);
}

// ---- Cancelling and clearing errors: each case holds the named transfers in progress.

struct Busy {
  bool read = false;
  bool write = false;
};

class HalyardDriverTest : public HalyardTest {
 protected:
  void Hold(Busy busy) {
    if (busy.read) StartBlockedRead(kA, &heldRead_);
    if (busy.write) StartBlockedWrite("held", &heldWrite_);
    ASSERT_TRUE(fake::WaitUntilBlocked(int(busy.read) + int(busy.write)));
  }
  ReadOutcome heldRead_{};
  int heldWrite_ = 0;
};

struct CancelCase {
  const char* name;
  Busy busy;
  bool cancelRead;  // else CancelWrite
  int driverError;  // non-zero: the cancel request fails
  std::vector<DriverRequest> sent;
};

void PrintTo(const CancelCase& c, std::ostream* os) {
  *os << c.name;
}

class HalyardCancelTest : public HalyardDriverTest,
                          public ::testing::WithParamInterface<CancelCase> {};

TEST_P(HalyardCancelTest, CancelSendsOnlyForATransferInProgressAndReportsSuccess) {
  const CancelCase& c = GetParam();
  if (c.driverError) {
    fake::FailDriverRequest(kCancelRequest, 0, c.driverError);
    fake::FailDriverRequest(kCancelRequest, 1, c.driverError);
  }
  Hold(c.busy);
  EXPECT_EQ(c.cancelRead ? QZUSB_CancelRead(handle_) : QZUSB_CancelWrite(handle_), 1);
  EXPECT_EQ(fake::DriverRequests(), c.sent);
}

const CancelCase kCancelCases[] = {
    {"ReadWithoutTransfer", {}, true, 0, {}},
    {"WriteWithoutTransfer", {}, false, 0, {}},
    {"ReadWhileOnlyAWriteRuns", {.write = true}, true, 0, {}},
    {"WriteWhileOnlyAReadRuns", {.read = true}, false, 0, {}},
    {"ReadInProgress", {.read = true}, true, 0, {{kCancelRequest, 0}}},
    {"WriteInProgress", {.write = true}, false, 0, {{kCancelRequest, 1}}},
    {"FailedRequestStillReportsSuccess", {.read = true}, true, EIO, {{kCancelRequest, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, HalyardCancelTest, ::testing::ValuesIn(kCancelCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ClearCase {
  const char* name;
  Busy busy;
  int readError;  // non-zero: clearing that direction fails with it
  int writeError;
  int result;
  int error;
  std::vector<DriverRequest> sent;
};

void PrintTo(const ClearCase& c, std::ostream* os) {
  *os << c.name;
}

class HalyardClearErrorTest : public HalyardDriverTest,
                              public ::testing::WithParamInterface<ClearCase> {};

TEST_P(HalyardClearErrorTest, ClearsIdleDirectionsAndStopsAtTheFirstFailure) {
  const ClearCase& c = GetParam();
  if (c.readError) fake::FailDriverRequest(kClearErrorRequest, 0, c.readError);
  if (c.writeError) fake::FailDriverRequest(kClearErrorRequest, 1, c.writeError);
  Hold(c.busy);
  errno = 0;
  EXPECT_EQ(QZUSB_ClearError(handle_), c.result);
  if (c.result == 0) {
    EXPECT_EQ(errno, c.error);
  }
  EXPECT_EQ(fake::DriverRequests(), c.sent);
}

const DriverRequest kClearRead{kClearErrorRequest, 0};
const DriverRequest kClearWrite{kClearErrorRequest, 1};

const ClearCase kClearCases[] = {
    {"BothIdle", {}, 0, 0, 1, 0, {kClearRead, kClearWrite}},
    {"WriteInProgressClearsOnlyReading", {.write = true}, 0, 0, 1, 0, {kClearRead}},
    {"ReadInProgressClearsOnlyWriting", {.read = true}, 0, 0, 1, 0, {kClearWrite}},
    {"BothBusySendsNothing", {.read = true, .write = true}, 0, 0, 1, 0, {}},
    {"ReadingFailsAndWritingIsNotTried", {}, EIO, 0, 0, EIO, {kClearRead}},
    {"WritingFails", {}, 0, EPROTO, 0, EPROTO, {kClearRead, kClearWrite}},
    {"WriteInProgressAndReadingFails", {.write = true}, ENOTTY, 0, 0, ENOTTY, {kClearRead}},
};

INSTANTIATE_TEST_SUITE_P(Cases, HalyardClearErrorTest, ::testing::ValuesIn(kClearCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Opening.

TEST_F(HalyardTest, OpenAsksBeaconForTheFirstDeviceWithAPathBufferOf260) {
  ASSERT_EQ(fake::EnumCalls().size(), 1u);
  EXPECT_EQ(fake::EnumCalls()[0].index, 0);
  EXPECT_EQ(fake::EnumCalls()[0].size, 260);
}

TEST_F(HalyardTest, StagedBytesOutliveCloseButNotTheNextOpen) {
  fake::ScriptRead({kA.substr(0, 64)});
  ASSERT_EQ(Read(handle_, 10).bytes, kA.substr(0, 10));
  EXPECT_EQ(QZUSB_Close(handle_), 1);

  // The staged path does not use the handle; the bytes are still there.
  EXPECT_EQ(Read(handle_, 5).bytes, kA.substr(10, 5));

  handle_ = QZUSB_Open(0);
  ASSERT_NE(handle_, QZUSB_INVALID_HANDLE);
  fake::ScriptRead({kB});
  ReadOutcome after = Read(handle_, 100);
  EXPECT_EQ(after.bytes, kB) << "bytes staged before the opening were handed out";
  EXPECT_EQ(fake::Reads().size(), 2u);
}

TEST_F(HalyardTest, OpenClearsBusyFlags) {
  ReadOutcome heldRead{};
  int heldWrite = 0;
  StartBlockedRead(kA, &heldRead);
  StartBlockedWrite("held", &heldWrite);
  ASSERT_TRUE(fake::WaitUntilBlocked(2));

  // The first handle still holds the lock on its file, so the next opening gets another one.
  fake::SetDevicePath(dir_.Write("qzusb1", ""));
  int second = QZUSB_Open(0);
  ASSERT_NE(second, QZUSB_INVALID_HANDLE) << errno;
  fake::ScriptRead({kB});
  EXPECT_EQ(Read(second, 100).result, 1);
  EXPECT_EQ(QZUSB_Write(second, "after", 5), 1);

  fake::ReleaseBlocked();
  JoinAll();
  EXPECT_EQ(heldRead.bytes, kA);
  EXPECT_EQ(heldWrite, 1);
  EXPECT_EQ(QZUSB_Close(second), 1);
}

}  // namespace
