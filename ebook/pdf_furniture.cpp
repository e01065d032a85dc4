#include "ebook/pdf_furniture.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>

#include "ebook/ascii_case.h"

namespace tavolin {
namespace {

constexpr double kRecurringShare = 0.4;
constexpr size_t kRecurringPages = 3;
constexpr size_t kPrefixWords = 2;

// Pages on which a text is at the edge, ascending, each once.
using PageList = std::vector<int>;

void AddPage(PageList& pages, int page) {
  if (pages.empty() || pages.back() != page) pages.push_back(page);
}

bool HasPage(const PageList& pages, int page) {
  return std::binary_search(pages.begin(), pages.end(), page);
}

// Dashes, bullets and brackets that decorate a page number: "- 5 -", "— 5 —", "[5]", "· 5 ·".
bool IsDecoration(std::string_view text, size_t at, size_t& length) {
  static const std::string_view kMarks[] = {"\xE2\x80\x93", "\xE2\x80\x94", "\xE2\x80\x92",
                                            "\xC2\xB7",     "\xE2\x80\xA2", "\xE2\x88\x92"};
  if (std::string_view("-~*|[](){}<> ").find(text[at]) != std::string_view::npos) {
    length = 1;
    return true;
  }
  for (std::string_view mark : kMarks)
    if (text.substr(at, mark.size()) == mark) {
      length = mark.size();
      return true;
    }
  return false;
}

std::string_view StripDecorations(std::string_view text) {
  size_t length = 0;
  while (!text.empty() && IsDecoration(text, 0, length)) text.remove_prefix(length);
  for (bool stripped = true; stripped && !text.empty();) {
    stripped = false;
    for (size_t n = 1; n <= 3 && n <= text.size(); ++n)
      if (IsDecoration(text, text.size() - n, length) && length == n) {
        text.remove_suffix(n);
        stripped = true;
        break;
      }
  }
  return text;
}

int RomanValue(char c) {
  switch (c) {
    case 'i':
      return 1;
    case 'v':
      return 5;
    case 'x':
      return 10;
    case 'l':
      return 50;
    case 'c':
      return 100;
    case 'd':
      return 500;
    case 'm':
      return 1000;
    default:
      return 0;
  }
}

std::string Roman(int value) {
  static const std::pair<int, const char*> kDigits[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  for (const auto& [worth, digits] : kDigits)
    for (; value >= worth; value -= worth) out += digits;
  return out;
}

// A roman numeral as it is written: in one case, in its one valid form ("iv", not "iiii").
bool IsRoman(std::string_view word) {
  if (word.empty() || word.size() > 12) return false;
  const auto isLower = [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; };
  if (!std::all_of(word.begin(), word.end(), isLower) &&
      std::any_of(word.begin(), word.end(), isLower))
    return false;
  const std::string lower = AsciiLower(word);
  int value = 0;
  for (size_t i = 0; i < lower.size(); ++i) {
    const int digit = RomanValue(lower[i]);
    if (digit == 0) return false;
    const int next = i + 1 < lower.size() ? RomanValue(lower[i + 1]) : 0;
    value += digit < next ? -digit : digit;
  }
  return value > 0 && Roman(value) == lower;
}

bool IsArabic(std::string_view word) {
  return !word.empty() && word.size() <= 5 && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

bool IsNumber(std::string_view word) {
  return IsArabic(word) || IsRoman(word);
}

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The text with each run of digits as one '#': "Chapter 3 · 45" and "Chapter 4 · 52" are alike.
std::string Masked(std::string_view text) {
  std::string masked;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      masked += text[i];
    } else if (i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1]))) {
      masked += '#';
    }
  }
  return masked;
}

std::string Prefix(std::string_view masked) {
  const std::vector<std::string_view> words = Words(masked);
  if (words.size() < kPrefixWords) return std::string();
  std::string prefix;
  for (size_t i = 0; i < kPrefixWords; ++i) (prefix += words[i]) += ' ';
  return prefix;
}

// A running head divided between columns is judged whole.
const std::string& RowText(const PdfLine& line) {
  return line.rowText.empty() ? line.text : line.rowText;
}

}  // namespace

bool IsPageNumber(std::string_view text) {
  std::vector<std::string_view> words = Words(StripDecorations(text));
  if (words.empty()) return false;
  const std::string first = AsciiLower(words.front());
  if (words.size() > 1 && (first == "page" || first == "p." || first == "pg."))
    words.erase(words.begin());
  if (words.size() == 1) {
    const size_t slash = words[0].find('/');
    if (slash == std::string_view::npos) return IsNumber(words[0]);
    return IsArabic(words[0].substr(0, slash)) && IsArabic(words[0].substr(slash + 1));
  }
  if (words.size() != 3) return false;
  const std::string middle = AsciiLower(words[1]);
  return IsNumber(words[0]) && (middle == "/" || middle == "of") && IsNumber(words[2]);
}

void DropPageFurniture(std::vector<PdfLine>& lines) {
  const double body = BodySize(lines);
  auto candidate = [&](const PdfLine& line) {
    return line.edge && !IsHeadingSize(line.size, body);
  };
  std::unordered_map<std::string, PageList> atEdge;
  std::unordered_map<std::string, PageList> beginEdge;
  PageList textPages;
  for (const PdfLine& line : lines) {
    AddPage(textPages, line.page);
    if (!candidate(line)) continue;
    const std::string masked = Masked(RowText(line));
    AddPage(atEdge[masked], line.page);
    const std::string prefix = Prefix(masked);
    if (!prefix.empty()) AddPage(beginEdge[prefix], line.page);
  }
  const size_t recurring =
      std::max(kRecurringPages, static_cast<size_t>(kRecurringShare * textPages.size() + 0.999));
  auto furniture = [&](const PdfLine& line) {
    if (!candidate(line)) return false;
    if (IsPageNumber(line.text)) return true;
    const std::string masked = Masked(RowText(line));
    const PageList& pages = atEdge.find(masked)->second;
    if (pages.size() >= recurring) return true;
    const std::string prefix = Prefix(masked);
    if (!prefix.empty() && beginEdge.find(prefix)->second.size() >= recurring) return true;
    // Three pages in a row (or every other page) with it at the edge, this one among them.
    for (const int step : {1, 2}) {
      const int p = line.page;
      if ((HasPage(pages, p - step) && HasPage(pages, p + step)) ||
          (HasPage(pages, p - 2 * step) && HasPage(pages, p - step)) ||
          (HasPage(pages, p + step) && HasPage(pages, p + 2 * step)))
        return true;
    }
    return false;
  };
  lines.erase(std::remove_if(lines.begin(), lines.end(), furniture), lines.end());
}

}  // namespace tavolin
