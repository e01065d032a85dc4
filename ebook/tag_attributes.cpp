#include "ebook/tag_attributes.h"

#include <cctype>
#include <cstring>

namespace tavolin {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsNameEnd(char c) {
  return IsSpace(c) || c == '=' || c == '>' || c == '/';
}

bool StartsWith(std::string_view text, size_t at, std::string_view what) {
  return text.compare(at, what.size(), what) == 0;
}

bool EqualsIgnoringCase(std::string_view text, size_t at, std::string_view lower) {
  if (at + lower.size() > text.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != lower[i]) return false;
  return true;
}

// Where the text after `at` that ends with `end` stops (after `end`); the end of the text
// when it never does.
size_t After(std::string_view text, size_t at, std::string_view end) {
  const size_t found = text.find(end, at);
  return found == std::string_view::npos ? text.size() : found + end.size();
}

// Where the raw text of a <script> or <style> element ends: at its end tag.
size_t RawTextEnd(std::string_view text, size_t at, std::string_view name) {
  for (at = text.find("</", at); at != std::string_view::npos; at = text.find("</", at + 2))
    if (EqualsIgnoringCase(text, at + 2, name)) return at;
  return text.size();
}

// One start tag, from its "<" to its ">" (or "/>").
struct Tag {
  size_t end = 0;                       // the ">" or the "/" of "/>"; the text's size if none
  size_t cut = std::string_view::npos;  // where the attributes past the limit begin
  std::string_view name;
};

Tag ReadTag(std::string_view text, size_t at, size_t limit) {
  Tag tag;
  size_t p = at + 1;
  while (p < text.size() && !IsNameEnd(text[p])) ++p;
  tag.name = text.substr(at + 1, p - at - 1);
  size_t count = 0;
  for (;;) {
    const size_t before = p;  // the end of the attribute before
    while (p < text.size() && IsSpace(text[p])) ++p;
    if (p >= text.size() || text[p] == '>' || StartsWith(text, p, "/>")) break;
    const size_t start = p;
    while (p < text.size() && !IsNameEnd(text[p])) ++p;
    if (p == start) {  // a stray "/" or "="
      ++p;
      continue;
    }
    const size_t afterName = p;
    while (p < text.size() && IsSpace(text[p])) ++p;
    if (p >= text.size() || text[p] != '=') {
      p = afterName;  // an attribute without a value
    } else {
      ++p;
      while (p < text.size() && IsSpace(text[p])) ++p;
      if (p < text.size() && (text[p] == '"' || text[p] == '\'')) {
        const size_t close = text.find(text[p], p + 1);
        p = close == std::string_view::npos ? text.size() : close + 1;
      } else {
        while (p < text.size() && !IsSpace(text[p]) && text[p] != '>') ++p;
      }
    }
    if (++count == limit + 1) tag.cut = before;
  }
  tag.end = p;
  return tag;
}

}  // namespace

size_t CapAttributes(std::string_view markup, size_t limit, std::string& capped) {
  size_t cutTags = 0;
  size_t copied = 0;  // what of `markup` is in `capped` so far
  std::string out;
  size_t at = markup.find('<');
  while (at != std::string_view::npos && at + 1 < markup.size()) {
    const char next = markup[at + 1];
    if (StartsWith(markup, at, "<!--")) {
      at = After(markup, at + 4, "-->");
    } else if (StartsWith(markup, at, "<![CDATA[")) {
      at = After(markup, at + 9, "]]>");
    } else if (next == '?') {
      at = After(markup, at + 2, "?>");
    } else if (next == '!' || next == '/') {
      at = After(markup, at + 2, ">");
    } else if (std::isalpha(static_cast<unsigned char>(next)) || next == '_' || next == ':') {
      const Tag tag = ReadTag(markup, at, limit);
      if (tag.cut != std::string_view::npos) {
        out.append(markup.substr(copied, tag.cut - copied));
        copied = tag.end;
        ++cutTags;
      }
      at = tag.end;
      const bool closed = tag.end < markup.size() && markup[tag.end] == '/';
      for (const char* raw : {"script", "style"})
        if (!closed && tag.name.size() == std::strlen(raw) && EqualsIgnoringCase(tag.name, 0, raw))
          at = RawTextEnd(markup, at, raw);
    } else {
      ++at;
    }
    at = markup.find('<', at);
  }
  if (cutTags == 0) return 0;
  out.append(markup.substr(copied));
  capped = std::move(out);
  return cutTags;
}

}  // namespace tavolin
