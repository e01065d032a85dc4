// The command-line parsers: the window's (port, then pairs of a text file and a code page),
// tvl's shared argument parser and code-page names, tvl send's switches and port matching,
// handheld-sim's switches, and the simulator's rule for remote paths and command payloads.
//
// Input: a selector byte, then tokens separated by zero bytes.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "font/code_page.h"
#include "font/font_registry.h"
#include "font/gb2312_font.h"
#include "model/font_catalog.h"
#include "platform/wirelink/wirelink.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/tvl_send_parse.h"
#include "tools/handheld-sim/handheld_store.h"
#include "tools/handheld-sim/link_wire.h"
#include "tools/handheld-sim/sim_options.h"
#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/console_host.h"

using namespace tavolin;
using namespace tavolin::fuzz;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// One catalogue shared by the window parser and the tvl send parser. It is filled once, in
// LLVMFuzzerInitialize, after the font directory is set, and every later input reuses it.
CFontCatalog& Catalog() {
  static CFontCatalog catalog;
  return catalog;
}

// Device nodes and kernel files are not opened on the fuzzer's behalf: a token naming one is
// taken as a path of the working directory instead.
std::string Tame(std::string token) {
  // The forms with a dash are here because the window's parser drops one leading '-' from a token.
  // This is a plain prefix test, so "/devices" is tamed as well.
  for (const char* root : {"/dev", "/proc", "/sys", "-/dev", "-/proc", "-/sys"}) {
    if (token.rfind(root, 0) == 0) return "tamed";
  }
  return token;
}

std::vector<std::string> Tokens(InputReader& in) {
  // What follows the 64th token is ignored, which bounds the work one input can ask for.
  std::vector<std::string> tokens;
  while (in.Left() > 0 && tokens.size() < 64) tokens.push_back(Tame(in.Token(4096)));
  return tokens;
}

void WindowCommandLine(const std::vector<std::string>& tokens) {
  CTavolinCommandLineInfo info(Catalog());
  for (const std::string& token : tokens) info.ParseParam(token);
  const StartupRequest& request = info.Request();
  if (!tokens.empty()) {
    const std::string& first = tokens[0];
    const std::string port = !first.empty() && first[0] == '-' ? first.substr(1) : first;
    if (request.portName != port) Fail("port name is not the first token");
  }
  // Each pair is a book, a book left out, or refused for its code page, which the error names.
  const size_t pairs = tokens.size() > 1 ? (tokens.size() - 1) / 2 : 0;
  size_t unknownCodePages = 0;
  for (size_t i = 0; i < pairs; ++i) {
    const std::string& word = tokens[2 + 2 * i];
    if (!ParseCodePageArgument(!word.empty() && word[0] == '-' ? word.substr(1) : word))
      ++unknownCodePages;
  }
  if (request.books.size() + info.Rejected().size() + unknownCodePages != pairs)
    Fail("a pair went missing");
  if (unknownCodePages > 0 && info.Error().empty()) Fail("an unknown code page was not told");
  const bool dangling = tokens.size() > 1 && (tokens.size() - 1) % 2 == 1;
  if (dangling && info.DanglingPath().empty() && !tokens.back().empty() && tokens.back() != "-") {
    Fail("the last path was lost");
  }
  for (const CBookEntry& book : request.books) {
    if (book.sourcePath.empty() || book.bookName.empty() || book.bookName.size() > 18 ||
        book.fontFamily.empty() || book.fontName.empty() || !book.builtPath.empty()) {
      Fail("an incomplete book was accepted");
    }
  }
}

// The pointers lead into the strings of the vector passed in, so it must outlive the result and
// stay unchanged while that is used. The closing null is not part of argc.
std::vector<char*> Argv(std::vector<std::string>& tokens) {
  std::vector<char*> argv = {const_cast<char*>("tvl")};
  for (std::string& token : tokens) argv.push_back(token.data());
  argv.push_back(nullptr);
  return argv;
}

void TvlArguments(std::vector<std::string> tokens) {
  std::vector<char*> argv = Argv(tokens);
  const int argc = static_cast<int>(argv.size() - 1);
  const tvl::Command& command = tvl::kSendCommand;
  tvl::Arguments args = tvl::ParseArguments(argc, argv.data(), command);
  for (const std::string& operand : args.operands) tavolin::ParseCodePage(operand);
  for (const auto& [name, value] : args.values) {
    const tvl::Option* option = tvl::FindOption(command, name);
    if (!option || !option->value) Fail("a value for an option that takes none");
    tavolin::ParseCodePage(value);
  }
  for (const std::string& flag : args.flags) {
    const tvl::Option* option = tvl::FindOption(command, flag);
    if (!option || option->value) Fail("a flag that the command does not have");
  }

  const SendParse send = ParseSendOptions(argc, argv.data(), Catalog());
  if (send.ok && (!send.error.empty() || send.help)) Fail("tvl send parsed with an error");
  if (!send.ok && send.error.empty() && !send.help) Fail("tvl send refused without a reason");
  if (send.ok && (send.connectTimeoutMs <= 0 || send.connectTimeoutMs > 86400000)) {
    Fail("connect timeout out of range");
  }
  if (send.ok && send.replyTimeoutMs != -1 &&
      (send.replyTimeoutMs <= 0 || send.replyTimeoutMs > 86400000)) {
    Fail("reply timeout out of range");
  }
  for (const std::string& positional : send.positional) {
    const SelectedPortInfo port = tvl::MatchPort(positional);
    // The device path of the port, into a buffer of just the size given: a byte written past
    // it is seen at once.
    for (const std::string& name : {positional, port.text}) {
      for (size_t size : {size_t{1} + positional.size() % 40, size_t{256}}) {
        std::vector<char> buffer(size);
        const char* path =
            wirelink::DevicePathFor(name.c_str(), buffer.data(), static_cast<uint32_t>(size));
        if (path && std::strlen(path) >= size) Fail("device path longer than its buffer");
      }
    }
  }
}

void SimArguments(const std::vector<std::string>& tokens) {
  sim::SimOptions options;
  bool help = false;
  std::string error;
  if (!sim::ParseSimOptions(tokens, options, help, &error) && error.empty() && !help) {
    Fail("handheld-sim refused its switches without a reason");
  }
}

// A token without a store path counts as refused and is skipped; one that has a path must keep to
// the rules below.
void SimPaths(const std::vector<std::string>& tokens) {
  for (const std::string& token : tokens) {
    const std::optional<std::string> path = sim::StorePathFor(token);
    if (!path) continue;
    // The path stays under the store: relative, and no component that climbs or is empty.
    if (path->empty() || (*path)[0] == '/') Fail("store path leaves the store: " + *path);
    // Iterating shows a trailing slash as an empty last part, so "a/" fails here just as "a/../b"
    // does.
    for (const auto& part : fs::path(*path)) {
      if (part == ".." || part == "." || part.empty()) Fail("store path part: " + *path);
    }
  }
  for (size_t i = 0; i + 1 < tokens.size(); i += 2) {
    const std::vector<uint8_t> payload(tokens[i + 1].begin(), tokens[i + 1].end());
    // The first byte of one token picks the code and the next token is the payload: '1' is 49,
    // giving code 4. Where char is signed, bytes from 0x80 up can leave a negative remainder, so
    // 252 to 255 occur too.
    const uint8_t code = tokens[i].empty() ? 0 : static_cast<uint8_t>(tokens[i][0] % 5);
    sim::ParseCommand(code, payload);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    auto line = [](uint8_t selector, const std::vector<std::string>& tokens) {
      Bytes bytes = {selector};
      for (const std::string& token : tokens) {
        Append(bytes, ToBytes(token));
        bytes.push_back(0);
      }
      return bytes;
    };
    seed(line(0, {"COM1", "a.txt", "0", "b.txt", "2", "-missing.txt", "1", "a.txt"}));
    seed(line(0, {"-USB", "-a.txt", " +3", "a.txt", "99999999999", "a.txt", "-2"}));
    seed(line(1, {"--connect-timeout", "2.5", "--family=QZInternal", "--font", "bold", "com",
                  "a.txt", "latin1", "--", "--verbose"}));
    seed(line(1, {"--connect-timeout=1e-9", "-o", "/x", "u"}));
    seed(line(1, {"--reply-timeout", "0.4", "--reply-timeout=1e-9", "COM2", "a.txt", "auto"}));
    seed(line(2, {"--store", "dir", "--pty", "link", "--hangup-at", "block", "--drop-after", "100",
                  "--nak-repeat", "2", "--preload", "/system/font/a"}));
    seed(line(3, {"/system/font/x.fnt", "./a.tvl", "../up", "./", "b", "/etc/passwd", "./a/b",
                  "\x01", std::string("a\0b", 3)}));
  });
  const fs::path fonts = FreshDir("font");
  WriteFile(fonts / "GB2312X16.fft", Bytes{});
  if (::truncate((fonts / "GB2312X16.fft").c_str(), kGb2312GlyphFileSize) != 0) std::abort();
  SetFontDirectory(fonts.string());
  Catalog().Build();
  // Relative paths of the tokens: a few files that exist.
  const fs::path cwd = FreshDir("cwd");
  for (const char* name : {"a.txt", "b.txt", "c", "tamed"}) WriteFile(cwd / name, "text");
  if (::chdir(cwd.c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  const uint8_t selector = in.U8();
  std::vector<std::string> tokens = Tokens(in);
  switch (selector % 4) {
    case 0:
      WindowCommandLine(tokens);
      break;
    case 1:
      TvlArguments(tokens);
      break;
    case 2:
      SimArguments(tokens);
      break;
    default:
      SimPaths(tokens);
      break;
  }
  return 0;
}
