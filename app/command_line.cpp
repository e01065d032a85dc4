#include "app/command_line.h"

#include <sys/stat.h>

#include <algorithm>

#include "book/source_examination.h"
#include "ebook/input_format.h"
#include "model/font_catalog.h"

namespace tavolin {

std::vector<SourceFileFilter> SourceFileFilters() {
  std::vector<SourceFileFilter> filters = {{kAllBooksWord, ""}, {TextFormat().filterWord, ""}};
  for (const InputFormat& format : InputFormats()) {
    auto it = filters.begin();
    while (it != filters.end() && it->word != format.filterWord) ++it;
    if (it == filters.end()) it = filters.insert(filters.end(), {format.filterWord, ""});
    for (const std::string& extension : format.Extensions())
      it->patterns += (it->patterns.empty() ? "*" : " *") + extension;
  }
  // 所有书籍: the texts' patterns first, then the others', each once.
  std::vector<std::string> all;
  for (size_t i = 1; i < filters.size(); ++i) {
    size_t start = 0;
    const std::string& patterns = filters[i].patterns;
    while (start < patterns.size()) {
      size_t end = patterns.find(' ', start);
      if (end == std::string::npos) end = patterns.size();
      const std::string pattern = patterns.substr(start, end - start);
      if (std::find(all.begin(), all.end(), pattern) == all.end()) all.push_back(pattern);
      start = end + 1;
    }
  }
  for (const std::string& pattern : all)
    filters.front().patterns += (filters.front().patterns.empty() ? "" : " ") + pattern;
  return filters;
}

std::optional<std::string> InformationRequested(const std::vector<std::string>& args,
                                                const std::string& version) {
  if (args.size() != 1) return std::nullopt;
  if (args[0] == "--version") return "tavolin " + version + "\n";
  if (args[0] != "--help" && args[0] != "-h") return std::nullopt;
  return "usage: tavolin [PORT [FILE CODEPAGE]...]\n"
         "       tavolin FILE...\n"
         "The window that lists text files as books for the QZ handheld, builds them and\n"
         "downloads them.\n"
         "\n"
         "  PORT           COM1 ... COM10, USB (the first whose name begins with PORT, ignoring\n"
         "                 case) or a device path: a name holding \"/\" (/dev/ttyUSB0, ./hh)\n"
         "                 or a device in the working directory; without it, the port used last\n"
         "  FILE CODEPAGE  a book, built and downloaded at once; CODEPAGE as for tvl: latin1,\n"
         "                 cyrillic, gb2312, latin2 (or 0 to 3), or auto to guess it from FILE\n"
         "  FILE...        files to add (the first must exist, whatever its name), as a drop on\n"
         "                 the window adds them: texts (.txt or any other name), e-books\n"
         "                 (.epub, .fb2, .fb2.zip, .fbz, .html, .htm, .xhtml, .mobi,\n"
         "                 .azw3, .azw, .prc, .pdb, .txtz, .htmlz, .pdf) and documents (.docx,\n"
         "                 .odt, .rtf; an old .doc is refused), found by their content\n"
         "  --help, -h     this text\n"
         "  --version      the version\n"
         "\n"
         "TAVOLIN_LANG=en or zh chooses the language; TAVOLIN_COM1 ... TAVOLIN_USB name the\n"
         "devices of the ports. See man tavolin and docs/window.md.\n";
}

bool ListsFilesToAdd(const std::string& first) {
  // Whatever its name: "Open with" passes a README or an UPPER.TXT as it passes a.txt. A folder
  // is named as one when the files are added; a device is the port.
  struct stat st;
  return ::stat(first.c_str(), &st) == 0 && !S_ISCHR(st.st_mode);
}

void CTavolinCommandLineInfo::ParseParam(const std::string& token) {
  // A leading "/" stays: here it starts an absolute path, not a switch.
  std::string argument = !token.empty() && token[0] == '-' ? token.substr(1) : token;
  pending_.push_back(std::move(argument));
  ++count_;
  if (count_ == 1) {
    request_.portName = pending_.front();
    pending_.clear();
  } else if (count_ == 3) {
    CBookEntry entry;
    entry.sourcePath = pending_[0];
    const std::optional<CodePageArgument> codePage = ParseCodePageArgument(pending_[1]);
    if (!codePage && error_.empty()) {
      error_ = "unknown code page " + pending_[1] + " for " + entry.sourcePath + " (" +
               CodePageArgumentWords() + ")";
    }
    pending_.clear();
    count_ = 1;
    if (!codePage) return;
    // The file enters here, examined once; "auto" guesses its code page as tvl's does.
    entry.source = ExamineSource(entry.sourcePath, entry.inputEncoding, codePage->guess);
    entry.codePage = codePage->codePage;
    if (const std::optional<CodePageGuess>& guess = entry.source.guess; guess && guess->readable) {
      entry.codePage = guess->codePage;
      entry.inputEncoding = guess->inputEncoding;
    }
    if (entry.CompleteEntry(catalog_)) {
      request_.books.push_back(std::move(entry));
    } else {
      request_.leftOut.push_back(std::move(entry));
    }
  }
}

void CTavolinCommandLineInfo::ParseArgs(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) ParseParam(argv[i] ? argv[i] : "");
}

}  // namespace tavolin
