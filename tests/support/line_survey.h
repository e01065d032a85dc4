// The lines of a text as the handheld shows them, and what starts and ends them: each page as
// the page cutter cuts it (LayOutPage over at most 1280 bytes with a zero behind them), or as a
// book's index gives it, and each page's lines as BreakLine ends them; and the check that a
// typeset text is its text with only line ends, spaces and hyphens changed. For the tests of
// typesetting and tavolin-line-stats. Header only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "book/page_builder.h"  // kPageWindowSize
#include "font/code_page.h"
#include "font/code_page_charset.h"
#include "font/page_layout.h"
#include "font/unicode_text.h"

namespace tavolin::test {

// The pages of `text` in the layout's font and rectangle, as the page cutter finds them.
inline std::vector<std::string> PagesOf(const std::string& text, const PageLayout& layout) {
  std::vector<std::string> pages;
  for (size_t at = 0; at < text.size();) {
    const size_t view = std::min<size_t>(text.size() - at, kPageWindowSize);
    std::string window = text.substr(at, view);
    const uint32_t bytes = layout.LayOutPage(reinterpret_cast<const uint8_t*>(window.c_str()),
                                             static_cast<uint32_t>(view));
    if (bytes == 0) break;
    pages.push_back(text.substr(at, bytes));
    at += bytes;
  }
  return pages;
}

struct SurveyedLine {
  std::string bytes;     // with the line end that ends it, if one does
  bool wrapped = false;  // the line before it ended without a line end: a paragraph goes on
  bool endsInLineEnd = false;
};

inline std::vector<SurveyedLine> LinesOf(const std::vector<std::string>& pages,
                                         const PageLayout& layout) {
  std::vector<SurveyedLine> lines;
  bool wrapped = false;
  for (const std::string& page : pages) {
    for (size_t at = 0; at < page.size();) {
      const std::string rest = page.substr(at);
      const LineBreak line = layout.BreakLine(reinterpret_cast<const uint8_t*>(rest.c_str()),
                                              static_cast<uint32_t>(rest.size()), true);
      const size_t length = line.end == LineBreak::End::kOpen ? rest.size() : line.length;
      if (length == 0) break;
      const bool lineEnd = line.end == LineBreak::End::kLineEnd;
      lines.push_back({rest.substr(0, length), wrapped, lineEnd});
      wrapped = !lineEnd;
      at += length;
    }
  }
  return lines;
}

struct LineStats {
  uint64_t lines = 0;
  uint64_t spaceStarts = 0;  // wrapped lines that start with a space
  uint64_t markStarts = 0;   // GB2312: wrapped lines that start with a closing mark
  uint64_t openingEnds = 0;  // GB2312: lines that end with an opening mark and no line end
  uint64_t hyphenEnds = 0;   // lines that end with a letter, "-" and a line end
};

// The marks of Chinese typesetting's line rules, GB2312 codes or ASCII bytes.
inline std::vector<uint16_t> MarkCodes(const char32_t* marks) {
  const std::unique_ptr<CCodePageCharset> charset = CCodePageCharset::Create(kGb2312);
  std::vector<uint16_t> codes;
  for (const char32_t* c = marks; *c; ++c) {
    std::string bytes;
    if (!charset->Encode(*c, bytes)) continue;
    codes.push_back(bytes.size() == 1 ? static_cast<uint8_t>(bytes[0])
                                      : static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) << 8 |
                                                              static_cast<uint8_t>(bytes[1])));
  }
  return codes;
}

// Which bytes of a single-byte code page are letters.
inline std::vector<bool> LetterBytes(CodePage codePage) {
  std::vector<bool> letters(256, false);
  const std::unique_ptr<CCodePageCharset> charset = CCodePageCharset::Create(codePage);
  for (int byte = 0; charset && byte < 256; ++byte)
    letters[byte] =
        ScriptOfLetter(charset->Decode(static_cast<uint16_t>(byte))) != LetterScript::kNone;
  return letters;
}

inline LineStats Survey(const std::vector<SurveyedLine>& lines, CodePage codePage) {
  const std::vector<bool> letters = LetterBytes(codePage);
  static const std::vector<uint16_t> closing = MarkCodes(U"，。、；：？！）」』】〕》〉”’…,.;:?!)");
  static const std::vector<uint16_t> opening = MarkCodes(U"（「『【〔《〈“‘(");
  auto holds = [](const std::vector<uint16_t>& codes, uint16_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  const bool pairs = FramerFor(codePage).HasPairs();
  LineStats stats;
  for (const SurveyedLine& line : lines) {
    ++stats.lines;
    const auto* bytes = reinterpret_cast<const uint8_t*>(line.bytes.c_str());
    if (line.wrapped && bytes[0] == ' ') ++stats.spaceStarts;
    if (pairs) {
      if (line.wrapped && holds(closing, Gb2312Decoder::Decode(bytes).code)) ++stats.markStarts;
      uint16_t last = 0;
      for (size_t at = 0; at < line.bytes.size();) {
        const DecodedChar ch = Gb2312Decoder::Decode(bytes + at);
        last = ch.code;
        at += ch.length;
      }
      if (!line.endsInLineEnd && holds(opening, last)) ++stats.openingEnds;
    }
    std::string text = line.bytes;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (line.endsInLineEnd && text.size() >= 2 && text.back() == '-' &&
        letters[static_cast<uint8_t>(text[text.size() - 2])])
      ++stats.hyphenEnds;
  }
  return stats;
}

inline bool IsLineEndOrSpace(char c) {
  return c == '\r' || c == '\n' || c == ' ';
}

// Empty when `typeset` is `plain` with only line ends, spaces and added hyphens changed: both are
// read with every CR, LF and space skipped, and a hyphen of `typeset` before a line end that
// `plain` does not have there is skipped too. Otherwise where they part.
inline std::string TypesetMismatch(const std::string& plain, const std::string& typeset) {
  size_t i = 0, j = 0;
  for (;;) {
    while (i < plain.size() && IsLineEndOrSpace(plain[i])) ++i;
    while (j < typeset.size() && IsLineEndOrSpace(typeset[j])) ++j;
    if (i == plain.size() && j == typeset.size()) return "";
    if (i < plain.size() && j < typeset.size() && plain[i] == typeset[j]) {
      ++i, ++j;
    } else if (j + 1 < typeset.size() && typeset[j] == '-' &&
               (typeset[j + 1] == '\r' || typeset[j + 1] == '\n')) {
      ++j;
    } else {
      return "they part at byte " + std::to_string(i) + " of the text, " + std::to_string(j) +
             " of the typeset text: \"" + plain.substr(i, 20) + "\" against \"" +
             typeset.substr(j, 20) + "\"";
    }
  }
}

}  // namespace tavolin::test
