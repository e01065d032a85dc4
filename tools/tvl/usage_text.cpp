#include "tools/tvl/usage_text.h"

#include <algorithm>

namespace tavolin::tvl {
namespace {

constexpr size_t kIndent = 2;
// A longer label puts its help on the lines below it; one this long keeps a single space.
constexpr size_t kLongestSharedLabel = 20;

// One entry of the list: the labels of the options that share it, and the help.
struct Entry {
  std::string label;
  std::string help;
};

std::vector<Entry> Entries(const std::vector<Option>& options) {
  std::vector<Entry> entries;
  std::string pending;  // labels of options without help of their own
  for (const Option& option : options) {
    pending += (pending.empty() ? "" : ", ") + OptionLabel(option);
    if (*option.help == '\0') continue;
    entries.push_back({pending, option.help});
    pending.clear();
  }
  if (!pending.empty()) entries.push_back({pending, ""});
  return entries;
}

// Each line of `help` after the first on a line of its own, `column` spaces in.
std::string Indented(const std::string& help, size_t column) {
  std::string text;
  size_t start = 0;
  while (start < help.size()) {
    size_t end = help.find('\n', start);
    if (end == std::string::npos) end = help.size();
    if (start > 0) text += std::string(column, ' ');
    text += help.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return text;
}

}  // namespace

std::string OptionLabel(const Option& option) {
  if (option.label) return option.label;
  std::string label = option.alias ? std::string(option.alias) + ", " : "";
  label += option.name ? option.name : "";
  if (option.value) label += std::string(" ") + option.value;
  return label;
}

std::string OptionList(const std::vector<Option>& options) {
  const std::vector<Entry> entries = Entries(options);
  size_t longest = 0;
  for (const Entry& entry : entries) {
    if (entry.label.size() <= kLongestSharedLabel) longest = std::max(longest, entry.label.size());
  }
  const size_t column = kIndent + std::min(longest + 2, kLongestSharedLabel + 1);
  std::string text;
  for (const Entry& entry : entries) {
    text += std::string(kIndent, ' ') + entry.label;
    if (entry.help.empty()) {
      text += "\n";
    } else if (entry.label.size() <= kLongestSharedLabel) {
      text +=
          std::string(column - kIndent - entry.label.size(), ' ') + Indented(entry.help, column);
    } else {
      text += "\n" + std::string(column, ' ') + Indented(entry.help, column);
    }
  }
  return text;
}

std::string UsageText(const Command& command) {
  std::string text = std::string(command.synopsis) + "\n" + command.description;
  if (!command.options.empty()) text += "\n" + OptionList(command.options);
  if (command.epilogue) text += std::string("\n") + command.epilogue;
  return text;
}

}  // namespace tavolin::tvl
