// tvl build: one text file to one book file, completed as the window completes a new entry.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "book/book_builder.h"
#include "book/book_file.h"
#include "font/font_registry.h"
#include "model/book_entry.h"
#include "model/font_catalog.h"
#include "model/progress_reporter.h"
#include "platform/output_target.h"
#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/interrupt_cleanup.h"
#include "tools/tvl/output_file.h"

namespace tavolin::tvl {
namespace {

const char kUsage[] =
    "usage: tvl build INPUT -o OUTPUT [--codepage N] [--family FAMILY] [--font NAME]\n"
    "                 [--name NAME] [--font-dir DIR]\n"
    "\n"
    "Builds the book file OUTPUT from the plain-text file INPUT.\n"
    "\n"
    "  -o, --output OUTPUT  the book file to write (\"-\": standard output); a device or a\n"
    "                       fifo is written into, a symbolic link is written through\n"
    "  --codepage N         the text's encoding: 0 latin1 (default), 1 cyrillic, 2 gb2312,\n"
    "                       3 latin2\n"
    "  --family FAMILY      font family (QZInternal, Rom, GB2312X16, QZExternal)\n"
    "  --font NAME          font of the family; with only one of --family and --font, or\n"
    "                       neither, both become the code page's default\n"
    "  --name NAME          book name on the handheld (default: the file name without its\n"
    "                       extension); at most 18 bytes in the name charset of LANG or\n"
    "                       TAVOLIN_NAME_CHARSET, see docs/names.md\n"
    "  --font-dir DIR       font directory (default: the first that exists of ./font,\n"
    "                       ~/.local/share/tavolin/font and the installation's; see\n"
    "                       'tvl fonts')\n"
    "\n"
    "Exit status: 0 built, 1 the build failed or OUTPUT is INPUT (no OUTPUT is written),\n"
    "2 usage error.\n";

int RunBuild(const Arguments& args) {
  if (args.operands.size() != 1)
    return UsageError(args, args.operands.empty() ? "no INPUT given" : "more than one INPUT");
  std::string output = args.Has("-o") ? args.Value("-o") : args.Value("--output");
  if (output.empty()) return UsageError(args, "no OUTPUT given (-o OUTPUT)");
  CodePage codePage = kLatin1;
  if (args.Has("--codepage")) {
    std::optional<CodePage> parsed = ParseCodePage(args.Value("--codepage"));
    if (!parsed) return UsageError(args, "unknown code page " + args.Value("--codepage"));
    codePage = *parsed;
  }
  if (args.Has("--font-dir")) SetFontDirectory(args.Value("--font-dir"));

  CFontCatalog catalog;
  catalog.Build();
  CBookEntry entry;
  entry.sourcePath = args.operands[0];
  entry.codePage = codePage;
  entry.bookName = args.Value("--name");
  entry.fontFamily = args.Value("--family");
  entry.fontName = args.Value("--font");
  // Its result is not needed: whatever it could not fill in, the build itself reports (an
  // unreadable INPUT, a code page without a font).
  entry.CompleteEntry(catalog);

  // Checked before anything is built: replacing the text by its own book loses the text.
  if (IsSameFile(entry.sourcePath, output == "-" ? "/dev/stdout" : output)) {
    std::fprintf(stderr, "tvl build: %s is the INPUT itself; give another OUTPUT\n",
                 output.c_str());
    return kExitFailed;
  }

  InterruptCleanup cleanup;
  std::string error;
  if (!cleanup.Start(error)) {
    std::fprintf(stderr, "tvl build: %s\n", error.c_str());
    return kExitFailed;
  }
  NullProgressReporter quiet;
  std::string builtPath, failure;
  bool ok = BuildBookFile(entry.sourcePath, builtPath, entry.bookName, entry.codePage,
                          entry.fontFamily, entry.fontName, quiet, &failure);
  // A complete book may still leave out the end of its text, when a character there does not
  // fit on an empty page; the book is as the handheld expects it, but the user should know.
  // Read before the move, since OUTPUT may be a pipe that cannot be read back.
  std::optional<unsigned> firstLeftOutPage;
  if (ok) {
    std::optional<CBookFile> book = CBookFile::Open(builtPath, error);
    if (book && !book->PagesHoldWholeText()) firstLeftOutPage = book->Info().pageCount + 1u;
  }
  if (ok && !MoveToOutput(builtPath, output, cleanup, error)) {
    ok = false;
    failure = error;
  }
  cleanup.Finish();  // the built file, when it is still there, goes with the directory
  if (!ok) {
    std::fprintf(stderr, "tvl build: %s\n", failure.c_str());
    return kExitFailed;
  }
  if (firstLeftOutPage)
    std::fprintf(stderr,
                 "tvl build: warning: the text from page %u on fits no page (a character "
                 "larger than the screen) and is left out of the book\n",
                 *firstLeftOutPage);
  return kExitOk;
}

}  // namespace

const Command kBuildCommand = {
    .name = "build",
    .summary = "build a book file from a text file",
    .usage = kUsage,
    .valueOptions = {"-o", "--output", "--codepage", "--family", "--font", "--name", "--font-dir"},
    .run = RunBuild,
};

}  // namespace tavolin::tvl
