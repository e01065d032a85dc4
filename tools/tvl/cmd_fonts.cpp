// tvl fonts: the font catalogue as the window would build it at start-up.
#include <cstdio>
#include <string>

#include "font/font_registry.h"
#include "model/font_catalog.h"
#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/shared_options.h"

namespace tavolin::tvl {
namespace {

const char kDescription[] =
    "Lists the font catalogue: each family with its fonts, each font's code page, and whether\n"
    "the family's fonts are external (font files the handheld needs too).\n";

const char kEpilogue[] =
    "FOLDER is where a font file was found: each font file is looked up through the font\n"
    "folders in order, the first that holds it wins, and the list shows the union of them.\n"
    "The last lines name every font folder that was read and why.\n"
    "\n"
    "Exit status: 0 listed, 1 --font-dir names no directory, 2 usage error.\n";

// Why a font folder is read, for the last lines of the listing.
std::string FolderLine(const FontDirectoryPlace& folder) {
  switch (folder.origin) {
    case FontDirectoryOrigin::kGiven:
      return folder.path + " (--font-dir)";
    case FontDirectoryOrigin::kWorkingDirectory:
      return folder.path + " (./font of the working directory)";
    case FontDirectoryOrigin::kDataHome:
      return folder.path + " (the user's data directory)";
    case FontDirectoryOrigin::kInstallation:
      return folder.path + " (the installation's)";
    case FontDirectoryOrigin::kNone:
      break;
  }
  return folder.path;
}

// The folder a font's file comes from; built-in fonts have none.
std::string FolderOf(const FontFamily* family, const std::string& font) {
  if (!family || !IsExternalFamily(family)) return "(built in)";
  const std::optional<std::string> path = FontFileInFolders(font);
  if (!path) return "";
  return path->substr(0, path->size() - font.size());
}

int RunFonts(const Arguments& args) {
  if (!args.operands.empty()) return UsageError(args, "unexpected " + args.operands[0]);

  CFontCatalog catalog;
  catalog.Build();
  std::printf("%-12s %-36s %-14s %-8s %s\n", "FAMILY", "FONT", "CODE PAGE", "EXTERNAL", "FOLDER");
  for (const CatalogFamily& family : catalog.Families()) {
    const FontFamily* registered = FindFamily(family.name);
    const char* external = IsExternalFamily(registered) ? "yes" : "no";
    if (family.fonts.empty())
      std::printf("%-12s %-36s %-14s %s\n", family.name.c_str(), "(none)", "", external);
    for (const CatalogFont& font : family.fonts) {
      const char* name = GetCodePageName(font.codePage);
      std::string codePage = std::to_string(font.codePage) + " " + (name ? name : "(unknown)");
      std::printf("%-12s %-36s %-14s %-8s %s\n", family.name.c_str(), font.name.c_str(),
                  codePage.c_str(), external, FolderOf(registered, font.name).c_str());
    }
  }
  // Every folder that is read, in the order a font file is looked up.
  for (const FontDirectoryPlace& folder : FontDirectoryList())
    std::printf("font directory: %s\n", FolderLine(folder).c_str());
  if (FontDirectoryList().empty()) {
    std::string line = "none; looked for";
    const char* separator = " ";
    for (const FontDirectoryPlace& place : FontDirectoryPlaces(CurrentFontDirectorySearch())) {
      line += separator + place.path;
      separator = ", ";
    }
    std::printf("font directory: %s\n", line.c_str());
  }
  return kExitOk;
}

}  // namespace

const Command kFontsCommand = {
    .name = "fonts",
    .summary = "list the font families and fonts",
    .synopsis = "usage: tvl fonts [--font-dir DIR]\n",
    .description = kDescription,
    .options = {WithHelp(kFontDirOption,
                         "the one font folder to read (default: those that exist of ./font,\n"
                         "$XDG_DATA_HOME/tavolin/font (~/.local/share/tavolin/font) and the\n"
                         "installation's share/tavolin/font, in this order)")},
    .epilogue = kEpilogue,
    .examples =
        {
            {"tvl fonts", "Every font the books may name, and the folder of each font file."},
            {"tvl fonts --font-dir ~/handheld-fonts", "The fonts of one folder only."},
        },
    .run = RunFonts,
};

}  // namespace tavolin::tvl
