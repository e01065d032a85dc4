// tvl render: pages of a book drawn as the handheld shows them, as PNG pictures or block
// characters; a text file is built into a book first, in a temporary place.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "book/book_builder.h"
#include "book/book_file.h"
#include "book/book_font.h"
#include "book/book_format.h"
#include "book/page_renderer.h"
#include "book/source_examination.h"
#include "ebook/ascii_case.h"
#include "ebook/input_format.h"
#include "font/builtin_font.h"
#include "font/font_registry.h"
#include "model/book_entry.h"
#include "model/font_catalog.h"
#include "model/progress_reporter.h"
#include "platform/binary_file.h"
#include "platform/failure.h"
#include "platform/output_target.h"
#include "platform/temp_file.h"
#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/mono_image.h"
#include "tools/tvl/shared_options.h"
#include "tools/tvl/text_report.h"

namespace tavolin::tvl {
namespace {

const Option kSheetOption = {
    .name = "--sheet",
    .help = "one contact sheet of the pages, eight a row, each framed and numbered"};
const Option kScaleOption = {
    .name = "--scale",
    .value = "K",
    .help = "each pixel K x K pixels (1 to 16, default 1); black ink on white"};
const Option kTextOption = {
    .name = "--text", .help = "print the pages to standard output in block characters instead"};

const char kSynopsis[] =
    "usage: tvl render BOOK.tvl [PAGES] (-o OUT.png | --text) [--scale K] [--sheet]\n"
    "                  [--font-dir DIR]\n"
    "       tvl render TEXT [--codepage CP] [--input-encoding ENC] [--family FAMILY\n"
    "                  --font NAME] [--reflow] [--simplified WHEN] [--typeset\n"
    "                  [--language LL]] [PAGES]\n"
    "                  (-o OUT.png | --text) [--scale K] [--sheet] [--font-dir DIR]\n";

const char kDescription[] =
    "Draws pages of a book file as the handheld shows them, laid out from the book's page\n"
    "index in the font the book was built with (or the default font of its code page).\n"
    "Any other input (a file neither named .tvl nor starting as a book file does, or any file\n"
    "given with --codepage) is a text, an e-book or a document (any format 'tvl formats'\n"
    "lists): it is built into a book in a temporary place first, as 'tvl build' builds it\n"
    "(the code page auto chooses by its letters unless --codepage names one), and that book\n"
    "is removed afterwards.\n";

const char kEpilogue[] =
    "Several pages never go to a device, a fifo or standard output (a usage error).\n"
    "\n"
    "Exit status: 0 drawn, 1 a page the book does not have, a file that is no book or a failed\n"
    "build or write (no picture is written then), 2 usage error.\n";

constexpr int kMaxScale = 16;

// Whether the input is a book file to draw rather than a text to build first: named .tvl (a
// damaged book should be refused as one, not drawn as text), or starting as a book file does.
// A file that cannot be read counts as a book, whose reading then says why.
bool IsBookFile(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  if (name.size() > 4 && AsciiLower(name.substr(name.size() - 4)) == ".tvl") return true;
  int error = 0;
  UniqueFd fd = OpenRegularFileForReading(path, error);
  if (!fd.IsOpen()) return true;
  char head[sizeof kBookMagic - 1] = {};
  const int64_t got = ReadFull(fd.Get(), head, sizeof head, error);
  if (got < 0) return true;
  return got == static_cast<int64_t>(sizeof head) &&
         std::memcmp(head, kBookMagic, sizeof head) == 0;
}
constexpr int kSheetColumns = 8;
constexpr int kSheetGap = 8;      // between pages, and around the sheet
constexpr int kLabelHeight = 12;  // the page number below each page

// With `all` set, first and last are only placeholders until Render knows the page count and
// replaces the range.
struct PageRange {
  uint32_t first = 1, last = 1;  // 1-based, inclusive
  bool all = false;
};

// Six digits at most keep std::stoul from throwing and the result, up to 999999, within uint32_t.
// Zero is refused because pages count from 1. RunRender also reads --scale with this; whether the
// book has such a page is left to Render.
std::optional<uint32_t> ParsePageNumber(const std::string& text) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != text.npos)
    return std::nullopt;
  const unsigned long n = std::stoul(text);
  if (n == 0) return std::nullopt;
  return static_cast<uint32_t>(n);
}

// "5" becomes 5 to 5 and "3-7" becomes 3 to 7. An open or reversed range ("3-", "-7", "7-3") gives
// nothing, and so does "1-2-3", whose second half "2-3" is not all digits.
std::optional<PageRange> ParsePages(const std::string& text) {
  if (text == "all") return PageRange{1, 1, true};
  const size_t dash = text.find('-');
  if (dash == std::string::npos) {
    const auto page = ParsePageNumber(text);
    if (!page) return std::nullopt;
    return PageRange{*page, *page};
  }
  const auto first = ParsePageNumber(text.substr(0, dash));
  const auto last = ParsePageNumber(text.substr(dash + 1));
  if (!first || !last || *first > *last) return std::nullopt;
  return PageRange{*first, *last};
}

// OUT.png with "-0007" before the extension.
std::string NumberedPath(const std::string& output, uint32_t page) {
  char number[16];
  // Four digits are a minimum width: page 7 gives "-0007" and page 12345 gives "-12345". Even the
  // largest uint32_t, ten digits, fits the buffer with its dash and terminator.
  std::snprintf(number, sizeof number, "-%04u", page);
  const size_t slash = output.rfind('/');
  const size_t dot = output.rfind('.');
  // The last dot starts an extension only inside the file name and not as its first character.
  // "a.b/out" becomes "a.b/out-0007" and "dir/.png" becomes "dir/.png-0007", while "OUT.png"
  // becomes "OUT-0007.png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    return output + number;
  return output.substr(0, dot) + number + output.substr(dot);
}

// Writes the picture as `output` (platform/output_target.h): a file is replaced whole, a device,
// a fifo or "-" gets the picture written into it, a link is written through.
bool WritePicture(const MonoImage& image, int scale, const std::string& output,
                  const OutputOptions& options, std::string* failure) {
  OutputFile file;
  if (!file.Open(output, options, failure)) return false;
  std::string why;
  if (!WritePng(image, scale, file.Descriptor(), &why))
    return Fail(failure, "cannot write " + (options.shownAs.empty() ? output : options.shownAs) +
                             ": " + why);
  return file.Commit(failure);
}

// Where the pictures of several pages go: numbered files beside a name (OUT-0003.png), or
// BOOK-0003.png in a directory (an existing one, or a name that ends in "/").
struct PageFiles {
  std::string pattern;  // NumberedPath of it names each page's file
  std::string folder;
};

PageFiles PageFilesFor(const std::string& output, const std::string& source) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (output.ends_with('/') || fs::is_directory(output, ec)) {
    const std::string folder = output.ends_with('/') ? output : output + "/";
    return {folder + fs::path(source).stem().string() + ".png", folder};
  }
  const fs::path parent = fs::path(output).parent_path();
  return {output, parent.empty() ? "." : parent.string()};
}

// The page number, in the built-in "normal" font, centred in a strip of the sheet.
void DrawLabel(MonoImage& sheet, uint32_t page, int left, int top) {
  const GlyphFont& font = BuiltinNormalFont();
  const std::string label = std::to_string(page);
  int width = 0;
  for (char c : label) width += font.GetCharWidth(static_cast<uint8_t>(c));
  // The font draws on a PageRaster and not on a MonoImage, so the number is drawn in a blank strip
  // first and copied over.
  PageRaster strip;
  // Half of the width left over goes to the left of the number, which is why the widths are summed
  // first.
  uint8_t x = static_cast<uint8_t>((PageRaster::kSize - width) / 2);
  // DrawChar returns the x for the next digit, so the digits have to be drawn in order.
  for (char c : label) x = font.DrawChar(static_cast<uint8_t>(c), x, font.GetAscent(), &strip);
  // Only ink is copied, as many rows as the font is high; the other pixels of the sheet stay as
  // they are.
  for (int y = 0; y < font.GetHeight(); ++y)
    for (int px = 0; px < PageRaster::kSize; ++px)
      if (strip.Ink(px, y)) sheet.SetInk(left + px, top + y);
}

// Builds TEXT into a book in the private temporary directory, as tvl build would.
bool BuildText(const Arguments& args, CodePageArgument codePage, const std::string& inputEncoding,
               std::string& builtPath, std::string* failure) {
  CFontCatalog catalog;
  catalog.Build();
  SourceText source = ExamineSource(args.operands[0], inputEncoding, codePage.guess);
  const std::string refused = RefusedText(source, codePage);
  if (!refused.empty()) return Fail(failure, refused);
  const CBookEntry entry = TextBookEntry(args, codePage, inputEncoding, std::move(source), catalog);
  NullProgressReporter quiet;
  BookBuildReport report;
  const bool ok = BuildBook(entry, builtPath, quiet, &report);
  if (!ok) return Fail(failure, report.failure);
  // As tvl build: a text that the catalogue has no font for is refused.
  if (entry.fontFamily.empty() && entry.fontName.empty())
    return Fail(failure, NoFontReason(entry.codePage));
  for (const std::string& line : SourceTextLines(entry, report.source, codePage.guess))
    Say(kRenderCommand, line);
  return true;
}

// What Render draws and where it goes.
struct RenderJob {
  PageRange range;
  int scale = 1;
  std::string output;  // empty for --text
  std::string source;  // the BOOK or TEXT operand, which names pages in a directory
  bool sheet = false;
};

int PrintPages(CPageRenderer& renderer, const PageRange& range) {
  std::string error;
  PageRaster raster;
  for (uint32_t page = range.first; page <= range.last; ++page) {
    if (!renderer.DrawPage(page - 1, raster, &error)) return WorkFailed(kRenderCommand, error);
    MonoImage one(PageRaster::kSize, PageRaster::kSize);
    one.PutPage(raster, 0, 0);
    if (std::printf("page %u of %u\n%s", page, renderer.PageCount(), BlockText(one).c_str()) < 0)
      return WorkFailed(kRenderCommand,
                        std::string("cannot write standard output: ") + std::strerror(errno));
  }
  return kExitOk;  // the program checks the last flush of standard output as it ends
}

int WriteSheet(CPageRenderer& renderer, const RenderJob& job) {
  const uint32_t pages = job.range.last - job.range.first + 1;
  const int columns = static_cast<int>(std::min<uint32_t>(pages, kSheetColumns));
  const int rows = static_cast<int>((pages + kSheetColumns - 1) / kSheetColumns);
  const int cellWidth = PageRaster::kSize + kSheetGap;
  const int cellHeight = PageRaster::kSize + kLabelHeight + kSheetGap;
  const int64_t width = kSheetGap + int64_t{columns} * cellWidth;
  const int64_t height = kSheetGap + int64_t{rows} * cellHeight;
  // Said before a picture of that size is drawn at all.
  if (height * job.scale > kMaxPngSide || width * job.scale > kMaxPngSide)
    return WorkFailed(kRenderCommand, "a sheet of " + std::to_string(pages) + " pages would be " +
                                          std::to_string(height * job.scale) +
                                          " pixels tall; a PNG picture has at most " +
                                          std::to_string(kMaxPngSide) +
                                          " a side: draw fewer pages or a smaller --scale");
  MonoImage picture(static_cast<int>(width), static_cast<int>(height));
  std::string error;
  PageRaster raster;
  for (uint32_t page = job.range.first; page <= job.range.last; ++page) {
    if (!renderer.DrawPage(page - 1, raster, &error)) return WorkFailed(kRenderCommand, error);
    const int k = static_cast<int>(page - job.range.first);
    const int left = kSheetGap + (k % kSheetColumns) * cellWidth;
    const int top = kSheetGap + (k / kSheetColumns) * cellHeight;
    picture.PutPage(raster, left, top);
    picture.Frame(left, top, PageRaster::kSize, PageRaster::kSize);
    DrawLabel(picture, page, left, top + PageRaster::kSize + 2);
  }
  OutputOptions options;
  options.inputs = {job.source};
  return WritePicture(picture, job.scale, job.output, options, &error)
             ? kExitOk
             : WorkFailed(kRenderCommand, error);
}

// One picture a page. Several are written into a private folder beside them and moved into
// place at the end, so that a failure part-way leaves none of them.
int WritePages(CPageRenderer& renderer, const RenderJob& job) {
  std::string error;
  PageRaster raster;
  MonoImage picture(PageRaster::kSize, PageRaster::kSize);
  const PageFiles files = PageFilesFor(job.output, job.source);
  if (job.range.first == job.range.last) {
    if (!renderer.DrawPage(job.range.first - 1, raster, &error))
      return WorkFailed(kRenderCommand, error);
    picture.PutPage(raster, 0, 0);
    OutputOptions options;
    options.inputs = {job.source};
    // Into a directory, one page is named as each of several would be.
    const std::string path =
        files.pattern == job.output ? job.output : NumberedPath(files.pattern, job.range.first);
    return WritePicture(picture, job.scale, path, options, &error)
               ? kExitOk
               : WorkFailed(kRenderCommand, error);
  }
  OutputBatch batch;
  if (!batch.Open(files.folder, {job.source}, &error)) return WorkFailed(kRenderCommand, error);
  for (uint32_t page = job.range.first; page <= job.range.last; ++page) {
    const std::string path = NumberedPath(files.pattern, page);
    std::string staged;
    if (!batch.Add(path, staged, &error)) return WorkFailed(kRenderCommand, error);
    if (!renderer.DrawPage(page - 1, raster, &error)) return WorkFailed(kRenderCommand, error);
    picture = MonoImage(PageRaster::kSize, PageRaster::kSize);
    picture.PutPage(raster, 0, 0);
    OutputOptions options;
    options.shownAs = path;
    options.staged = true;
    if (!WritePicture(picture, job.scale, staged, options, &error))
      return WorkFailed(kRenderCommand, error);
  }
  return batch.Commit(&error) ? kExitOk : WorkFailed(kRenderCommand, error);
}

int Render(const Arguments& args, const std::string& bookPath) {
  std::string error;
  std::unique_ptr<CPageRenderer> renderer = CPageRenderer::Open(bookPath, &error);
  if (!renderer) return WorkFailed(kRenderCommand, error);
  const uint32_t count = renderer->PageCount();

  RenderJob job;
  job.range = *ParsePages(args.operands.size() > 1 ? args.operands[1] : "1");
  if (job.range.all) {
    if (count == 0) return WorkFailed(kRenderCommand, "the book has no pages");
    job.range = {1, count};
  }
  // Every page of the range is checked before the first picture is written, so that a failure
  // leaves none.
  if (const std::string missing = MissingPageText(renderer->Info(), job.range.last - 1);
      !missing.empty())
    return WorkFailed(kRenderCommand, missing);
  if (args.Flag(kTextOption)) return PrintPages(*renderer, job.range);
  job.scale = args.Has(kScaleOption) ? std::stoi(args.Value(kScaleOption)) : 1;
  job.output = args.Value(kOutputOption);
  job.source = args.operands[0];
  if (args.Flag(kSheetOption)) return WriteSheet(*renderer, job);
  return WritePages(*renderer, job);
}

// A device or fifo (through links), which takes one stream of bytes, not files of pages.
bool IsStream(const std::string& output) {
  OutputTarget target;
  return ResolveOutputTarget(output, target) && target.kind == OutputTarget::Kind::kStream;
}

int RunRender(const Arguments& args) {
  if (args.operands.empty()) return UsageError(args, "no BOOK or TEXT given");
  if (args.operands.size() > 2) return UsageError(args, "give one BOOK or TEXT and PAGES");
  if (args.operands.size() == 2 && !ParsePages(args.operands[1]))
    return UsageError(args, "PAGES must be a page number, FIRST-LAST or all: " + args.operands[1]);
  const bool text = args.Flag(kTextOption);
  const std::string output = args.Value(kOutputOption);
  if (!text && output.empty()) return UsageError(args, "no OUT.png given (-o OUT.png or --text)");
  if (text && !output.empty()) return UsageError(args, "--text prints the pages; leave out -o");
  const PageRange asked = *ParsePages(args.operands.size() > 1 ? args.operands[1] : "1");
  const bool several = asked.all || asked.first != asked.last;
  if (output == "-" && several && !args.Flag(kSheetOption))
    return UsageError(args, "several pages go to standard output only as one --sheet");
  if (several && !args.Flag(kSheetOption) && IsStream(output))
    return UsageError(args,
                      "several pages go to a directory or to numbered files beside a "
                      "name, not into " +
                          output);
  if (args.Has(kScaleOption)) {
    const auto scale = ParsePageNumber(args.Value(kScaleOption));
    if (!scale || *scale > kMaxScale)
      return UsageError(args, "--scale must be a whole number from 1 to " +
                                  std::to_string(kMaxScale) + ": " + args.Value(kScaleOption));
  }
  std::optional<CodePageArgument> codePage;
  if (args.Has(kCodePageOption)) {
    codePage = ParseCodePageArgument(args.Value(kCodePageOption));
    if (!codePage) return UsageError(args, "unknown code page " + args.Value(kCodePageOption));
  } else if (!args.operands.empty() && !IsBookFile(args.operands[0])) {
    codePage = CodePageArgument{.guess = true};  // a text: as tvl build builds it
  } else if (args.Has(kFamilyOption) || args.Has(kFontOption) || args.Has(kInputEncodingOption) ||
             args.Flag(kReflowOption) || args.Has(kSimplifiedOption) || args.Flag(kTypesetOption)) {
    return UsageError(args,
                      "--input-encoding, --family, --font, --reflow, --simplified and --typeset "
                      "are for a TEXT, not for a book file");
  }
  std::string why;
  const std::optional<std::string> inputEncoding = InputEncodingOption(args, &why);
  if (!inputEncoding) return UsageError(args, why);
  if (!SimplifiedOption(args, &why)) return UsageError(args, why);

  std::string error;
  if (!text && !OutputIsNoInput(output, {args.operands[0]}, &error))
    return WorkFailed(kRenderCommand, error);
  int status = kExitOk;
  if (codePage) {
    SetTempFallbackFolder(OutputFolder(output));  // when the temporary directory takes no file
    std::string built;
    if (!BuildText(args, *codePage, *inputEncoding, built, &error)) {
      status = WorkFailed(kRenderCommand, error);
    } else {
      status = Render(args, built);
    }
    if (!built.empty()) RemoveTempFile(built);
  } else {
    status = Render(args, args.operands[0]);
  }
  return status;
}

}  // namespace

const Command kRenderCommand = {
    .name = "render",
    .summary = "draw pages of a book (or of a text) as the handheld shows them",
    .synopsis = kSynopsis,
    .description = kDescription,
    .options =
        {
            {.label = "PAGES", .help = "1 (the default), 3-7 or all"},
            OutputFileOption(
                "OUT.png",
                "OUT.png for one page; several pages give OUT-0003.png, OUT-0004.png, ...\n"
                "(named by page number), or BOOK-0003.png, ... in a directory (DIR/ or an\n"
                "existing one; one page too), or one picture with --sheet; \"-\" writes the\n"
                "one picture to standard output; several pages appear together once all\n"
                "are drawn, or none",
                "-o, --output"),
            kSheetOption,
            kScaleOption,
            kTextOption,
            WithHelp(kCodePageOption,
                     "the text's code page, as for 'tvl build' (latin1 or 0, cyrillic or 1,\n"
                     "gb2312 or 2, latin2 or 3, or auto)"),
            WithHelp(kInputEncodingOption, ""),
            WithHelp(kFamilyOption, ""),
            WithHelp(kFontOption, ""),
            WithHelp(kReflowOption, ""),
            WithHelp(kSimplifiedOption,
                     "how the text is read, its font and its lines, as for 'tvl build'"),
            kTypesetOption,
            kLanguageOption,
            WithHelp(kFontDirOption, "font directory (see 'tvl fonts')"),
        },
    .epilogue = kEpilogue,
    .examples =
        {
            {"tvl render story.tvl -o page1.png --scale 2", "Page 1 of a book, twice its size."},
            {"mkdir -p pages && tvl render story.tvl all -o pages/",
             "Every page, as pages/story-0001.png, pages/story-0002.png, ..."},
            {"tvl render story.tvl 1-8 --sheet -o sheet.png",
             "Pages 1 to 8 on one contact sheet, each framed and numbered."},
            {"tvl render story.tvl 2 --text", "Page 2 in block characters, in the terminal."},
            {"tvl render shu.txt --codepage gb2312 -o shu.png",
             "The first page a text would have in a GB2312 book, before it is built."},
        },
    .run = RunRender,
};

}  // namespace tavolin::tvl
