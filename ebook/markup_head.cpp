#include "ebook/markup_head.h"

#include <cctype>
#include <cstring>

#include "ebook/ascii_case.h"

namespace tavolin {
namespace {

std::string AsciiHead(std::string_view head) {
  const bool utf16 = head.size() >= 2 && ((head[0] == '\xFF' && head[1] == '\xFE') ||
                                          (head[0] == '\xFE' && head[1] == '\xFF') ||
                                          head[0] == '\0' || head[1] == '\0');
  std::string ascii;
  for (char c : head) {
    if (utf16 && c == '\0') continue;
    ascii += c;
  }
  if (ascii.rfind("\xEF\xBB\xBF", 0) == 0) ascii.erase(0, 3);
  if (ascii.size() >= 2 && (ascii.rfind("\xFF\xFE", 0) == 0 || ascii.rfind("\xFE\xFF", 0) == 0))
    ascii.erase(0, 2);
  return AsciiLower(ascii);
}

// Where a declaration such as <!DOCTYPE ...> ends: after its ">", past an internal subset in
// brackets (whose entity declarations hold ">" of their own) and quoted strings.
size_t DeclarationEnd(const std::string& text, size_t at) {
  int subset = 0;
  for (char quote = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (subset > 0 && text.compare(at, 4, "<!--") == 0) {
      const size_t end = text.find("-->", at + 4);
      if (end == std::string::npos) return text.size();
      at = end + 2;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++subset;
    } else if (c == ']' && subset > 0) {
      --subset;
    } else if (c == '>' && subset == 0) {
      return at + 1;
    }
  }
  return text.size();
}

}  // namespace

MarkupHead ReadMarkupHead(std::string_view head) {
  const std::string text = AsciiHead(head);
  MarkupHead markup;
  size_t at = 0;
  for (;;) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    auto skipTo = [&](const char* end) {
      const size_t found = text.find(end, at);
      at = found == std::string::npos ? text.size() : found + std::strlen(end);
    };
    if (text.compare(at, 5, "<?xml") == 0) {
      markup.xml = true;
      skipTo("?>");
    } else if (text.compare(at, 4, "<!--") == 0) {
      skipTo("-->");
    } else if (text.compare(at, 14, "<!doctype html") == 0) {
      markup.htmlDoctype = true;
      return markup;
    } else if (text.compare(at, 2, "<!") == 0) {
      at = DeclarationEnd(text, at);
    } else {
      break;
    }
  }
  if (at + 1 < text.size() && text[at] == '<' &&
      std::isalpha(static_cast<unsigned char>(text[at + 1]))) {
    size_t end = at + 1;
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
    markup.element = text.substr(at + 1, end - at - 1);
  }
  return markup;
}

}  // namespace tavolin
