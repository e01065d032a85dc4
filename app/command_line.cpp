#include "app/command_line.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>

#include "book/source_examination.h"
#include "ebook/input_format.h"
#include "model/font_catalog.h"
#include "platform/binary_file.h"

namespace tavolin {

namespace {
// The decimal number at the start of the text, as strtol reads it (leading blanks and a sign
// allowed), 0 when the text does not start with a number; out-of-range values saturate the
// way strtol's do, then narrow to the 32-bit code page.
CodePage LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<CodePage>(value);
}
}  // namespace

bool IsBookSource(const std::string& path) {
  int error = 0;
  const UniqueFd file = OpenRegularFileForReading(path, error);
  if (!file.IsOpen()) return true;
  std::string head(FormatProbe::kHeadBytes, '\0');
  const int64_t got = ReadAt(file.Get(), 0, head.data(), head.size(), error);
  head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  if (head.find('\0') == std::string::npos) return true;
  // Wide Unicode holds NUL bytes in every line; anything else with them is no text.
  const SourceText source = ExamineSource(path, kInputEncodingAuto);
  if (source.format->IsRead()) return true;
  const std::string& encoding = source.sniff.encoding;
  return encoding.rfind("UTF-16", 0) == 0 || encoding.rfind("UTF-32", 0) == 0;
}

std::vector<SourceFileFilter> SourceFileFilters() {
  std::vector<SourceFileFilter> filters = {{TextFormat().filterWord, ""}};
  for (const InputFormat& format : InputFormats()) {
    auto it = filters.begin();
    while (it != filters.end() && it->word != format.filterWord) ++it;
    if (it == filters.end()) it = filters.insert(filters.end(), {format.filterWord, ""});
    for (const std::string& extension : format.Extensions())
      it->patterns += (it->patterns.empty() ? "*" : " *") + extension;
  }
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
         "  FILE CODEPAGE  a book, built and downloaded at once: 0 Latin1, 1 Cyrillic,\n"
         "                 2 GB2312, 3 Latin2\n"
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
    entry.codePage = LeadingNumber(pending_[1]);
    entry.fontFamily = fontFamily_;
    entry.fontName = fontName_;
    entry.inputEncoding = inputEncoding_;
    pending_.clear();
    count_ = 1;
    entry.source = ExamineSource(entry.sourcePath, entry.inputEncoding);  // where it enters
    if (entry.CompleteEntry(catalog_)) {
      request_.books.push_back(std::move(entry));
    } else {
      rejected_.push_back(std::move(entry));
    }
  }
}

void CTavolinCommandLineInfo::SetFonts(const std::string& fontFamily, const std::string& fontName) {
  fontFamily_ = fontFamily;
  fontName_ = fontName;
}

void CTavolinCommandLineInfo::SetInputEncoding(const std::string& inputEncoding) {
  inputEncoding_ = inputEncoding;
}

void CTavolinCommandLineInfo::ParseArgs(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) ParseParam(argv[i] ? argv[i] : "");
}

}  // namespace tavolin
