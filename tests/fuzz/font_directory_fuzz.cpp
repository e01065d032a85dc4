// Listing a font directory whose entries come from the input: odd names (long, not UTF-8, with
// control bytes), directories, symbolic links, fifos, and files that are or are not fonts.
//
// Input: entries, each a kind byte and a name up to a zero byte, until the input ends. Kind
// bits 0-2: 0 regular file (bytes from the kind byte's high bits: empty, a QZF0 font, a GB2312
// glyph file, garbage), 1 directory, 2 symbolic link to the entry before, 3 dangling link,
// 4 fifo, 5 directory named like a font with a font inside. Then every family is enumerated to
// its end, and once more from each name the input gave; the same under a directory snapshot
// (the catalogue's single listing) must give the same names, and the catalogue built from the
// directory lists only fonts that open, under names a book can carry.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "font/bitmap_file_font.h"
#include "font/builtin_font.h"
#include "font/font_directory.h"
#include "font/font_registry.h"
#include "font/gb2312_font.h"
#include "model/font_catalog.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tavolin;
using namespace tavolin::fuzz;
namespace fs = std::filesystem;

namespace {

fs::path g_fontDir;

Bytes SmallQzf0() {
  Bytes file = ToBytes(std::string("QZF0\0\0\0\0", 8));
  AppendLe16(file, 4);
  for (int code = 0; code < 256; ++code) Append(file, {6, 0, 8, 0});
  return file;
}

void MakeFile(const fs::path& path, int content) {
  switch (content) {
    case 0:
      WriteFile(path, Bytes{});
      break;
    case 1:
      WriteFile(path, SmallQzf0());
      break;
    case 2:
      WriteFile(path, Bytes{});
      if (::truncate(path.c_str(), static_cast<off_t>(kGb2312GlyphFileSize)) != 0) {
        std::perror("truncate");
        std::abort();
      }
      break;
    default:
      WriteFile(path, ToBytes("QZF0 but not quite"));
      break;
  }
}

// Names of one path component: no '/' and no zero byte; "." and ".." cannot be made.
bool Usable(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.size() <= 255;
}

std::vector<std::string> Enumerate(const FontClass& fontClass, std::optional<std::string> previous,
                                   size_t bound) {
  std::vector<std::string> names;
  for (size_t step = 0;; ++step) {
    previous = NextFontFile(fontClass, previous);
    if (!previous) return names;
    // Each name comes once, in strictly rising order: a repeat would be an endless listing.
    if ((!names.empty() && *previous <= names.back()) || step > bound) std::abort();
    if (previous->size() > kMaxFontFileName) std::abort();
    names.push_back(*previous);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    auto entry = [](Bytes& to, uint8_t kind, const std::string& name) {
      to.push_back(kind);
      Append(to, ToBytes(name));
      to.push_back(0);
    };
    Bytes plain;
    entry(plain, 0x08, "a.fnt");
    entry(plain, 0x10, "GB2312X16.fft");
    entry(plain, 0x00, "empty");
    entry(plain, 0x01, "sub");
    seed(plain);
    Bytes odd;
    entry(odd, 0x08, std::string(35, 'x'));
    entry(odd, 0x08, std::string(36, 'y'));
    entry(odd, 0x08, std::string(200, 'z'));
    entry(odd, 0x08, "\xff\xfe\xb0\xa1.fnt");
    entry(odd, 0x08, "caf\xc3\xa9\x01\x7f");
    entry(odd, 0x02, "link");
    entry(odd, 0x08, "target");
    entry(odd, 0x03, "dangling");
    entry(odd, 0x04, "fifo");
    entry(odd, 0x05, "dir.fnt");
    seed(odd);
  });
  // Bare names are tried in the working directory first: an empty one keeps them to the font
  // directory.
  const fs::path cwd = FreshDir("cwd");
  if (::chdir(cwd.c_str()) != 0) std::abort();
  g_fontDir = ScratchDir() / "font";
  SetFontDirectory(g_fontDir.string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FreshDir("font");
  InputReader in(data, size);
  std::vector<std::string> names;
  while (in.Left() > 0 && names.size() < 64) {
    const uint8_t kind = in.U8();
    std::string name = in.Token(300);
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    if (!Usable(name)) continue;
    const fs::path path = g_fontDir / name;
    std::error_code ignored;
    if (fs::symlink_status(path, ignored).type() != fs::file_type::not_found) continue;
    switch (kind & 7) {
      case 0:
        MakeFile(path, (kind >> 3) & 3);
        break;
      case 1:
        fs::create_directory(path, ignored);
        break;
      case 2: {
        // Points at the entry before it, whatever that is.
        fs::create_symlink(names.empty() ? "x" : names.back(), path, ignored);
        break;
      }
      case 3:
        fs::create_symlink("/nonexistent/font", path, ignored);
        break;
      case 4:
        ::mkfifo(path.c_str(), 0600);
        break;
      case 5:
        fs::create_directory(path, ignored);
        MakeFile(path / "inner.fnt", 1);
        break;
      default:
        MakeFile(path, 1);
        break;
    }
    names.push_back(name);
  }

  const FontClass* classes[] = {&BitmapFileFontClass(), &Gb2312FontClass(), &BuiltinFontClass()};
  std::vector<std::vector<std::string>> listings;
  for (const FontClass* fontClass : classes) {
    listings.push_back(Enumerate(*fontClass, std::nullopt, names.size()));
    for (const std::string& name : names)
      listings.push_back(Enumerate(*fontClass, name, names.size()));
  }
  {
    FontDirectorySnapshot snapshot;
    size_t i = 0;
    for (const FontClass* fontClass : classes) {
      if (Enumerate(*fontClass, std::nullopt, names.size()) != listings[i++]) {
        std::fprintf(stderr, "the snapshot lists other fonts\n");
        std::abort();
      }
      for (const std::string& name : names) {
        if (Enumerate(*fontClass, name, names.size()) != listings[i++]) {
          std::fprintf(stderr, "the snapshot lists other fonts after a name\n");
          std::abort();
        }
      }
    }
  }
  CFontCatalog catalog;
  catalog.Build();
  for (const CatalogFamily& family : catalog.Families()) {
    const FontFamily* registered = FindFamily(family.name);
    if (!registered) std::abort();
    for (const CatalogFont& font : family.fonts) {
      FontHandle opened = registered->fontClass->OpenFont(font.name);
      if (!opened || opened->GetCodePage() != font.codePage) {
        std::fprintf(stderr, "the catalogue lists a font that does not open as listed\n");
        std::abort();
      }
    }
  }
  return 0;
}
