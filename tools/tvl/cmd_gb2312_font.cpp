// tvl gb2312-font: the 16 x 16 GB2312 glyph file that GB2312 books need, made from Unifont.
#include <cstdio>
#include <string>

#include "font/code_page.h"
#include "font/font_maker.h"
#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/shared_options.h"

namespace tavolin::tvl {
namespace {

const char kDescription[] =
    "Writes a 16 x 16 GB2312 glyph file (243648 bytes) from GNU Unifont: each cell gets the\n"
    "glyph of the character GB2312 books hold there (the GB2312 rows of code page 936, as\n"
    "books are converted); cells without a character stay blank.\n";

const char kEpilogue[] =
    "Chinese books need it in a font folder (see 'tvl fonts'); an installation has one in\n"
    "its share/tavolin/font.\n"
    "\n"
    "Exit status: 0 written, 1 the source cannot be read or the file cannot be written,\n"
    "2 usage error.\n";

int RunGb2312Font(const Arguments& args) {
  if (!args.operands.empty()) return UsageError(args, "unexpected " + args.operands[0]);
  const std::string output =
      args.Value(kOutputOption, std::string("font/") + FindCodePage(kGb2312)->defaultFont);
  std::string failure;
  // The default place is written into only when it is a file: a fifo there was not asked for.
  OutputOptions options;
  options.streamAllowed = args.Has(kOutputOption);
  const std::string from = args.Value(kFromOption, kDefaultUnifontHex);
  options.inputs = {from};
  const std::optional<int> glyphs = MakeGb2312GlyphFile(from, output, &failure, options);
  if (!glyphs) return WorkFailed(args, failure);
  // With the font itself on standard output, the note goes to stderr.
  std::fprintf(output == "-" ? stderr : stdout, "wrote %s: %d glyphs\n", output.c_str(), *glyphs);
  return kExitOk;
}

}  // namespace

const Command kGb2312FontCommand = {
    .name = "gb2312-font",
    .summary = "make the 16 x 16 GB2312 glyph file from GNU Unifont",
    .synopsis = "usage: tvl gb2312-font [-o PATH] [--from UNIFONT.hex]\n",
    .description = kDescription,
    .options =
        {
            OutputFileOption("PATH",
                             "where to write it (default: font/GB2312X16.fft; \"-\": standard\n"
                             "output)"),
            WithHelp(kFromOption,
                     "the Unifont .hex file (default: /usr/share/unifont/unifont.hex)"),
        },
    .epilogue = kEpilogue,
    .examples =
        {
            {"tvl gb2312-font",
             "font/GB2312X16.fft of the working directory, from Debian's unifont."},
            {"mkdir -p ~/.local/share/tavolin/font &&\n"
             "  tvl gb2312-font -o ~/.local/share/tavolin/font/GB2312X16.fft",
             "The glyph file of the user's font folder, found from any directory."},
        },
    .run = RunGb2312Font,
};

}  // namespace tavolin::tvl
