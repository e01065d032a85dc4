#include "font/han_simplifier.h"

#include <algorithm>

#include "font/han_dictionary.h"

namespace tavolin {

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
  const HanDictionary* dictionary = HanDictionary::TraditionalToSimplified(failure);
  if (!dictionary) return nullptr;
  return std::unique_ptr<CHanSimplifier>(new CHanSimplifier(*dictionary));
}

bool CHanSimplifier::Convert(std::string_view utf8, std::string& out) const {
  return dictionary_.Convert(utf8, out);
}

uint64_t CountChangedCharacters(const std::u32string& before, const std::u32string& after) {
  const size_t common = std::min(before.size(), after.size());
  uint64_t changed = std::max(before.size(), after.size()) - common;
  for (size_t i = 0; i < common; ++i) changed += before[i] != after[i];
  return changed;
}

}  // namespace tavolin
