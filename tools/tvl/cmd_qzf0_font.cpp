// tvl qzf0-font: a "QZF0" font file of one code page, for the QZExternal family.
#include <cstdio>
#include <string>

#include "font/font_directory.h"
#include "font/font_maker.h"
#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/shared_options.h"

namespace tavolin::tvl {
namespace {

const char kDescription[] =
    "Writes a \"QZF0\" font file with the glyphs of the 256 codes of a code page, from GNU\n"
    "Unifont or a BDF bitmap font. Put it in the font directory to offer it in the QZExternal\n"
    "family; its file name is the font's name, at most 35 bytes (a longer one is refused).\n";

const char kEpilogue[] =
    "Exit status: 0 written, 1 the source cannot be read or the file cannot be written,\n"
    "2 usage error.\n";

int RunQzf0Font(const Arguments& args) {
  if (!args.operands.empty()) return UsageError(args, "unexpected " + args.operands[0]);
  if (!args.Has(kCodePageOption)) return UsageError(args, "no --codepage given");
  std::optional<CodePage> codePage = ParseCodePage(args.Value(kCodePageOption));
  if (!codePage) return UsageError(args, "unknown code page " + args.Value(kCodePageOption));
  const std::string output = args.Value(kOutputOption);
  if (output.empty()) return UsageError(args, "no output given (-o PATH)");
  // The file name is the font's name: a longer one is never listed, so no book could use it.
  const std::string name = output.substr(output.rfind('/') + 1);
  if (output != "-" && name.size() > kMaxFontFileName)
    return UsageError(args, "the font name " + name + " is " + std::to_string(name.size()) +
                                " bytes; a font's file name is its name, at most " +
                                std::to_string(kMaxFontFileName) + " bytes");
  std::string failure;
  const std::string from = args.Value(kFromOption, kDefaultUnifontHex);
  OutputOptions options;
  options.inputs = {from};
  const std::optional<int> glyphs = MakeQzf0Font(*codePage, from, output, &failure, options);
  if (!glyphs) return WorkFailed(args, failure);
  // With the font itself on standard output, the note goes to stderr.
  std::fprintf(output == "-" ? stderr : stdout, "wrote %s: %d glyphs\n", output.c_str(), *glyphs);
  return kExitOk;
}

}  // namespace

const Command kQzf0FontCommand = {
    .name = "qzf0-font",
    .summary = "make a QZF0 font file of one code page",
    .synopsis = "usage: tvl qzf0-font --codepage CP -o PATH [--from UNIFONT.hex|FONT.bdf]\n",
    .description = kDescription,
    .options =
        {
            WithHelp(kCodePageOption,
                     "the font's code page: 0 latin1, 1 cyrillic, 2 gb2312, 3 latin2"),
            OutputFileOption("PATH", "where to write it (\"-\": standard output)"),
            WithHelp(kFromOption,
                     "Unifont .hex or BDF source (default: /usr/share/unifont/unifont.hex)"),
        },
    .epilogue = kEpilogue,
    .examples =
        {
            {"tvl qzf0-font --codepage cyrillic -o font/cyrillic.qzf",
             "A Cyrillic font from Unifont, offered as QZExternal cyrillic.qzf in ./font."},
            {"tvl qzf0-font --codepage latin1 -o font/serif.qzf --from serif.bdf",
             "A Latin1 font from a BDF bitmap font."},
        },
    .run = RunQzf0Font,
};

}  // namespace tavolin::tvl
