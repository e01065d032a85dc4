#include "book/hyphenator.h"

#include <hyphen.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "font/code_page_charset.h"
#include "font/unicode_text.h"
#include "platform/text_codec.h"

namespace tavolin {

namespace {

// The encoding a dictionary names on its first line, as iconv spells it ("ISO8859-1" is
// ISO-8859-1 to iconv as well).
std::string DictionaryEncoding(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string first;
  std::getline(in, first);
  while (!first.empty() && std::isspace(static_cast<unsigned char>(first.back()))) first.pop_back();
  return first;
}

bool IsAsciiLetters(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The dictionary at `path`, loaded once and kept for the rest of the program: loading a large
// one takes long (German's patterns some 1.7 s), and the window builds book after book in the
// same language. (libhyphen's loader loses a few hundred bytes of the French, German and
// Russian files; scripts/lsan.supp tells the leak checker.) Books may be built on several
// threads at once; a dictionary, once loaded, is only read.
HyphenDict* LoadedDictionary(const std::string& path) {
  static std::mutex loading;
  static auto* loaded = new std::map<std::string, HyphenDict*>;  // never freed: see above
  const std::lock_guard<std::mutex> lock(loading);
  HyphenDict*& slot = (*loaded)[path];
  if (!slot) slot = hnj_hyphen_load(path.c_str());
  HyphenDict* const dict = slot;
  if (!dict) loaded->erase(path);  // tried again next time
  return dict;
}

}  // namespace

bool IsLanguageTag(const std::string& language) {
  const size_t cut = language.find_first_of("_-");
  const std::string_view base = std::string_view(language).substr(0, cut);
  if (base.size() < 2 || base.size() > 3 || !IsAsciiLetters(base)) return false;
  if (cut == std::string::npos) return true;
  const std::string_view country = std::string_view(language).substr(cut + 1);
  return country.size() == 2 && IsAsciiLetters(country);
}

std::string HyphenationDictionaryFor(const std::string& language, const std::string& folder) {
  if (!IsLanguageTag(language)) return "";
  namespace fs = std::filesystem;
  const size_t cut = language.find_first_of("_-");
  std::string base = Lower(language.substr(0, cut));
  if (base == "no") base = "nb";
  auto file = [&](const std::string& name) { return (fs::path(folder) / name).string(); };
  auto exists = [](const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
  };
  if (cut != std::string::npos) {
    const std::string path = file("hyph_" + base + "_" + Upper(language.substr(cut + 1)) + ".dic");
    return exists(path) ? path : "";
  }
  for (const std::string& name :
       {"hyph_" + base + ".dic", "hyph_" + base + "_" + Upper(base) + ".dic"})
    if (exists(file(name))) return file(name);
  std::vector<std::string> countries;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == base.size() + 12 && name.starts_with("hyph_" + base + "_") &&
        name.ends_with(".dic") && exists(entry.path().string()))
      countries.push_back(entry.path().string());
  }
  std::sort(countries.begin(), countries.end());
  return countries.empty() ? "" : countries.front();
}

std::unique_ptr<Hyphenator> Hyphenator::Open(const std::string& path, CodePage codePage) {
  if (FramerFor(codePage).HasPairs()) return nullptr;
  const std::unique_ptr<CCodePageCharset> charset = CCodePageCharset::Create(codePage);
  if (!charset) return nullptr;
  const std::string encoding = DictionaryEncoding(path);
  TextCodec encoder = TextCodec::Encoder(encoding);
  if (!encoder.IsOpen()) return nullptr;
  std::unique_ptr<Hyphenator> hyphenator(new Hyphenator());
  hyphenator->dict_ = LoadedDictionary(path);
  if (!hyphenator->dict_) return nullptr;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t c = charset->Decode(static_cast<uint16_t>(byte));
    if (ScriptOfLetter(c) == LetterScript::kNone) continue;
    hyphenator->letters_[byte] = true;
    const char32_t lower = LowerCase(c);
    std::string spelled;
    encoder.Reset();
    if (encoder.ConvertAll(std::string_view(reinterpret_cast<const char*>(&lower), sizeof lower),
                           spelled))
      hyphenator->spelled_[byte] = spelled;
  }
  return hyphenator;
}

Hyphenator::~Hyphenator() = default;

std::unique_ptr<Hyphenator> Hyphenator::Share() const {
  // The dictionary is the program's (LoadedDictionary): each hyphenator has its own words.
  std::unique_ptr<Hyphenator> shared(new Hyphenator());
  shared->dict_ = dict_;
  shared->letters_ = letters_;
  shared->spelled_ = spelled_;
  return shared;
}

namespace {

constexpr size_t kMostKnownWords = 1 << 16;

}  // namespace

const std::vector<bool>& Hyphenator::Points(std::string_view word) const {
  if (const auto known = known_.find(word); known != known_.end()) return known->second;
  if (known_.size() >= kMostKnownWords) known_.clear();
  std::vector<bool> points;
  LookUp(word, points);
  return known_.emplace(std::string(word), std::move(points)).first->second;
}

void Hyphenator::LookUp(std::string_view word, std::vector<bool>& splitAfter) const {
  splitAfter.assign(word.size(), false);
  word_.clear();
  for (const char byte : word) {
    const std::string& spelled = spelled_[static_cast<uint8_t>(byte)];
    if (spelled.empty()) return;
    word_ += spelled;
  }
  // The dictionary marks a point after a character by an odd number at the character's
  // index (also in a UTF-8 dictionary, whose characters take several bytes).
  hyphens_.assign(word_.size() + 5, 0);
  char** replacements = nullptr;
  int* positions = nullptr;
  int* cuts = nullptr;
  const int failed = hnj_hyphen_hyphenate3(static_cast<HyphenDict*>(dict_), word_.data(),
                                           static_cast<int>(word_.size()), hyphens_.data(), nullptr,
                                           &replacements, &positions, &cuts, 2, 3, 2, 3);
  if (failed == 0) {
    for (size_t i = 0; i + 1 < word.size(); ++i) {
      const bool respelled = replacements && replacements[i];
      splitAfter[i] = (hyphens_[i] & 1) != 0 && !respelled;
    }
  }
  if (replacements) {
    for (size_t i = 0; i < word_.size(); ++i) std::free(replacements[i]);
    std::free(replacements);
  }
  std::free(positions);
  std::free(cuts);
}

}  // namespace tavolin
