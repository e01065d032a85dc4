// Where the words of a book's text may be split with a hyphen, from a hyphenation dictionary in
// libhyphen's pattern format, as Debian's hyphen-* packages install them (hyph_de_DE.dic in
// /usr/share/hyphen). A dictionary names its own encoding on its first line (UTF-8,
// ISO8859-1, KOI8-R, ...); words come in the book's single-byte code page and are converted
// letter by letter, lowercased, through a table made when the dictionary is opened.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "font/code_page.h"

namespace tavolin {

// Where Debian's packages put the dictionaries.
inline constexpr char kHyphenationFolder[] = "/usr/share/hyphen";

// Whether `language` is a language tag as --language takes it: two or three letters, then
// optionally "_" or "-" and two letters of a country ("de", "pt_BR", "en-GB").
bool IsLanguageTag(const std::string& language);

// The dictionary file of `language` in `folder`: hyph_LANGUAGE.dic ("-" read as "_"); for a
// bare language the file of the country of the same name (hyph_ru_RU.dic), else the first of
// its countries in name order; "no" is read as Norwegian Bokmal ("nb"). Empty when there is none
// or the tag is no language tag.
std::string HyphenationDictionaryFor(const std::string& language,
                                     const std::string& folder = kHyphenationFolder);

class Hyphenator {
 public:
  // Opens the dictionary at `path` for words in `codePage` (Latin1, Cyrillic or Latin2); nothing
  // when the file cannot be read as one, or for GB2312. A dictionary is loaded once for the
  // program and kept.
  static std::unique_ptr<Hyphenator> Open(const std::string& path, CodePage codePage);
  ~Hyphenator();
  Hyphenator(const Hyphenator&) = delete;
  Hyphenator& operator=(const Hyphenator&) = delete;
  // Another hyphenator of the same dictionary (looking words up only reads it), for another
  // thread: each has its own words looked up.
  std::unique_ptr<Hyphenator> Share() const;

  // Whether the code page's byte is a letter (of any case).
  bool IsLetter(uint8_t byte) const { return letters_[byte]; }

  // The points where `word`, a run of letters, may be split without changing its spelling:
  // `splitAfter[i]` is set when a hyphen may follow its byte i (the reference stays valid until
  // the next call). Points that the dictionary
  // spells otherwise at the break (German "Schiffahrt" as "Schiff-fahrt") are left out, and so
  // is every point in a word holding a letter the dictionary's encoding lacks.
  const std::vector<bool>& Points(std::string_view word) const;
  void Points(std::string_view word, std::vector<bool>& splitAfter) const {
    splitAfter = Points(word);
  }

 private:
  Hyphenator() = default;
  void LookUp(std::string_view word, std::vector<bool>& splitAfter) const;

  void* dict_ = nullptr;  // libhyphen's HyphenDict, loaded once for the program
  std::array<bool, 256> letters_{};
  // Each letter, lowercased, in the dictionary's encoding; empty for a letter it cannot hold.
  std::array<std::string, 256> spelled_{};
  mutable std::string word_;
  mutable std::vector<char> hyphens_;
  // Words already looked up: a book repeats its words, and the dictionary's lookup costs more
  // than finding them here. Bounded; emptied when full.
  struct WordHash {
    using is_transparent = void;
    size_t operator()(std::string_view word) const { return std::hash<std::string_view>()(word); }
  };
  mutable std::unordered_map<std::string, std::vector<bool>, WordHash, std::equal_to<>> known_;
};

}  // namespace tavolin
