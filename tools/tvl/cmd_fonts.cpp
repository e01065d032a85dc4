// tvl fonts: the font catalogue as the window would build it at start-up.
#include <cstdio>
#include <string>

#include "font/font_registry.h"
#include "model/font_catalog.h"
#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"

namespace tavolin::tvl {
namespace {

const char kUsage[] =
    "usage: tvl fonts [--font-dir DIR]\n"
    "\n"
    "Lists the font catalogue: each family with its fonts, each font's code page, and whether\n"
    "the family's fonts are external (font files the handheld needs too).\n"
    "\n"
    "  --font-dir DIR  font directory (default: the first that exists of ./font,\n"
    "                  $XDG_DATA_HOME/tavolin/font (~/.local/share/tavolin/font) and the\n"
    "                  installation's share/tavolin/font)\n"
    "\n"
    "The last line names the font directory that was read and why it was chosen.\n";

// Why the font directory is the one it is, for the last line of the listing.
std::string DirectoryLine() {
  const std::string& dir = FontDirectory();
  switch (FontDirectorySource()) {
    case FontDirectoryOrigin::kGiven:
      return dir + " (--font-dir)";
    case FontDirectoryOrigin::kWorkingDirectory:
      return dir + " (./font of the working directory)";
    case FontDirectoryOrigin::kDataHome:
      return dir + " (the user's data directory)";
    case FontDirectoryOrigin::kInstallation:
      return dir + " (the installation's)";
    case FontDirectoryOrigin::kNone:
      break;
  }
  std::string line = "none; looked for";
  const char* separator = " ";
  for (const FontDirectoryPlace& place : FontDirectoryPlaces(CurrentFontDirectorySearch())) {
    line += separator + place.path;
    separator = ", ";
  }
  return line;
}

int RunFonts(const Arguments& args) {
  if (!args.operands.empty()) return UsageError(args, "unexpected " + args.operands[0]);
  if (const std::optional<int> status = ApplyFontDirOption(args)) return *status;

  CFontCatalog catalog;
  catalog.Build();
  std::printf("%-12s %-36s %-14s %s\n", "FAMILY", "FONT", "CODE PAGE", "EXTERNAL");
  for (const CatalogFamily& family : catalog.Families()) {
    const char* external = IsExternalFamily(FindFamily(family.name)) ? "yes" : "no";
    if (family.fonts.empty())
      std::printf("%-12s %-36s %-14s %s\n", family.name.c_str(), "(none)", "", external);
    for (const CatalogFont& font : family.fonts) {
      const char* name = GetCodePageName(font.codePage);
      std::string codePage = std::to_string(font.codePage) + " " + (name ? name : "(unknown)");
      std::printf("%-12s %-36s %-14s %s\n", family.name.c_str(), font.name.c_str(),
                  codePage.c_str(), external);
    }
  }
  std::printf("font directory: %s\n", DirectoryLine().c_str());
  return kExitOk;
}

}  // namespace

const Command kFontsCommand = {
    .name = "fonts",
    .summary = "list the font families and fonts",
    .usage = kUsage,
    .valueOptions = {"--font-dir"},
    .run = RunFonts,
};

}  // namespace tavolin::tvl
