#include "font/han_simplifier.h"

#include <opencc/opencc.h>

#include <algorithm>

namespace tavolin {
namespace {

const opencc_t kNoOpencc = reinterpret_cast<opencc_t>(-1);

}  // namespace

const char* SimplifiedChineseWord(SimplifiedChinese mode) {
  switch (mode) {
    case SimplifiedChinese::kAlways:
      return "always";
    case SimplifiedChinese::kNever:
      return "never";
    case SimplifiedChinese::kAuto:
      break;
  }
  return "auto";
}

bool ParseSimplifiedChinese(std::string_view word, SimplifiedChinese& mode) {
  for (SimplifiedChinese m :
       {SimplifiedChinese::kAuto, SimplifiedChinese::kAlways, SimplifiedChinese::kNever}) {
    if (word == SimplifiedChineseWord(m)) {
      mode = m;
      return true;
    }
  }
  return false;
}

std::unique_ptr<CHanSimplifier> CHanSimplifier::Create(std::string* failure) {
  opencc_t handle = opencc_open(OPENCC_DEFAULT_CONFIG_TRAD_TO_SIMP);
  if (handle == kNoOpencc) {
    if (failure) {
      const char* why = opencc_error();
      *failure = std::string("cannot open OpenCC's ") + OPENCC_DEFAULT_CONFIG_TRAD_TO_SIMP +
                 (why && *why ? std::string(": ") + why : std::string());
    }
    return nullptr;
  }
  return std::unique_ptr<CHanSimplifier>(new CHanSimplifier(handle));
}

CHanSimplifier::~CHanSimplifier() {
  opencc_close(static_cast<opencc_t>(handle_));
}

bool CHanSimplifier::Convert(std::string_view utf8, std::string& out) const {
  out.clear();
  // OpenCC reads and gives C strings: the text goes in piece by piece between NUL bytes, which
  // stay where they are.
  for (size_t start = 0; start <= utf8.size();) {
    size_t end = utf8.find('\0', start);
    if (end == std::string_view::npos) end = utf8.size();
    if (end > start) {
      char* converted =
          opencc_convert_utf8(static_cast<opencc_t>(handle_), utf8.data() + start, end - start);
      if (!converted) return false;
      out.append(converted);
      opencc_convert_utf8_free(converted);
    }
    if (end == utf8.size()) break;
    out += '\0';
    start = end + 1;
  }
  return true;
}

uint64_t CountChangedCharacters(const std::u32string& before, const std::u32string& after) {
  const size_t common = std::min(before.size(), after.size());
  uint64_t changed = std::max(before.size(), after.size()) - common;
  for (size_t i = 0; i < common; ++i) changed += before[i] != after[i];
  return changed;
}

}  // namespace tavolin
