/*
 * Reads the command line from left to right into a SimOptions, then checks the rules that span
 * several options. An option's value may follow '=' or be the next argument, and a flag refuses
 * one. The first error ends the parse with a message handed to Fail. Options read before it keep
 * their new values, so the result is meant for use only after success.
 */
#include "tools/handheld-sim/sim_options.h"

#include "platform/failure.h"

#include <charconv>
#include <climits>
#include <cstdint>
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

bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& o, bool& help,
                     std::string* failure) {
  help = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    // Kept apart from `value` because "--store=" has an inline value that is empty; it must not
    // fetch the next argument instead.
    bool inlineValue = false;
    // Only the first '=' splits, so "--pty=a=b" gives the value "a=b". An argument that doesn't
    // start with "--" is left whole.
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      inlineValue = true;
    }
    // Fetches the option's value: the part after '=' or the next argument.
    auto take = [&](std::string& out) {
      if (inlineValue) {
        out = value;
        return true;
      }
      if (i + 1 >= args.size()) {
        return Fail(failure, arg + " needs a value");
      }
      // Moving `i` keeps the main loop from reading the value as an option. The value is taken as
      // it stands, even if it begins with "--".
      out = args[++i];
      return true;
    };
    auto flag = [&](bool& target) {
      if (inlineValue) {
        return Fail(failure, arg + " takes no value");
      }
      target = true;
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      help = true;
      // Returns before the checks at the end, so help works without --store. An error in an
      // earlier argument still comes first.
      return true;
    } else if (arg == "--store") {
      if (!take(o.store)) return false;
    } else if (arg == "--pty") {
      if (!take(o.ptyLink)) return false;
    } else if (arg == "--device") {
      if (!take(o.device)) return false;
    } else if (arg == "--usb") {
      if (!flag(o.usb)) return false;
    } else if (arg == "--verbose") {
      if (!flag(o.verbose)) return false;
    } else if (arg == "--nak-first-block") {
      if (!flag(o.nakFirstBlock)) return false;
    } else if (arg == "--refuse") {
      if (!flag(o.refuse)) return false;
    } else if (arg == "--wrong-echo") {
      if (!flag(o.wrongEcho)) return false;
    } else if (arg == "--silent") {
      if (!flag(o.silent)) return false;
    } else if (arg == "--noise") {
      if (!flag(o.noise)) return false;
    } else if (arg == "--once") {
      if (!flag(o.once)) return false;
    } else if (arg == "--baud") {
      if (!take(v)) return false;
      // Zero is refused because it stands for "not given": FdLine then doesn't pace, and main sets
      // the line to 115200. The literal's type must match the field's, since both determine T.
      if (!ParseNumber(v, o.baud, 1u)) {
        return Fail(failure, "--baud needs a number from 1 to " + std::to_string(UINT32_MAX) +
                                 ", not \"" + v + "\"");
      }
    } else if (arg == "--nak-repeat") {
      if (!take(v)) return false;
      if (!ParseNumber(v, o.nakRepeat, 1)) {
        return Fail(failure, "--nak-repeat needs a number from 1 to " + std::to_string(INT_MAX) +
                                 ", not \"" + v + "\"");
      }
    } else if (arg == "--drop-after") {
      if (!take(v)) return false;
      // Zero is a valid count here, unlike for --baud and --nak-repeat.
      if (!ParseNumber(v, o.dropAfter, int64_t{0})) {
        return Fail(failure, "--drop-after needs a byte count from 0 to " +
                                 std::to_string(INT64_MAX) + ", not \"" + v + "\"");
      }
    } else if (arg == "--seed") {
      if (!take(v)) return false;
      // Zero is accepted, but main then draws a random seed, just as when the option is absent.
      if (!ParseNumber(v, o.seed, 0u)) {
        return Fail(failure, "--seed needs a number from 0 to " + std::to_string(UINT32_MAX) +
                                 ", not \"" + v + "\"");
      }
    } else if (arg == "--hangup-at" || arg == "--silent-at") {
      if (!take(v)) return false;
      // Both options share the parsing but fill separate fields, so they can be given together.
      Phase& target = arg == "--hangup-at" ? o.hangupAt : o.silentAt;
      if (!ParsePhase(v, target)) {
        return Fail(failure, "unknown phase \"" + v +
                                 "\" (sync, probe, query, echo, block, before-complete)");
      }
    } else if (arg == "--preload") {
      // Every following argument up to the next option names a file that counts as present.
      if (inlineValue) o.preload.push_back(value);
      while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) o.preload.push_back(args[++i]);
    } else {
      // Shows the argument as typed, since `arg` has lost any part from '=' on. Stray words
      // without dashes end up here too.
      return Fail(failure, "unknown argument \"" + args[i] + "\"");
    }
  }
  if (o.store.empty()) {
    return Fail(failure, "--store DIR is required");
  }
  // The two sides are equal when neither name was given or when both were, so one test catches
  // both cases.
  if (o.ptyLink.empty() == o.device.empty()) {
    return Fail(failure, "give exactly one of --pty LINK and --device PATH");
  }
  return true;
}

}  // namespace tavolin::sim
