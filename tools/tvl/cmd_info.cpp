// tvl info: the header fields, the block and the ends of the page index of a book file.
#include <cstdio>
#include <string>

#include "book/book_file.h"
#include "model/name_charset.h"
#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/terminal_text.h"
#include "tools/tvl/text_convert.h"

namespace tavolin::tvl {
namespace {

const Option kJsonOption = {.name = "--json", .help = "one JSON object instead of lines of text"};

const char kDescription[] =
    "Shows a book file's version, font names, book name, text length, section length, valid\n"
    "bits of the last stream byte, code page, status, page count, and the first and last page\n"
    "positions and the end position in hex.\n";

const char kEpilogue[] =
    "The fields, with their names in --json: version (1 or 2; a version 1 file has no font\n"
    "names), fontFamily and fontName (as given when the book was built), bookName (the name\n"
    "field, read in the name charset it was written in), textLength (the bytes of the text,\n"
    "in the book's code page), sectionLength (the bytes of the compressed section: the code\n"
    "table of 1029 bytes and the bit stream), validBits (1 to 8 bits of the stream's last\n"
    "byte; 0 for an empty text), codePage (0 to 3), status (0 complete, 65535 a build whose\n"
    "page index failed), pageCount, firstPage, lastPage and end (the page index's first,\n"
    "last and end positions, \"0x...\" strings, null when the index lacks them). A position\n"
    "is a bit position in the file: its high byte counts the unread bits of the current\n"
    "byte (8 down to 1), its low 24 bits that byte's offset; an end of 0xFFFFFFFF means the\n"
    "text's last code fills its byte.\n"
    "\n"
    "Exit status: 0 shown, 1 the file is no book or its page index is cut short (the fields\n"
    "read are shown first), 2 usage error.\n";

std::string Hex(uint32_t value, int digits = 8) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// A name as a line of text shows it, to a terminal or into a file: control characters of a
// crafted name (an escape sequence, C1 controls, a line end) are written as \xNN or \uNNNN,
// so that they neither drive the terminal nor fake a line.
std::string Shown(const std::string& name, bool utf8 = false) {
  return EscapeControls(name, utf8, false);
}

std::string CodePageText(uint16_t codePage) {
  const char* name = GetCodePageName(codePage);
  return std::to_string(codePage) + (name ? std::string(" (") + name + ")" : " (unknown)");
}

// A page index with fewer entries than the page count asks for (the file ends before them):
// said on stderr, after the fields that could be read.
bool IndexComplete(const std::string& path, const BookFileInfo& info) {
  const size_t want = info.pageCount + size_t{1};
  if (info.pageIndex.size() >= want) return true;
  Say(kInfoCommand, path +
                        ": the page index is cut short: " + std::to_string(info.pageIndex.size()) +
                        " of " + std::to_string(want) + " entries");
  return false;
}

int RunInfo(const Arguments& args) {
  if (args.operands.size() != 1) return UsageError(args, "give one BOOK.tvl");

  std::string error;
  std::optional<CBookFile> book = CBookFile::Open(args.operands[0], &error);
  if (!book) return WorkFailed(args, error);
  const BookFileInfo& info = book->Info();
  const auto& index = info.pageIndex;
  // The first page, the last page and the end position, where the index holds them.
  std::string first = info.pageCount > 0 && index.size() > 0 ? Hex(index[0]) : "";
  std::string last =
      info.pageCount > 0 && index.size() >= info.pageCount ? Hex(index[info.pageCount - 1]) : "";
  std::string end = index.size() > info.pageCount ? Hex(index[info.pageCount]) : "";
  // The name field holds the name in the handheld's name charset; the terminal reads UTF-8.
  const std::string bookName = BookNameToUtf8(info.bookName, info.codePage);
  std::string status = Hex(info.status, 4) + (info.status == 0 ? " (complete)" : " (failed)");

  if (args.Flag(kJsonOption)) {
    auto orNull = [](const std::string& hex) { return hex.empty() ? "null" : JsonString(hex); };
    std::printf(
        "{\"version\": %u, \"fontFamily\": %s, \"fontName\": %s, \"bookName\": %s, "
        "\"textLength\": %u, \"sectionLength\": %u, \"validBits\": %u, \"codePage\": %u, "
        "\"status\": %u, \"pageCount\": %u, \"firstPage\": %s, \"lastPage\": %s, "
        "\"end\": %s}\n",
        info.version, JsonString(info.fontFamily).c_str(), JsonString(info.fontName).c_str(),
        JsonString(bookName).c_str(), info.textLength, info.sectionLength, info.validBits,
        info.codePage, info.status, info.pageCount, orNull(first).c_str(), orNull(last).c_str(),
        orNull(end).c_str());
    return IndexComplete(args.operands[0], info) ? kExitOk : kExitFailed;
  }
  std::printf("version:        %u\n", info.version);
  std::printf("font family:    %s\n", Shown(info.fontFamily).c_str());
  std::printf("font name:      %s\n", Shown(info.fontName).c_str());
  std::printf("book name:      %s\n", Shown(bookName, true).c_str());
  std::printf("text length:    %u\n", info.textLength);
  std::printf("section length: %u\n", info.sectionLength);
  std::printf("valid bits:     %u\n", info.validBits);
  std::printf("code page:      %s\n", CodePageText(info.codePage).c_str());
  std::printf("status:         %s\n", status.c_str());
  std::printf("page count:     %u\n", info.pageCount);
  std::printf("first page:     %s\n", first.empty() ? "none" : first.c_str());
  std::printf("last page:      %s\n", last.empty() ? "none" : last.c_str());
  std::printf("end:            %s\n", end.empty() ? "none" : end.c_str());
  return IndexComplete(args.operands[0], info) ? kExitOk : kExitFailed;
}

}  // namespace

const Command kInfoCommand = {
    .name = "info",
    .summary = "show the header, block and page index of a book file",
    .synopsis = "usage: tvl info BOOK.tvl [--json]\n",
    .description = kDescription,
    .options = {kJsonOption},
    .epilogue = kEpilogue,
    .examples =
        {
            {"tvl info story.tvl", "The fields of a book, one a line."},
            {"tvl info story.tvl --json | jq .pageCount",
             "The page count, read from the JSON object by jq(1)."},
        },
    .run = RunInfo,
};

}  // namespace tavolin::tvl
