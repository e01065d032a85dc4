#include "tools/handheld-sim/sim_options.h"

#include "platform/failure.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace tavolin::sim {
namespace {

struct PhaseEntry {
  Phase phase;
  const char* name;
};
// Serves both directions, name to phase and back. The usage text and the message for an unknown
// phase spell the names out again, so a new phase has to be added there too.
constexpr PhaseEntry kPhases[] = {
    {Phase::Sync, "sync"}, {Phase::Probe, "probe"}, {Phase::Query, "query"},
    {Phase::Echo, "echo"}, {Phase::Block, "block"}, {Phase::BeforeComplete, "before-complete"},
};

// The whole text must be the number: "12x", "+5", " 5" and an empty text fail, as does a value too
// large for T. `value` may already be overwritten when the test against `least` fails.
template <typename T>
bool ParseNumber(const std::string& text, T& value, T least) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= least;
}

// Needs an exact match, case included, and leaves `phase` untouched when there is none.
bool ParsePhase(const std::string& text, Phase& phase) {
  for (const auto& e : kPhases)
    if (text == e.name) {
      phase = e.phase;
      return true;
    }
  return false;
}

}  // namespace

const char* PhaseName(Phase phase) {
  for (const auto& e : kPhases)
    if (e.phase == phase) return e.name;
  // Reached for a phase that has no row in the table.
  return "none";
}

const char* SimUsage() {
  return "usage: handheld-sim --store DIR (--pty LINK | --device PATH) [--usb] [--verbose]\n"
         "                    [faults] [--preload FILE...]\n"
         "faults: --baud N  --nak-first-block  --nak-repeat N  --refuse  --wrong-echo\n"
         "        --silent  --noise  --drop-after BYTES  --hangup-at PHASE  --silent-at PHASE\n"
         "        --once  --seed N\n"
         "phases: sync, probe, query, echo, block, before-complete\n";
}

namespace {

// The switches that take no value, and those whose value is kept as text.
constexpr struct {
  const char* name;
  bool SimOptions::*flag;
} kFlags[] = {
    {"--usb", &SimOptions::usb},
    {"--verbose", &SimOptions::verbose},
    {"--nak-first-block", &SimOptions::nakFirstBlock},
    {"--refuse", &SimOptions::refuse},
    {"--wrong-echo", &SimOptions::wrongEcho},
    {"--silent", &SimOptions::silent},
    {"--noise", &SimOptions::noise},
    {"--once", &SimOptions::once},
};
constexpr struct {
  const char* name;
  std::string SimOptions::*text;
} kTexts[] = {
    {"--store", &SimOptions::store},
    {"--pty", &SimOptions::ptyLink},
    {"--device", &SimOptions::device},
};

// One argument as a switch: "--name=value" carries its value with it.
struct Switch {
  std::string name;
  std::string value;
  bool inlineValue = false;
};

Switch SplitSwitch(const std::string& arg) {
  Switch sw;
  sw.name = arg;
  if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
    sw.value = arg.substr(eq + 1);
    sw.name.resize(eq);
    sw.inlineValue = true;
  }
  return sw;
}

// The switch's value: the part after '=' or the next argument (args[i] moves on to it).
bool TakeValue(const std::vector<std::string>& args, size_t& i, const Switch& sw, std::string& out,
               std::string* failure) {
  if (sw.inlineValue) {
    out = sw.value;
    return true;
  }
  if (i + 1 >= args.size()) return Fail(failure, sw.name + " needs a value");
  out = args[++i];
  return true;
}

// A number of at least `least`; `what` names it in the message ("a number", "a byte count").
template <typename T>
bool SetNumber(const Switch& sw, const std::string& text, T& target, T least, const char* what,
               std::string* failure) {
  if (ParseNumber(text, target, least)) return true;
  return Fail(failure, sw.name + " needs " + what + " from " + std::to_string(least) + " to " +
                           std::to_string(std::numeric_limits<T>::max()) + ", not \"" + text +
                           "\"");
}

// The switches with a value of their own kind: numbers and phases.
bool SetValued(const Switch& sw, const std::string& v, SimOptions& o, std::string* failure) {
  if (sw.name == "--baud") return SetNumber(sw, v, o.baud, 1u, "a number", failure);
  if (sw.name == "--nak-repeat") return SetNumber(sw, v, o.nakRepeat, 1, "a number", failure);
  if (sw.name == "--drop-after")
    return SetNumber(sw, v, o.dropAfter, int64_t{0}, "a byte count", failure);
  if (sw.name == "--seed") return SetNumber(sw, v, o.seed, 0u, "a number", failure);
  Phase& target = sw.name == "--hangup-at" ? o.hangupAt : o.silentAt;
  if (ParsePhase(v, target)) return true;
  return Fail(failure,
              "unknown phase \"" + v + "\" (sync, probe, query, echo, block, before-complete)");
}

bool IsValued(const std::string& name) {
  for (const char* known :
       {"--baud", "--nak-repeat", "--drop-after", "--seed", "--hangup-at", "--silent-at"})
    if (name == known) return true;
  return false;
}

// Applies the switch at args[i], moving i past the arguments it takes.
bool ApplySwitch(const std::vector<std::string>& args, size_t& i, const Switch& sw, SimOptions& o,
                 std::string* failure) {
  for (const auto& f : kFlags) {
    if (sw.name != f.name) continue;
    if (sw.inlineValue) return Fail(failure, sw.name + " takes no value");
    o.*f.flag = true;
    return true;
  }
  for (const auto& t : kTexts)
    if (sw.name == t.name) return TakeValue(args, i, sw, o.*t.text, failure);
  if (IsValued(sw.name)) {
    std::string v;
    return TakeValue(args, i, sw, v, failure) && SetValued(sw, v, o, failure);
  }
  if (sw.name == "--preload") {
    // Every following argument up to the next option names a file that counts as present.
    if (sw.inlineValue) o.preload.push_back(sw.value);
    while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) o.preload.push_back(args[++i]);
    return true;
  }
  return Fail(failure, "unknown argument \"" + args[i] + "\"");
}

}  // namespace

bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& o, bool& help,
                     std::string* failure) {
  help = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const Switch sw = SplitSwitch(args[i]);
    if (sw.name == "--help" || sw.name == "-h") {
      help = true;
      return true;
    }
    if (!ApplySwitch(args, i, sw, o, failure)) return false;
  }
  if (o.store.empty()) {
    return Fail(failure, "--store DIR is required");
  }
  if (o.ptyLink.empty() == o.device.empty()) {
    return Fail(failure, "give exactly one of --pty LINK and --device PATH");
  }
  return true;
}

}  // namespace tavolin::sim
