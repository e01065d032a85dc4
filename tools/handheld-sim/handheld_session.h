// One desktop connection as the handheld serves it: synchronisation, probe exchange, queries,
// transfers (link blocks, or Ferry with --usb) and end of session, with the faults asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tools/handheld-sim/handheld_store.h"
#include "tools/handheld-sim/link_wire.h"
#include "tools/handheld-sim/sim_line.h"
#include "tools/handheld-sim/sim_options.h"

namespace tavolin::sim {

// Where the simulator's messages go: `note` lines always (stored files, refusals), `trace`
// lines (every frame) only with --verbose.
struct SimLog {
  bool verbose = false;
  std::function<void(const std::string&)> sink;
  void Note(const std::string& line) const {
    if (sink) sink(line);
  }
  void Trace(const std::string& line) const {
    if (verbose && sink) sink(line);
  }
};

class HandheldSession {
 public:
  // `faults`: whether the fault switches of `options` act in this session.
  HandheldSession(SimLine& line, HandheldStore& store, const SimOptions& options, bool faults,
                  const SimLog& log, std::mt19937& random);

  enum class End { PeerHungUp, WeHungUp };
  // Serves the connection until the line is gone. A desktop that starts over without closing
  // the line (sync bytes where a command would start) is served afresh.
  End Run();

 private:
  // Restart: the desktop began a new session. Command: it sent the magic of a new command in
  // the middle of a transfer (it gave the transfer up, e.g. its local file was missing).
  enum class Step { Ok, Restart, Command, Gone };
  class FerryChannel;
  class FerryHandler;

  Step SyncAndProbe();
  Step ServeCommands();
  Step Query(const std::optional<Command>& command);
  Step Transfer(const std::optional<Command>& command);
  Step SerialTransfer(const std::string& remotePath, const std::optional<std::string>& storePath);
  // The parts of a serial transfer. Each gives nothing when the transfer goes on, else the step
  // it ended with.
  std::optional<Step> EchoUntilReady(const std::string& remotePath, uint16_t& sizeValue);
  std::optional<Step> ReceiveBlocks(const std::string& remotePath, const std::string& storePath,
                                    uint16_t sizeValue);
  Step CompleteSerialTransfer(const std::string& remotePath, const std::string& storePath,
                              uint16_t sizeValue);
  Step FerryTransfer(const std::string& remotePath, const std::optional<std::string>& storePath);
  Step ReadBlock(std::vector<uint8_t>& data, uint16_t& checksum);

  enum class Read { kOk, kTimedOut, kGone };  // the deadline passed; the line is gone
  Read ReadByte(uint8_t& byte, Clock::time_point deadline);
  Read ReadExact(uint8_t* data, size_t size, Clock::time_point deadline);
  // A link frame; `matched` preamble bytes have been read already. Restart when a sync byte
  // comes where a frame would start; Command, with `watchCommands`, after a command magic.
  Step ReadLinkFrame(LinkFrame& frame, Clock::time_point deadline, int matched, bool& timedOut,
                     bool watchCommands = false);
  // Reads frames of a running transfer until one that is not a probe; probes are answered.
  Step AwaitTransferFrame(LinkFrame& frame, bool& timedOut);
  bool SendFrame(const LinkFrame& frame);
  // Tells the desktop that the handheld failed the transfer.
  bool Refuse();
  // Sends a unit, after noise when asked, and not at all once the session has gone silent.
  bool SendUnit(const std::vector<uint8_t>& bytes, const std::string& meaning);
  bool Fault(Phase phase, Phase configured) const { return faults_ && configured == phase; }
  // The phase faults: hang up or fall silent here when asked. Returns Gone or Ok.
  Step AtPhase(Phase phase, bool& acted);
  Step HangUpNow();
  Step Drain();
  // Hang-ups inside the data of a block or chunk of `length` bytes (--hangup-at block,
  // --drop-after); counts the data as received.
  void ArmDataHangUps(size_t length);

  SimLine& line_;
  HandheldStore& store_;
  const SimOptions& options_;
  bool faults_;
  const SimLog& log_;
  std::mt19937& random_;
  int pendingByte_ = -1;  // a sync byte that ended the last step
  bool silent_ = false;
  uint64_t dataBytes_ = 0;  // file data received in this session
  uint64_t blocks_ = 0;     // blocks or chunks begun in this session
};

}  // namespace tavolin::sim
