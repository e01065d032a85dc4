#include "ebook/pdf_paragraphs.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <unordered_map>

#include "platform/text_codec.h"

namespace tavolin {
namespace {

constexpr double kGapRatio = 1.2;     // a paragraph's gap to the line spacing
constexpr double kIndentEms = 0.8;    // the least first-line indent, in font sizes
constexpr double kSpaceEms = 0.3;     // the space before a word
constexpr double kHeadingStep = 1.6;  // the widest step between two lines of one heading
constexpr int kFrameLines = 6;        // a column with fewer lines takes its frame from others

long SizeKey(double size) {
  return std::lround(size * 10);
}

bool SameSize(double a, double b) {
  return std::fabs(a - b) <= std::max(0.5, 0.05 * std::max(a, b));
}

// The left and right ends of a line's column. A column of a few lines (the end of a chapter)
// shows little of them: it takes those of the document's columns that begin where it begins.
struct Frame {
  double left = 0;
  double right = 0;
};

std::vector<Frame> Frames(const std::vector<PdfLine>& lines) {
  std::map<long, std::map<long, size_t>> rights;  // a column's left end: its right ends, counted
  for (const PdfLine& line : lines)
    if (line.columnLines >= kFrameLines) ++rights[std::lround(line.left)][std::lround(line.right)];
  std::vector<Frame> frames;
  frames.reserve(lines.size());
  for (const PdfLine& line : lines) {
    Frame frame{line.left, line.right};
    if (line.columnLines < kFrameLines) {
      auto near = rights.lower_bound(std::lround(line.left - line.size));
      for (; near != rights.end() && near->first <= std::lround(line.left + line.size); ++near) {
        const auto most = std::max_element(near->second.begin(), near->second.end(),
                                           [](auto& a, auto& b) { return a.second < b.second; });
        frame.left = std::min(frame.left, static_cast<double>(near->first));
        frame.right = std::max(frame.right, static_cast<double>(most->first));
      }
    }
    frames.push_back(frame);
  }
  return frames;
}

// The usual step from one baseline to the next in each font size: the median of the steps
// between lines of that size in one column.
std::map<long, double> LineSpacings(const std::vector<PdfLine>& lines) {
  std::map<long, std::vector<double>> steps;
  for (size_t i = 1; i < lines.size(); ++i) {
    const PdfLine& a = lines[i - 1];
    const PdfLine& b = lines[i];
    const double step = b.baseline - a.baseline;
    if (a.page == b.page && a.column == b.column && SizeKey(a.size) == SizeKey(b.size) &&
        step > 0.5 * a.size && step < 2.5 * a.size)
      steps[SizeKey(a.size)].push_back(step);
  }
  std::map<long, double> spacings;
  for (auto& [size, list] : steps) {
    std::nth_element(list.begin(), list.begin() + list.size() / 2, list.end());
    spacings[size] = list[list.size() / 2];
  }
  return spacings;
}

// A line of a table of contents: a title, dots and a page number.
bool IsLeader(const std::string& text) {
  return text.find(". . . .") != std::string::npos || text.find(".....") != std::string::npos;
}

// Whether `line` begins under the text of `previous`, which begins with a list item's mark ("•",
// "-", "1.", "a)"): it goes on with that item.
bool HangsUnder(const PdfLine& previous, const PdfLine& line) {
  if (previous.secondWordX == 0 || std::fabs(line.x0 - previous.secondWordX) > 0.3 * line.size)
    return false;
  const std::string_view mark = std::string_view(previous.text).substr(0, previous.text.find(' '));
  if (mark == "\xE2\x80\xA2" || mark == "-" || mark == "*" || mark == "\xE2\x80\x93") return true;
  return mark.size() >= 2 && mark.size() <= 4 && (mark.back() == '.' || mark.back() == ')') &&
         std::isalnum(static_cast<unsigned char>(mark[0]));
}

class ParagraphRules {
 public:
  explicit ParagraphRules(const std::vector<PdfLine>& lines)
      : lines_(lines),
        frames_(Frames(lines)),
        body_(BodySize(lines)),
        spacings_(LineSpacings(lines)) {}

  bool Heading(size_t i) const { return IsHeadingSize(lines_[i].size, body_); }

  // Whether a paragraph ends between line i - 1 and line i.
  bool EndsBefore(size_t i) const {
    const PdfLine& previous = lines_[i - 1];
    const PdfLine& line = lines_[i];
    if (!SameSize(previous.size, line.size)) return true;
    const bool sameColumn = previous.page == line.page && previous.column == line.column;
    const double step = line.baseline - previous.baseline;
    if (Heading(i)) return !sameColumn || step > kHeadingStep * line.size;
    if (sameColumn && step > kGapRatio * Spacing(previous.size) + 0.5) return true;
    if (IsLeader(previous.text)) return true;
    // A first-line indent: further right than the lines before and after it, or than the line
    // before in a paragraph of one line; not the lines of a list item that hang under its text.
    const double em = line.size;
    const double indent = Indent(i);
    if (indent >= kIndentEms * em && indent - Indent(i - 1) >= kIndentEms * em &&
        !HangsUnder(previous, line) &&
        (i + 1 == lines_.size() || !SameSize(lines_[i + 1].size, em) ||
         indent - Indent(i + 1) >= kIndentEms * em || EndsShort(i)))
      return true;
    return EndsShort(i - 1);
  }

 private:
  double Indent(size_t i) const { return lines_[i].x0 - frames_[i].left; }

  // Whether line i ends so short of its column's right end that the first word of the next
  // line would have fitted there.
  bool EndsShort(size_t i) const {
    if (i + 1 == lines_.size()) return true;
    const PdfLine& next = lines_[i + 1];
    const double room = frames_[i].right - lines_[i].x1;
    return room > next.firstWordWidth + kSpaceEms * next.size + 1.0;
  }

  double Spacing(double size) const {
    const auto found = spacings_.find(SizeKey(size));
    return found == spacings_.end() ? 1.2 * size : found->second;
  }

  const std::vector<PdfLine>& lines_;
  const std::vector<Frame> frames_;
  const double body_;
  const std::map<long, double> spacings_;
};

char32_t LastChar(std::string_view text, size_t& at) {
  at = text.size();
  if (at == 0) return 0;
  do --at;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  const size_t length = Utf8SequenceAt(text, at);
  return length == 0 ? 0xFFFD : DecodeUtf8Sequence(text, at, length);
}

char32_t FirstChar(std::string_view text) {
  const size_t length = text.empty() ? 0 : Utf8SequenceAt(text, 0);
  return length == 0 ? 0 : DecodeUtf8Sequence(text, 0, length);
}

bool IsHyphen(char32_t c) {
  return c == '-' || c == 0x2010;
}

bool IsDash(char32_t c) {
  return IsHyphen(c) || c == 0x2011 || c == 0x2013 || c == 0x2014;
}

// How a line joins the next one of its paragraph.
enum class Seam {
  kSpace,       // a line break: a space, or nothing between CJK characters
  kClose,       // ends in a dash: no space
  kSoftHyphen,  // ends in a soft hyphen, which goes
  kHyphen,      // ends in a hyphen between letters before a lowercase letter: the counts decide
};

Seam SeamBetween(std::string_view line, std::string_view next) {
  size_t at = 0;
  const char32_t last = LastChar(line, at);
  if (last == 0xAD) return Seam::kSoftHyphen;
  if (!IsDash(last) || at == 0) return Seam::kSpace;
  size_t before = 0;
  const char32_t letter = LastChar(line.substr(0, at), before);
  if (letter == ' ') return Seam::kSpace;  // a dash standing alone
  if (IsHyphen(last) && u_isalpha(static_cast<UChar32>(letter)) &&
      u_islower(static_cast<UChar32>(FirstChar(next))))
    return Seam::kHyphen;
  return Seam::kClose;
}

// A word as the counts compare it: in lower case, with a hyphen as '-', without the
// punctuation around it.
std::string WordKey(std::string_view word) {
  std::string key;
  for (size_t i = 0; i < word.size();) {
    const size_t length = Utf8SequenceAt(word, i);
    const char32_t c = length > 0 ? DecodeUtf8Sequence(word, i, length) : 0xFFFD;
    i += std::max<size_t>(1, length);
    const bool alnum = u_isalnum(static_cast<UChar32>(c));
    if (!alnum && key.empty()) continue;
    AppendUtf8(IsDash(c) ? U'-' : static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))), key);
  }
  while (!key.empty()) {
    size_t at = 0;
    if (u_isalnum(static_cast<UChar32>(LastChar(key, at)))) break;
    key.resize(at);
  }
  return key;
}

// The joined and the hyphenated word of a hyphen seam: the last word of `line` (which ends in
// the hyphen) and the first of `next`.
std::pair<std::string, std::string> HyphenForms(std::string_view line, std::string_view next) {
  size_t at = 0;
  LastChar(line, at);
  const size_t space = line.rfind(' ', at);
  const std::string_view left = line.substr(space == std::string_view::npos ? 0 : space + 1);
  const std::string_view right = next.substr(0, next.find(' '));
  const std::string_view stem = left.substr(0, left.size() - (line.size() - at));
  return {WordKey(std::string(stem) + std::string(right)),
          WordKey(std::string(stem) + "-" + std::string(right))};
}

// How often each of the words wanted occurs in the lines as a word of its own.
void CountWords(const std::vector<PdfLine>& lines,
                std::unordered_map<std::string, size_t>& wanted) {
  for (const PdfLine& line : lines) {
    const std::string_view text = line.text;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find(' ', at), text.size());
      const auto found = wanted.find(WordKey(text.substr(at, end - at)));
      if (found != wanted.end()) ++found->second;
      at = end + 1;
    }
  }
}

}  // namespace

std::vector<PdfParagraph> Paragraphs(const std::vector<PdfLine>& lines) {
  std::vector<PdfParagraph> paragraphs;
  if (lines.empty()) return paragraphs;
  const ParagraphRules rules(lines);
  std::vector<bool> ends(lines.size(), true);  // whether line i ends its paragraph
  std::vector<Seam> seams(lines.size(), Seam::kSpace);
  std::unordered_map<std::string, size_t> counts;
  for (size_t i = 1; i < lines.size(); ++i) {
    ends[i - 1] = rules.EndsBefore(i);
    if (ends[i - 1]) continue;
    seams[i - 1] = SeamBetween(lines[i - 1].text, lines[i].text);
    if (seams[i - 1] != Seam::kHyphen) continue;
    const auto [joined, hyphenated] = HyphenForms(lines[i - 1].text, lines[i].text);
    counts.emplace(joined, 0);
    counts.emplace(hyphenated, 0);
  }
  if (!counts.empty()) CountWords(lines, counts);
  PdfParagraph paragraph;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& text = lines[i].text;
    if (paragraph.text.empty()) paragraph.heading = rules.Heading(i);
    size_t at = 0;
    switch (ends[i] ? Seam::kSpace : seams[i]) {
      case Seam::kSpace:
        paragraph.text += text;
        if (!ends[i]) paragraph.text += '\n';
        break;
      case Seam::kClose:
        paragraph.text += text;
        break;
      case Seam::kSoftHyphen:
        LastChar(text, at);
        paragraph.text.append(text, 0, at);
        break;
      case Seam::kHyphen: {
        const auto [joined, hyphenated] = HyphenForms(text, lines[i + 1].text);
        LastChar(text, at);
        paragraph.text.append(text, 0, counts[joined] > counts[hyphenated] ? at : text.size());
        break;
      }
    }
    if (ends[i]) {
      paragraphs.push_back(std::move(paragraph));
      paragraph = PdfParagraph();
    }
  }
  return paragraphs;
}

void WriteParagraphs(const std::vector<PdfLine>& lines, CTextWriter& writer) {
  for (const PdfParagraph& paragraph : Paragraphs(lines)) {
    if (paragraph.heading) writer.EmptyLine();
    writer.Text(paragraph.text);
    writer.EndBlock();
    if (writer.Failed()) return;
  }
}

}  // namespace tavolin
