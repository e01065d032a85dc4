#include "tools/tvl/man_page.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <regex>

#include "tools/tvl/usage_text.h"

namespace tavolin::tvl {
namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Characters of a word that may be an option, an operand or a path.
bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
         std::string_view("_.+/-~$").find(c) != std::string_view::npos;
}

bool IsOptionWord(const std::string& word) {
  static const std::regex kOption("--?[A-Za-z][A-Za-z0-9-]*");
  return std::regex_match(word, kOption);
}

// The code point of the UTF-8 sequence at text[i], its length in *length; a byte that starts
// no valid sequence is taken alone as its own value.
uint32_t DecodeAt(const std::string& text, size_t i, size_t* length) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t count = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (i + count > text.size()) count = 1;
  uint32_t code = count == 1 ? lead : lead & (0x7F >> count);
  for (size_t k = 1; k < count; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      *length = 1;
      return lead;
    }
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  *length = count;
  return code;
}

// `word` in roff: a dash is a hyphen only between two letters (unless `allDashes`), where
// the text is a hyphenated word; anywhere else it is typed as it is shown, "\-".
std::string EscapeWord(const std::string& word, bool allDashes) {
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    const bool hyphen = !allDashes && i > 0 && i + 1 < word.size() && IsAsciiLetter(word[i - 1]) &&
                        IsAsciiLetter(word[i + 1]);
    if (c == '-' && !hyphen) {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

std::string FormatWord(const std::string& word, const std::set<std::string>& operands) {
  if (IsOptionWord(word)) return "\\fB" + EscapeWord(word, true) + "\\fR";
  if (operands.count(word) != 0) return "\\fI" + EscapeWord(word, false) + "\\fR";
  return EscapeWord(word, false);
}

// A roff text line must not start with a control character.
std::string TextLine(std::string line) {
  if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line.insert(0, "\\&");
  return line + "\n";
}

std::string FormatLine(const std::string& line, const std::set<std::string>& operands) {
  std::string out;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (IsWordChar(c)) {
      size_t end = i;
      while (end < line.size() && IsWordChar(line[end])) ++end;
      std::string word = line.substr(i, end - i);
      // Dots at the end of a word end a sentence or an ellipsis.
      const size_t dots = word.size() - (word.find_last_not_of('.') + 1);
      const std::string tail = word.substr(word.size() - dots);
      word.resize(word.size() - dots);
      out += FormatWord(word, operands) + tail;
      i = end;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      size_t length = 1;
      char code[16];
      std::snprintf(code, sizeof code, "\\[u%04X]", DecodeAt(line, i, &length));
      out += code;
      i += length;
    } else {
      out += c == '\\' ? std::string("\\e") : std::string(1, c);
      ++i;
    }
  }
  return TextLine(out);
}

// A command line of an example or a preformatted line, shown as it is typed.
std::string LiteralLine(const std::string& line) {
  std::string out;
  for (const char c : line) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return TextLine(out);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Paragraphs of a help text (separated by empty lines) as roff: lines indented by two spaces
// or more are shown as they are, the others are filled.
std::string Paragraphs(const std::string& text, const std::set<std::string>& operands) {
  std::string out;
  bool atStart = true, inParagraph = false, literal = false;
  for (const std::string& line : Lines(text)) {
    if (line.find_first_not_of(' ') == std::string::npos) {
      if (literal) out += ".fi\n.RE\n";
      literal = false;
      inParagraph = false;
      continue;
    }
    const bool indented = line.rfind("  ", 0) == 0;
    if (!inParagraph && !atStart) out += ".PP\n";
    if (indented != literal) out += indented ? ".RS 4\n.nf\n" : ".fi\n.RE\n";
    out += indented ? LiteralLine(line.substr(line.find_first_not_of(' ')))
                    : FormatLine(line, operands);
    literal = indented;
    inParagraph = true;
    atStart = false;
  }
  if (literal) out += ".fi\n.RE\n";
  return out;
}

// The words of a synopsis or of an option's label: options in bold, operands and values in
// italics, brackets, bars and commas as they are; `words` gets each italic word. Spaces
// inside brackets do not break the line (`keepTogether`).
std::string FormatSynopsis(const std::string& text, bool keepTogether,
                           std::set<std::string>* words) {
  std::string out;
  int depth = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ') {
      out += depth > 0 && keepTogether ? "\\ " : " ";
      while (i < text.size() && text[i] == ' ') ++i;
      continue;
    }
    if (std::string_view("[]()|,.").find(c) != std::string_view::npos) {
      if (c == '[' || c == '(') ++depth;
      if (c == ']' || c == ')') --depth;
      out += c;
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && std::string_view(" []()|,").find(text[end]) == std::string::npos)
      ++end;
    std::string piece = text.substr(i, end - i);
    while (piece.size() > 1 && piece.back() == '.') {  // "FILE..." is FILE and an ellipsis
      piece.pop_back();
      --end;
    }
    if (piece[0] == '-') {
      out += "\\fB" + EscapeWord(piece, true) + "\\fR";
    } else {
      out += "\\fI" + EscapeWord(piece, false) + "\\fR";
      if (words) words->insert(piece);
    }
    i = end;
  }
  return out;
}

// Each synopsis of the command: the words after "tvl NAME", its continuation lines joined.
std::vector<std::string> Synopses(const Command& command) {
  const std::string start = std::string("tvl ") + command.name;
  std::vector<std::string> synopses;
  for (std::string line : Lines(command.synopsis)) {
    line.erase(0, line.find_first_not_of(' '));
    if (line.rfind("usage:", 0) == 0) line.erase(0, line.find_first_not_of(' ', 6));
    if (line.rfind(start, 0) == 0 && (line.size() == start.size() || line[start.size()] == ' ')) {
      synopses.push_back(line.substr(std::min(line.size(), start.size() + 1)));
    } else if (!synopses.empty()) {
      synopses.back() += " " + line;
    }
  }
  return synopses;
}

// Where the epilogue's exit statuses are: the line that begins "Exit status:" to the end of its
// paragraph; npos when there is none.
struct ExitParagraph {
  size_t begin = std::string::npos, end = std::string::npos;
};
ExitParagraph FindExitParagraph(const std::string& epilogue) {
  ExitParagraph where;
  static const std::string kStart = "Exit status:";
  if (epilogue.rfind(kStart, 0) == 0) {
    where.begin = 0;
  } else if (size_t at = epilogue.find("\n" + kStart); at != std::string::npos) {
    where.begin = at + 1;
  } else {
    return where;
  }
  where.end = epilogue.find("\n\n", where.begin);
  where.end = where.end == std::string::npos ? epilogue.size() : where.end + 1;
  return where;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string ExitStatusSection(const Command& command, const std::set<std::string>& operands) {
  std::string out = ".SH EXIT STATUS\n";
  const std::vector<ExitStatusEntry> entries = ExitStatusEntries(command);
  if (entries.empty())
    return out + "0 success, 1 the work failed, 2 usage error (see\n.BR tvl (1)).\n";
  for (const ExitStatusEntry& entry : entries) {
    out += ".TP\n" + TextLine("\\fB" + entry.status + "\\fR");
    out += FormatLine(entry.meaning, operands);
  }
  return out;
}

std::string OptionsSection(const Command& command, const std::set<std::string>& operands) {
  if (command.options.empty()) return "";
  std::string out = ".SH OPTIONS\n";
  std::string pending;  // labels of the options that share the next one's entry
  for (const Option& option : command.options) {
    pending += (pending.empty() ? "" : ", ") + OptionLabel(option);
    if (*option.help == '\0' && &option != &command.options.back()) continue;
    out += ".TP\n" + TextLine(FormatSynopsis(pending, false, nullptr));
    for (const std::string& line : Lines(option.help)) out += FormatLine(line, operands);
    pending.clear();
  }
  return out;
}

std::string ExamplesSection(const Command& command, const std::set<std::string>& operands) {
  if (command.examples.empty()) return "";
  std::string out = ".SH EXAMPLES\n";
  bool first = true;
  for (const Example& example : command.examples) {
    if (!first) out += ".PP\n";
    first = false;
    for (const std::string& line : Lines(example.explanation)) out += FormatLine(line, operands);
    out += ".PP\n.RS 4\n.EX\n";
    for (const std::string& line : Lines(example.command)) out += LiteralLine(line);
    out += ".EE\n.RE\n";
  }
  return out;
}

std::string Escaped(const std::string& text) {
  return EscapeWord(text, true);
}

// tvl(1) and the pages of the other commands that the command's texts name ("tvl text").
std::string SeeAlsoSection(const Command& command) {
  std::string texts = std::string(command.description) + (command.epilogue ? command.epilogue : "");
  for (const Option& option : command.options) texts += std::string(option.help) + "\n";
  std::string out = ".SH SEE ALSO\n.BR tvl (1)";
  for (const Command* other : Commands()) {
    if (other == &command) continue;
    const std::regex named(std::string("tvl ") + other->name + "([^a-z0-9-]|$)");
    if (std::regex_search(texts, named)) out += ",\n.BR " + Escaped(ManPageName(*other)) + " (1)";
  }
  if (texts.find("handheld-sim") != std::string::npos) out += ",\n.BR handheld\\-sim (1)";
  return out + "\n";
}

// The words a page sets in italics: the operands and values of the synopsis and the options.
std::set<std::string> OperandWords(const Command& command) {
  std::set<std::string> words;
  for (const std::string& synopsis : Synopses(command)) FormatSynopsis(synopsis, true, &words);
  for (const Option& option : command.options) FormatSynopsis(OptionLabel(option), false, &words);
  return words;
}

}  // namespace

std::string RoffText(const std::string& text, const std::set<std::string>& operands) {
  std::string out;
  for (const std::string& line : Lines(text)) out += FormatLine(line, operands);
  return out;
}

std::vector<ExitStatusEntry> ExitStatusEntries(const Command& command) {
  if (!command.epilogue) return {};
  const std::string epilogue = command.epilogue;
  const ExitParagraph where = FindExitParagraph(epilogue);
  if (where.begin == std::string::npos) return {};
  std::string text = epilogue.substr(where.begin, where.end - where.begin);
  text.erase(0, std::string("Exit status:").size());
  for (char& c : text) c = c == '\n' ? ' ' : c;
  text = Trimmed(text);
  if (!text.empty() && text.back() == '.') text.pop_back();
  // Entries are divided by ", " before a status, outside parentheses.
  static const std::regex kStatus("^([0-9]+( \\+ N)?) (.*)$");
  std::vector<ExitStatusEntry> entries;
  std::vector<std::string> parts(1);
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    depth += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
    if (depth == 0 && text.compare(i, 2, ", ") == 0 && i + 2 < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[i + 2]))) {
      parts.emplace_back();
      ++i;
      continue;
    }
    parts.back() += text[i];
  }
  for (const std::string& part : parts) {
    std::smatch match;
    const std::string trimmed = Trimmed(part);
    if (!std::regex_match(trimmed, match, kStatus)) return {};
    entries.push_back({match[1], match[3]});
  }
  return entries;
}

std::string ManPageName(const Command& command) {
  return std::string("tvl-") + command.name;
}

std::string CommandManPage(const Command& command, const ManPageTitle& title) {
  const std::set<std::string> operands = OperandWords(command);
  std::string upper = ManPageName(command);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string page = ".TH " + Escaped(upper) + " 1 " + title.date + " \"Tavolin " + title.version +
                     "\" \"User Commands\"\n";
  // Paths and option names are never broken at a hyphen: the man macros turn hyphenation on
  // again at each paragraph by the register HY.
  page += ".nr HY 0\n.nh\n";
  page += ".SH NAME\n" + Escaped(ManPageName(command)) + " \\- " + FormatLine(command.summary, {});
  page += ".SH SYNOPSIS\n";
  for (const std::string& synopsis : Synopses(command)) {
    page += ".SY \"tvl " + Escaped(command.name) + "\"\n";
    if (!synopsis.empty()) page += TextLine(FormatSynopsis(synopsis, true, nullptr));
    page += ".YS\n";
  }
  std::string details = command.epilogue ? command.epilogue : "";
  const ExitParagraph exits = FindExitParagraph(details);
  if (exits.begin != std::string::npos) details.erase(exits.begin, exits.end - exits.begin);
  page += ".SH DESCRIPTION\n" + Paragraphs(command.description, operands);
  if (details.find_first_not_of(" \n") != std::string::npos)
    page += ".PP\n" + Paragraphs(details, operands);
  page += OptionsSection(command, operands);
  page += ExitStatusSection(command, operands);
  page += ExamplesSection(command, operands);
  page += SeeAlsoSection(command);
  return page;
}

std::string OverviewManPage(const std::string& source) {
  std::string list, references;
  for (const Command* command : Commands()) {
    const std::string name = Escaped(ManPageName(*command));
    list += ".TP\n.BR " + name + " (1)\n" + FormatLine(command->summary, {});
    references += ".BR " + name + " (1),\n";
  }
  std::string page;
  for (const std::string& line : Lines(source)) {
    if (line == ".\\\" TVL-COMMANDS") {
      page += list;
    } else if (line == ".\\\" TVL-COMMAND-PAGES") {
      page += references;
    } else {
      page += line + "\n";
    }
  }
  return page;
}

std::vector<std::string> ShellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\\' && quote == '"' && i + 1 < line.size()) {
        word += line[++i];
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      inWord = true;
    } else if (c == '#' && !inWord) {
      break;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::vector<std::vector<std::string>> SimpleCommands(const std::string& snippet) {
  std::vector<std::vector<std::string>> commands;
  for (const std::string& line : Lines(snippet)) {
    commands.emplace_back();
    for (const std::string& word : ShellWords(line)) {
      if (word == "|" || word == "&&" || word == "||" || word == ";" || word == "&") {
        commands.emplace_back();
      } else {
        commands.back().push_back(word);
      }
    }
  }
  return commands;
}

}  // namespace tavolin::tvl
