#include "font/han_dictionary.h"

#include <algorithm>
#include <cstring>

#include "platform/text_codec.h"

namespace tavolin {
namespace {

// The one character of a UTF-8 text, or 0 when it holds none or more.
char32_t SingleCharacter(std::string_view utf8) {
  const size_t length = utf8.empty() ? 0 : Utf8SequenceAt(utf8, 0);
  return length != 0 && length == utf8.size() ? DecodeUtf8Sequence(utf8, 0, length) : 0;
}

// Reads "KEY<TAB>FORM[ FORM...]" lines, handing each key and first form to `add`; false with
// the line at fault in *failure.
template <typename Add>
bool ReadEntries(std::string_view text, const char* name, Add add, std::string* failure) {
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    const std::string_view key = line.substr(0, tab);
    const std::string_view form = tab == std::string_view::npos
                                      ? std::string_view()
                                      : line.substr(tab + 1, line.find(' ', tab) - tab - 1);
    if (key.empty() || static_cast<unsigned char>(key[0]) < 0x80 || form.empty() ||
        !IsValidUtf8(key) || !IsValidUtf8(form) || !add(key, form)) {
      if (failure)
        *failure =
            "line " + std::to_string(number) + " of the " + name + " dictionary does not read";
      return false;
    }
  }
  return true;
}

}  // namespace

HanDictionary::HanDictionary() : blocks_(kBlockCount, 0), cells_(kBlockSize) {}

std::unique_ptr<HanDictionary> HanDictionary::FromText(std::string_view phrases,
                                                       std::string_view characters,
                                                       std::string* failure) {
  std::unique_ptr<HanDictionary> dictionary(new HanDictionary());
  HanDictionary& d = *dictionary;
  auto addPhrase = [&d](std::string_view key, std::string_view form) {
    return d.AddPhrase(key, form);
  };
  auto addCharacter = [&d](std::string_view key, std::string_view form) {
    return d.AddCharacter(key, form);
  };
  if (!ReadEntries(phrases, "phrase", addPhrase, failure) ||
      !ReadEntries(characters, "character", addCharacter, failure))
    return nullptr;
  for (std::vector<Phrase>& group : d.phrases_) {
    // Of two phrases that both start a text one starts the other, so the longer in bytes is
    // the longer in characters.
    std::stable_sort(group.begin(), group.end(),
                     [](const Phrase& a, const Phrase& b) { return a.key.size() > b.key.size(); });
  }
  return dictionary;
}

const HanDictionary* HanDictionary::TraditionalToSimplified(std::string* failure) {
  struct Loaded {
    std::unique_ptr<HanDictionary> dictionary;
    std::string failure;
  };
  static const Loaded loaded = [] {
    Loaded l;
    l.dictionary = FromText(kTsPhraseDictionary, kTsCharacterDictionary, &l.failure);
    return l;
  }();
  if (!loaded.dictionary && failure)
    *failure = "the compiled-in t2s dictionaries do not read: " + loaded.failure;
  return loaded.dictionary.get();
}

HanDictionary::Cell& HanDictionary::CellFor(char32_t c) {
  uint32_t& block = blocks_[c / kBlockSize];
  if (block == 0) {
    block = static_cast<uint32_t>(cells_.size());
    cells_.resize(cells_.size() + kBlockSize);
  }
  return cells_[block + c % kBlockSize];
}

bool HanDictionary::AddPhrase(std::string_view key, std::string_view form) {
  Cell& cell = CellFor(DecodeUtf8Sequence(key, 0, Utf8SequenceAt(key, 0)));
  if (cell.phrases == 0) {
    phrases_.emplace_back();
    cell.phrases = static_cast<uint32_t>(phrases_.size());
  }
  std::vector<Phrase>& group = phrases_[cell.phrases - 1];
  // A key given twice keeps its first form.
  if (std::none_of(group.begin(), group.end(), [key](const Phrase& p) { return p.key == key; }))
    group.push_back(Phrase{std::string(key), std::string(form)});
  return true;
}

bool HanDictionary::AddCharacter(std::string_view key, std::string_view form) {
  const char32_t c = SingleCharacter(key);
  const char32_t simplified = SingleCharacter(form);
  if (c == 0 || simplified == 0) return false;
  Cell& cell = CellFor(c);
  if (cell.form == 0) cell.form = simplified;
  return true;
}

const HanDictionary::Phrase* HanDictionary::LongestPhrase(uint32_t group,
                                                          std::string_view rest) const {
  for (const Phrase& phrase : phrases_[group - 1]) {
    if (phrase.key.size() <= rest.size() &&
        std::memcmp(phrase.key.data(), rest.data(), phrase.key.size()) == 0)
      return &phrase;
  }
  return nullptr;
}

bool HanDictionary::Convert(std::string_view utf8, std::string& out) const {
  out.clear();
  out.reserve(utf8.size());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      size_t end = i + 1;
      while (end < n && static_cast<unsigned char>(utf8[end]) < 0x80) ++end;
      out.append(utf8, i, end - i);
      i = end;
      continue;
    }
    const size_t length = Utf8SequenceAt(utf8, i);
    if (length == 0) return false;
    const Cell& cell = CellOf(DecodeUtf8Sequence(utf8, i, length));
    if (cell.phrases != 0) {
      // The phrase's bytes are its key's, whole characters of valid UTF-8.
      if (const Phrase* phrase = LongestPhrase(cell.phrases, utf8.substr(i))) {
        out += phrase->form;
        i += phrase->key.size();
        continue;
      }
    }
    if (cell.form != 0) {
      AppendUtf8(cell.form, out);
    } else {
      out.append(utf8, i, length);
    }
    i += length;
  }
  return true;
}

}  // namespace tavolin
