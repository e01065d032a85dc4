#include "ebook/style_sheet.h"

#include <cctype>

#include "ebook/ascii_case.h"
#include "ebook/markup_document.h"

namespace tavolin {
namespace {

bool IsSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string WithoutComments(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for (size_t at = 0; at < css.size();) {
    if (css.compare(at, 2, "/*") == 0) {
      const size_t end = css.find("*/", at + 2);
      if (end == std::string_view::npos) break;
      at = end + 2;
      out += ' ';
    } else {
      out += css[at++];
    }
  }
  return out;
}

bool IsIdentifier(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return !std::isdigit(static_cast<unsigned char>(text[0]));
}

// The normal form of a selector of the shapes read ("p", ".x", "#x", "p.x", "p#x"), else empty.
std::string SimpleSelector(std::string_view selector) {
  selector = Trimmed(selector);
  const size_t mark = selector.find_first_of(".#");
  const std::string_view name = selector.substr(0, mark);
  if (!name.empty() && !IsIdentifier(name)) return std::string();
  if (mark == std::string_view::npos) return AsciiLower(name);
  const std::string_view rest = selector.substr(mark + 1);
  if (!IsIdentifier(rest)) return std::string();
  return AsciiLower(name) + selector[mark] + std::string(rest);
}

// The end of the block that opens at `open` (a "{"), past its matching "}".
size_t BlockEnd(const std::string& css, size_t open) {
  int depth = 0;
  for (size_t at = open; at < css.size(); ++at) {
    if (css[at] == '{') ++depth;
    if (css[at] == '}' && --depth == 0) return at + 1;
  }
  return css.size();
}

void Override(StyleDeclarations& into, const StyleDeclarations& from) {
  if (from.display >= 0) into.display = from.display;
  if (from.floated >= 0) into.floated = from.floated;
}

}  // namespace

StyleDeclarations ParseDeclarations(std::string_view declarations) {
  StyleDeclarations result;
  while (!declarations.empty()) {
    const size_t end = std::min(declarations.find(';'), declarations.size());
    const std::string_view one = declarations.substr(0, end);
    declarations.remove_prefix(std::min(end + 1, declarations.size()));
    const size_t colon = one.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string property = AsciiLower(Trimmed(one.substr(0, colon)));
    std::string value = AsciiLower(Trimmed(one.substr(colon + 1)));
    const size_t important = value.find('!');
    if (important != std::string::npos) value = std::string(Trimmed(value.substr(0, important)));
    if (property == "display") result.display = value == "none" ? 1 : 0;
    if (property == "float") {
      if (value == "left" || value == "right") result.floated = 1;
      if (value == "none") result.floated = 0;
    }
  }
  return result;
}

void CStyleSheet::Add(std::string_view text) {
  const std::string css = WithoutComments(text);
  size_t at = 0;
  while (at < css.size()) {
    while (at < css.size() && (IsSpace(css[at]) || css[at] == '}' || css[at] == ';')) ++at;
    if (at >= css.size()) break;
    const size_t open = css.find('{', at);
    if (css[at] == '@') {
      // An at-rule: a statement up to ";" or a block, whose rules apply only sometimes.
      const size_t semicolon = css.find(';', at);
      at = open != std::string::npos && (semicolon == std::string::npos || open < semicolon)
               ? BlockEnd(css, open)
               : (semicolon == std::string::npos ? css.size() : semicolon + 1);
      continue;
    }
    if (open == std::string::npos) break;
    const size_t close = std::min(css.find('}', open), css.size());
    const StyleDeclarations declarations =
        ParseDeclarations(std::string_view(css).substr(open + 1, close - open - 1));
    std::string_view selectors = std::string_view(css).substr(at, open - at);
    at = close + 1;
    if (declarations.display < 0 && declarations.floated < 0) continue;
    while (!selectors.empty()) {
      const size_t comma = std::min(selectors.find(','), selectors.size());
      const std::string selector = SimpleSelector(selectors.substr(0, comma));
      selectors.remove_prefix(std::min(comma + 1, selectors.size()));
      if (!selector.empty()) Declare(selector, declarations);
    }
  }
}

void CStyleSheet::Declare(const std::string& selector, const StyleDeclarations& declarations) {
  Override(rules_[selector], declarations);
  const size_t mark = selector.find_first_of(".#");
  if (mark == std::string::npos)
    byName_ = true;
  else if (selector[mark] == '.')
    byClass_ = true;
  else
    byId_ = true;
}

CStyleSheet::Look CStyleSheet::LookOf(const xmlNode* element) const {
  StyleDeclarations decided;
  auto consider = [&](const StyleDeclarations& level) {
    if (decided.display < 0) decided.display = level.display;
    if (decided.floated < 0) decided.floated = level.floated;
  };
  auto rule = [&](const std::string& key) {
    const auto found = rules_.find(key);
    if (found != rules_.end()) consider(found->second);
  };
  if (element->properties) consider(ParseDeclarations(Attribute(element, "style")));
  if (!rules_.empty()) {
    const std::string name = LocalName(element);
    if (byId_ && element->properties) {
      const std::string id = Attribute(element, "id");
      if (!id.empty()) {
        rule(name + "#" + id);
        rule("#" + id);
      }
    }
    if (byClass_ && element->properties) {
      const std::string classes = Attribute(element, "class");
      for (size_t at = 0; at < classes.size();) {
        while (at < classes.size() && IsSpace(classes[at])) ++at;
        size_t end = at;
        while (end < classes.size() && !IsSpace(classes[end])) ++end;
        if (end > at) {
          const std::string one = classes.substr(at, end - at);
          rule(name + "." + one);
          rule("." + one);
        }
        at = end;
      }
    }
    if (byName_) rule(name);
  }
  return {decided.display == 1, decided.floated == 1};
}

}  // namespace tavolin
