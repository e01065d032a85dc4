#include "ebook/pdf_layout.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tavolin {
namespace {

constexpr double kGutterEms = 0.8;      // the narrowest gap between columns, in font sizes
constexpr double kSpaceEms = 0.2;       // a gap between words that shows a space
constexpr size_t kColumnLines = 3;      // the fewest lines a stretch of columns has
constexpr size_t kSideLines = 2;        // lines with text on each side of a gutter
constexpr size_t kStretchLimit = 200;   // lines tried for one stretch, which bounds the work
constexpr double kHeadingRatio = 1.15;  // a heading's font to the body's

// Words that share a baseline, left to right.
struct RawLine {
  std::vector<const PdfBox*> boxes;
  double top = 0;  // the extent of its main words: a word joins the line when its middle is in it
  double bottom = 0;
  double size = 0;
};

struct Span {
  double a = 0;
  double b = 0;
};

// A stretch of lines [first, end) of the page and the gutters between its columns (none: one
// column).
struct Stretch {
  size_t first = 0;
  size_t end = 0;
  std::vector<Span> gutters;
};

double Middle(const PdfBox& box) {
  return (box.top + box.bottom) / 2;
}

std::vector<RawLine> GroupLines(const std::vector<PdfBox>& boxes) {
  std::vector<const PdfBox*> order;
  for (const PdfBox& box : boxes)
    if (!box.text.empty() && std::isfinite(box.x0 + box.x1 + box.top + box.bottom + box.size))
      order.push_back(&box);
  std::stable_sort(order.begin(), order.end(),
                   [](const PdfBox* a, const PdfBox* b) { return Middle(*a) < Middle(*b); });
  std::vector<RawLine> lines;
  for (const PdfBox* box : order) {
    const double middle = Middle(*box);
    if (!lines.empty() && middle >= lines.back().top && middle <= lines.back().bottom) {
      RawLine& line = lines.back();
      line.boxes.push_back(box);
      // A raised figure or a footnote mark is smaller: it joins without widening the line.
      if (box->size >= 0.8 * line.size) {
        line.top = std::min(line.top, box->top);
        line.bottom = std::max(line.bottom, box->bottom);
        line.size = std::max(line.size, box->size);
      }
      continue;
    }
    lines.push_back({{box}, box->top, box->bottom, box->size});
  }
  for (RawLine& line : lines)
    std::stable_sort(line.boxes.begin(), line.boxes.end(),
                     [](const PdfBox* a, const PdfBox* b) { return a->x0 < b->x0; });
  return lines;
}

// The size, to a tenth of a point, that most characters have: `chars` counts them by size in
// tenths.
double MostCommonSize(const std::map<long, size_t>& chars) {
  long best = 0;
  size_t most = 0;
  for (const auto& [size, count] : chars)
    if (count > most) {
      best = size;
      most = count;
    }
  return static_cast<double>(best) / 10;
}

// The font size of most of the characters.
double MainSize(const std::vector<const PdfBox*>& boxes) {
  std::map<long, size_t> chars;
  for (const PdfBox* box : boxes) chars[std::lround(box->size * 10)] += box->text.size();
  return MostCommonSize(chars);
}

bool ShowsSpace(const PdfBox& before, const PdfBox& after) {
  return before.spaceAfter || after.x0 - before.x1 > kSpaceEms * std::max(before.size, after.size);
}

PdfLine MakeLine(const std::vector<const PdfBox*>& boxes, int page) {
  PdfLine line;
  line.page = page;
  line.size = MainSize(boxes);
  line.x0 = boxes.front()->x0;
  line.x1 = boxes.front()->x1;
  line.top = boxes.front()->top;
  std::vector<double> baselines;
  bool firstWord = true;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const PdfBox& box = *boxes[i];
    if (i > 0 && ShowsSpace(*boxes[i - 1], box)) {
      line.text += ' ';
      if (firstWord) line.secondWordX = box.x0;
      firstWord = false;
    }
    if (firstWord) line.firstWordWidth = box.x1 - line.x0;
    line.text += box.text;
    line.x1 = std::max(line.x1, box.x1);
    line.top = std::min(line.top, box.top);
    if (std::fabs(box.size - line.size) <= 0.05 * line.size) baselines.push_back(box.bottom);
  }
  if (baselines.empty()) baselines.push_back(boxes.front()->bottom);
  std::nth_element(baselines.begin(), baselines.begin() + baselines.size() / 2, baselines.end());
  line.baseline = baselines[baselines.size() / 2];
  return line;
}

// The stretches of [left, right] that no word of the line covers.
std::vector<Span> Gaps(const RawLine& line, double left, double right) {
  std::vector<Span> gaps;
  double at = left;
  for (const PdfBox* box : line.boxes) {
    if (box->x0 > at) gaps.push_back({at, box->x0});
    at = std::max(at, box->x1);
  }
  if (right > at) gaps.push_back({at, right});
  return gaps;
}

std::vector<Span> Common(const std::vector<Span>& a, const std::vector<Span>& b, double narrowest) {
  std::vector<Span> both;
  for (size_t i = 0, k = 0; i < a.size() && k < b.size();) {
    const Span span{std::max(a[i].a, b[k].a), std::min(a[i].b, b[k].b)};
    if (span.b - span.a >= narrowest) both.push_back(span);
    if (a[i].b < b[k].b) {
      ++i;
    } else {
      ++k;
    }
  }
  return both;
}

// The gutters among `spans` that have text on both sides on enough of the lines [first, end).
std::vector<Span> Gutters(const std::vector<RawLine>& lines, size_t first, size_t end,
                          const std::vector<Span>& spans) {
  std::vector<Span> gutters;
  if (end - first < kColumnLines) return gutters;
  for (const Span& span : spans) {
    size_t before = 0;
    size_t after = 0;
    for (size_t i = first; i < end; ++i) {
      before += lines[i].boxes.front()->x1 <= span.a ? 1 : 0;
      after += lines[i].boxes.back()->x0 >= span.b ? 1 : 0;
    }
    if (before >= kSideLines && after >= kSideLines) gutters.push_back(span);
  }
  return gutters;
}

// The page cut into stretches: as many lines as share a gap each time, which is a stretch of
// columns when the gap has text on both sides; else the first line alone is one of one column.
std::vector<Stretch> Stretches(const std::vector<RawLine>& lines, double size) {
  double left = lines.front().boxes.front()->x0;
  double right = left;
  for (const RawLine& line : lines)
    for (const PdfBox* box : line.boxes) {
      left = std::min(left, box->x0);
      right = std::max(right, box->x1);
    }
  const double narrowest = kGutterEms * size;
  std::vector<Stretch> stretches;
  for (size_t first = 0; first < lines.size();) {
    std::vector<Span> shared = Common(Gaps(lines[first], left, right), {{left, right}}, narrowest);
    size_t end = first + 1;
    while (!shared.empty() && end < lines.size() && end - first < kStretchLimit) {
      std::vector<Span> next = Common(shared, Gaps(lines[end], left, right), narrowest);
      if (next.empty()) break;
      shared = std::move(next);
      ++end;
    }
    std::vector<Span> gutters = Gutters(lines, first, end, shared);
    if (gutters.empty()) end = first + 1;
    if (gutters.empty() && !stretches.empty() && stretches.back().gutters.empty()) {
      stretches.back().end = end;
    } else {
      stretches.push_back({first, end, std::move(gutters)});
    }
    first = end;
  }
  return stretches;
}

// Appends the column made of `pieces` (each the words in it of one of `rows`), with its bounds:
// those of its lines away from the page's edges when it has a few (a page number or a running
// head may have joined it), else those of all its lines.
void AddColumn(const std::vector<std::vector<const PdfBox*>>& pieces, const RawLine* rows, int page,
               double height, int column, std::vector<PdfLine>& out) {
  const size_t from = out.size();
  size_t inside = 0;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (pieces[k].empty()) continue;
    out.push_back(MakeLine(pieces[k], page));
    PdfLine& line = out.back();
    const double middle = (line.top + line.baseline) / 2;
    line.edge = middle < height / 8 || middle > height * 7 / 8;
    inside += line.edge ? 0 : 1;
    if (line.edge && pieces[k].size() < rows[k].boxes.size())
      line.rowText = MakeLine(rows[k].boxes, page).text;
  }
  double left = HUGE_VAL;
  double right = -HUGE_VAL;
  for (size_t i = from; i < out.size(); ++i) {
    if (inside >= kColumnLines && out[i].edge) continue;
    left = std::min(left, out[i].x0);
    right = std::max(right, out[i].x1);
  }
  for (size_t i = from; i < out.size(); ++i) {
    out[i].left = left;
    out[i].right = right;
    out[i].column = column;
    out[i].columnLines = static_cast<int>(out.size() - from);
  }
}

}  // namespace

double BodySize(const std::vector<PdfLine>& lines) {
  std::map<long, size_t> chars;
  for (const PdfLine& line : lines) chars[std::lround(line.size * 10)] += line.text.size();
  return MostCommonSize(chars);
}

bool IsHeadingSize(double size, double bodySize) {
  return size >= kHeadingRatio * bodySize;
}

std::string LargestText(const std::vector<PdfLine>& lines) {
  double largest = 0;
  for (const PdfLine& line : lines) largest = std::max(largest, line.size);
  std::string text;
  for (const PdfLine& line : lines) {
    if (std::fabs(line.size - largest) <= 0.05 * largest) {
      if (!text.empty()) text += ' ';
      text += line.text;
    } else if (!text.empty()) {
      break;
    }
  }
  return text;
}

std::vector<PdfLine> PageLines(const PdfPage& page, int pageIndex) {
  std::vector<PdfLine> out;
  const std::vector<RawLine> lines = GroupLines(page.boxes);
  if (lines.empty()) return out;
  std::vector<const PdfBox*> all;
  for (const RawLine& line : lines) all.insert(all.end(), line.boxes.begin(), line.boxes.end());
  double height = page.height;
  if (!(height > 0))
    for (const RawLine& line : lines) height = std::max(height, line.bottom);
  int column = 0;
  for (const Stretch& stretch : Stretches(lines, MainSize(all))) {
    const size_t columns = stretch.gutters.size() + 1;
    std::vector<std::vector<std::vector<const PdfBox*>>> pieces(columns);
    for (size_t i = stretch.first; i < stretch.end; ++i) {
      for (auto& piece : pieces) piece.emplace_back();
      for (const PdfBox* box : lines[i].boxes) {
        size_t at = 0;
        while (at < stretch.gutters.size() && box->x0 >= stretch.gutters[at].a) ++at;
        pieces[at].back().push_back(box);
      }
    }
    for (const auto& piece : pieces)
      AddColumn(piece, &lines[stretch.first], pageIndex, height, column++, out);
  }
  return out;
}

}  // namespace tavolin
