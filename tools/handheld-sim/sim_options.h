// handheld-sim's command line: where to store, which line to serve, and the faults to inject.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavolin::sim {

// Points in a session at which --hangup-at and --silent-at act (the first time a session gets
// there). Under --usb, Echo is the Ferry offer and Block the first Ferry chunk.
enum class Phase { None, Sync, Probe, Query, Echo, Block, BeforeComplete };
const char* PhaseName(Phase phase);

struct SimOptions {
  std::string store;
  std::string ptyLink;  // --pty LINK
  std::string device;   // --device PATH
  bool usb = false;
  bool verbose = false;

  uint32_t baud = 0;  // 0: unpaced
  bool nakFirstBlock = false;
  int nakRepeat = 0;  // every block answered (2, 4) this many times before it is taken
  bool refuse = false;
  bool wrongEcho = false;
  bool silent = false;
  bool noise = false;
  int64_t dropAfter = -1;  // hang up once this many data bytes arrived in a session
  Phase hangupAt = Phase::None;
  Phase silentAt = Phase::None;
  bool once = false;  // faults act in the first session only
  uint32_t seed = 0;  // noise generator; 0 picks one
  std::vector<std::string> preload;
};

// Parses argv[1..]; false with a message in `error` on a usage error. `help` is set for --help.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& options, bool& help,
                     std::string* failure = nullptr);
const char* SimUsage();

}  // namespace tavolin::sim
