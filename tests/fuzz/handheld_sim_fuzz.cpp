// handheld-sim's side of a connection fed with the input as the desktop's bytes: sync, probe,
// command frames, link frames, data blocks and, with --usb, Ferry frames; with the fault
// switches the input picks. The line is in memory: it answers at once, reports a passed
// deadline at the points the input names, and is gone when the bytes are used up.
//
// Input: switches (2 bytes), the byte count of --drop-after, up to 4 timeout points (count,
// then 2 bytes each), then the desktop's bytes. Afterwards no file may stand in the store under
// a temporary name, and every stored file must be one the desktop sent in full.
#include <cstdio>
#include <random>

#include "platform/ferry/ferry_frame.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/scripted_wirelink.h"
#include "tools/handheld-sim/handheld_session.h"
#include "tools/handheld-sim/handheld_store.h"
#include "tools/handheld-sim/link_wire.h"

using namespace tavolin;
using namespace tavolin::fuzz;
using tavolin::sim::Clock;
using tavolin::sim::HandheldSession;
using tavolin::sim::HandheldStore;
using tavolin::sim::Phase;
using tavolin::sim::SimLine;
using tavolin::sim::SimLog;
using tavolin::sim::SimOptions;
namespace fs = std::filesystem;

namespace {

class ScriptLine final : public SimLine {
 public:
  ScriptLine(Bytes input, std::vector<size_t> timeouts)
      : input_(std::move(input)), timeouts_(std::move(timeouts)) {}

  int Read(uint8_t* data, size_t max, Clock::time_point) override {
    if (gone_ || position_ >= input_.size()) return -1;
    for (size_t& at : timeouts_) {
      if (at == position_) {
        at = SIZE_MAX;  // each point passes its deadline once
        return 0;
      }
    }
    size_t n = std::min(max, input_.size() - position_);
    if (hangUpArmed_) {
      if (hangUpLeft_ == 0) return Gone();
      n = std::min(n, hangUpLeft_);
      hangUpLeft_ -= n;
    }
    std::copy_n(input_.data() + position_, n, data);
    position_ += n;
    return static_cast<int>(n);
  }
  bool Write(const uint8_t*, size_t size) override {
    written_ += size;
    if (written_ > 64 * input_.size() + 1000000) {
      std::fprintf(stderr, "the simulator writes without reading\n");
      std::abort();
    }
    return !gone_;
  }
  void HangUpAfter(size_t count) override {
    if (count == 0) {
      Gone();
      return;
    }
    hangUpArmed_ = true;
    hangUpLeft_ = count;
  }
  bool WeHungUp() const override { return weHungUp_; }

 private:
  int Gone() {
    gone_ = weHungUp_ = true;
    return -1;
  }
  Bytes input_;
  std::vector<size_t> timeouts_;
  size_t position_ = 0;
  size_t written_ = 0;
  bool hangUpArmed_ = false;
  size_t hangUpLeft_ = 0;
  bool gone_ = false;
  bool weHungUp_ = false;
};

constexpr Phase kPhases[] = {Phase::None, Phase::Sync,  Phase::Probe,          Phase::Query,
                             Phase::Echo, Phase::Block, Phase::BeforeComplete, Phase::None};

SimOptions OptionsFrom(uint16_t switches, uint8_t dropAfter, const fs::path& store) {
  SimOptions options;
  options.store = store.string();
  options.usb = switches & 1;
  options.verbose = switches & 2;
  options.nakFirstBlock = switches & 4;
  options.nakRepeat = (switches >> 3) & 3;
  options.refuse = switches & 0x20;
  options.wrongEcho = switches & 0x40;
  options.noise = switches & 0x80;
  options.dropAfter = (switches & 0x100) ? dropAfter : -1;
  options.hangupAt = kPhases[(switches >> 9) & 7];
  options.silentAt = kPhases[(switches >> 12) & 7];
  options.silent = (switches & 0x8000) && (switches & 0x0E00) == 0x0E00;
  options.seed = 1;
  options.preload = {"/system/font/GB2312X16.fft"};
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    using namespace tavolin::test;
    auto z = [](const std::string& s) {
      Bytes b(s.begin(), s.end());
      b.push_back(0);
      return b;
    };
    const Bytes connect = Bytes{0x03, 0x04, 0x05, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08} +
                          LinkFrame(FrameProbe, kProbeWithCheck, kProbeCheck) +
                          LinkFrame(FrameReply, ReplyProbeAnswer, kProbeAnswerCheck);
    const Bytes contents(300, 'q');
    // Serial: a query, a transfer of one block, a transfer into a directory, the end.
    Bytes serial = {0x02, 0x00, 0, 0};
    serial = serial + connect + CommandFrame(CmdQueryFile, z("./book.tvl")) +
             CommandFrame(CmdSendFile, z("./a.tvl")) + LinkFrame(FrameReady, 0, 4) +
             DataBlock(contents) + LinkFrame(FrameAllSent, kAllSentMark, 0) +
             CommandFrame(CmdSendFileToDir, z("./b.tvl") + z(".") + z("b.tvl")) +
             LinkFrame(FrameReady, 0, 4) + DataBlock(contents) +
             LinkFrame(FrameAllSent, kAllSentMark, 0) + CommandFrame(CmdEndSession, {});
    seed(serial);
    // The same with faults: a repeat request for each block, noise, a hang-up in a block.
    Bytes faults = serial;
    faults[0] = 0x9C;
    faults[1] = 0x0A;
    faults[2] = 40;
    seed(faults);
    // USB: the command, then Ferry's offer, one chunk and the end.
    Bytes usb = {0x01, 0x00, 0, 1, 30, 0};
    usb = usb + connect + CommandFrame(CmdSendFile, z("/system/font/x.fnt"));
    const uint8_t offer[6] = {0x2C, 0x01, 0, 0, 0x00, 0x10};
    usb = usb + ferry::EncodeFrame(ferry::FrameType::Offer, 0, offer, 6) +
          ferry::EncodeFrame(ferry::FrameType::Data, 0, contents.data(), contents.size());
    const uint32_t crc = ferry::Crc32(contents.data(), contents.size());
    const uint8_t end[4] = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16),
                            uint8_t(crc >> 24)};
    usb = usb + ferry::EncodeFrame(ferry::FrameType::End, 1, end, 4) +
          CommandFrame(CmdEndSession, {});
    seed(usb);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  const uint16_t switches = in.U16();
  const uint8_t dropAfter = in.U8();
  std::vector<size_t> timeouts(in.U8() % 5);
  for (size_t& at : timeouts) at = in.U16();
  const Bytes desktop = in.Rest();

  const fs::path store = FreshDir("store");
  const SimOptions options = OptionsFrom(switches, dropAfter, store);
  {
    HandheldStore handheld(store, options.preload);
    ScriptLine line(desktop, timeouts);
    size_t logged = 0;
    SimLog log{options.verbose, [&logged](const std::string& text) { logged += text.size(); }};
    std::mt19937 random(options.seed);
    HandheldSession session(line, handheld, options, true, log, random);
    session.Run();
  }
  // What stands in the store is final: no file under a temporary name, none bigger than what
  // the desktop sent in all.
  for (const auto& entry : fs::recursive_directory_iterator(store)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name.find(".part-") != std::string::npos || entry.file_size() > desktop.size()) {
      std::fprintf(stderr, "left in the store: %s (%ju bytes)\n", entry.path().c_str(),
                   static_cast<uintmax_t>(entry.file_size()));
      std::abort();
    }
  }
  return 0;
}
