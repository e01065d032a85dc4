// tvl gb2312-font: the 16 x 16 GB2312 glyph file that GB2312 books need, made from Unifont.
#include <cstdio>
#include <string>

#include "font/font_maker.h"
#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"

namespace tavolin::tvl {
namespace {

const char kUsage[] =
    "usage: tvl gb2312-font [-o PATH] [--from UNIFONT.hex]\n"
    "\n"
    "Writes a 16 x 16 GB2312 glyph file (243648 bytes) from GNU Unifont, mapping each GB2312\n"
    "code to Unicode with iconv; cells without a character stay blank.\n"
    "\n"
    "  -o, --output PATH  where to write it (default: font/GB2312X16.fft; \"-\": standard\n"
    "                     output)\n"
    "  --from FILE        the Unifont .hex file (default: /usr/share/unifont/unifont.hex)\n";

int RunGb2312Font(const Arguments& args) {
  if (!args.operands.empty()) return UsageError(args, "unexpected " + args.operands[0]);
  // The value of --output is itself the fallback for -o, so -o wins when both are given, and the
  // default path is used only when neither is.
  std::string output = args.Value("-o", args.Value("--output", "font/GB2312X16.fft"));
  std::string failure;
  // Failure is the empty optional, not a count of zero: a file made with 0 glyphs would still be
  // reported as written.
  const std::optional<int> glyphs =
      MakeGb2312GlyphFile(args.Value("--from", kDefaultUnifontHex), output, &failure);
  if (!glyphs) {
    std::fprintf(stderr, "tvl gb2312-font: %s\n", failure.c_str());
    return kExitFailed;
  }
  // With the font itself on standard output, the note goes to stderr.
  std::fprintf(output == "-" ? stderr : stdout, "wrote %s: %d glyphs\n", output.c_str(), *glyphs);
  return kExitOk;
}

}  // namespace

// ParseArguments stores a value under the spelling used and knows no aliases, so -o and --output
// are both listed here and both looked up in RunGb2312Font.
const Command kGb2312FontCommand = {
    .name = "gb2312-font",
    .summary = "make the 16 x 16 GB2312 glyph file from GNU Unifont",
    .usage = kUsage,
    .valueOptions = {"-o", "--output", "--from"},
    .run = RunGb2312Font,
};

}  // namespace tavolin::tvl
