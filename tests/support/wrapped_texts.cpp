#include "tests/support/wrapped_texts.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tavolin::test {
namespace {

// Runs `command` on the file `in` and returns what it writes.
std::string FilterFile(const std::string& command, const std::string& in) {
  TempDir dir;
  const std::string out = (dir.path() / "out.txt").string();
  // The parentheses apply the redirections to the whole pipeline; without them the input would go
  // to its last command. Both paths stand in single quotes and must not contain one.
  const std::string line = "(" + command + ") < '" + in + "' > '" + out + "' 2>/dev/null";
  if (std::system(line.c_str()) != 0) return {};
  return ReadFile(out);
}

std::string Filter(const std::string& command, const std::string& input) {
  TempDir dir;
  return FilterFile(command, dir.Write("in.txt", input));
}

const char* CharsetOf(CodePage codePage) {
  switch (codePage) {
    case kCyrillic:
      return "CP1251";
    case kGb2312:
      return "GB2312";
    case kLatin2:
      return "CP1250";
    default:
      return "CP1252";
  }
}

// A line as a plain paragraph: tabs and runs of spaces made one space, no space at either end;
// empty when the line is blank or the rules could not give it back after wrapping.
std::string Paragraph(const std::string& line, CodePage codePage) {
  std::string words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    // One such word drops the whole line. GB2312 is exempt from the length limit because Chinese
    // is written without spaces, so a whole sentence can count as one word.
    if (word.back() == '-' || (word.size() > 40 && codePage != kGb2312)) return {};
    if (!words.empty()) words += ' ';
    words += word;
  }
  return words;
}

struct Character {
  std::string bytes;
  bool doubleByte;
};

bool IsIdeographicSpace(const Character& c) {
  return c.bytes == "\xA1\xA1";
}

}  // namespace

std::string ManualParagraphs(const std::string& language, const std::string& page,
                             CodePage codePage, size_t maxBytes) {
  const std::string path = "/usr/share/man/" + language + "/man1/" + page + ".1.gz";
  if (!std::filesystem::exists(path)) return {};
  // Debian's manual pages are in UTF-8; groff is told so (-K), since without a coding tag it
  // would read them in the locale's charset, Latin-1 in the C locale of a bare machine.
  const std::string rendered =
      FilterFile("gzip -dc | groff -Kutf-8 -man -Tutf8 -rLL=2000n -P-cbou | iconv -c -f UTF-8 -t " +
                     std::string(CharsetOf(codePage)),
                 path);
  std::string text;
  std::istringstream lines(rendered);
  std::string line;
  while (std::getline(lines, line)) {
    for (char& c : line)
      if (c == '\t' || c == '\r') c = ' ';
    const std::string paragraph = Paragraph(line, codePage);
    if (paragraph.empty()) continue;
    if (text.size() + paragraph.size() + 2 > maxBytes) break;
    if (!text.empty()) text += '\n';
    text += paragraph + '\n';
  }
  return text;
}

std::string LongParagraphs(const std::string& text, size_t minBytes) {
  std::string out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // This also drops the empty lines between paragraphs, which are put back below; minBytes must
    // be at least 1 for that.
    if (line.size() < minBytes) continue;
    if (!out.empty()) out += '\n';
    out += line + '\n';
  }
  return out;
}

std::string Fmt(const std::string& text, int width) {
  return Filter("fmt -w " + std::to_string(width), text);
}

std::string FoldAtSpaces(const std::string& text, int width) {
  return Filter("fold -s -w " + std::to_string(width), text);
}

std::string WrapGb2312(const std::string& text, int width) {
  std::string out;
  std::vector<Character> line;
  auto flush = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) out += line[i].bytes;
  };
  // Runs one step past the end so that the last line is flushed by the same branch, without an
  // added line feed.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      flush(0, line.size());
      if (i < text.size()) out += '\n';
      line.clear();
      continue;
    }
    // A high byte and its successor form one character; a high byte at the very end stands alone.
    // Width therefore counts characters, not bytes.
    const bool pair = static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size();
    line.push_back({text.substr(i, pair ? 2 : 1), pair});
    if (pair) ++i;
    if (line.size() <= static_cast<size_t>(width)) continue;
    // The last place at which the line may break, so that joining gives it back.
    for (size_t k = line.size() - 1; k > 0; --k) {
      const Character& before = line[k - 1];
      const Character& after = line[k];
      // Breaking between two double-byte characters removes nothing, while breaking at a space
      // removes it. A space with double-byte characters on both sides is no break, since it would
      // look like the first kind and the space would be lost.
      const bool between = before.doubleByte && after.doubleByte && !IsIdeographicSpace(after);
      const bool atSpace = after.bytes == " " && k + 1 < line.size() && before.bytes != "-" &&
                           !(before.doubleByte && line[k + 1].doubleByte) &&
                           !IsIdeographicSpace(line[k + 1]);
      if (!between && !atSpace) continue;
      flush(0, k);
      out += '\n';
      // "ab cd" at width 4 breaks at k = 2: "ab" is written, the space is dropped and "cd" begins
      // the next line.
      line.erase(line.begin(), line.begin() + static_cast<long>(atSpace ? k + 1 : k));
      break;
    }
  }
  return out;
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Expects bare line feeds; a line already ending in CR LF would get a second CR.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace tavolin::test
