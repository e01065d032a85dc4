// Traditional-to-simplified conversion over OpenCC's t2s dictionaries, in one pass: at each
// place the longest phrase of the phrase dictionary that the text goes on with, else the
// character's form in the character dictionary, else the character as it is. Where an entry
// gives several forms the first counts. This is the segmentation and conversion of OpenCC's
// own t2s (tests compare the two on the zh_TW manual pages and on texts made to trip it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavolin {

// OpenCC's TSPhrases and TSCharacters as text, "KEY<TAB>FORM[ FORM...]" a line, made at build
// time from the dictionaries of the build machine's OpenCC (libopencc-data) and compiled in.
extern const std::string_view kTsPhraseDictionary;
extern const std::string_view kTsCharacterDictionary;

class HanDictionary {
 public:
  // From dictionary texts in the form above; nothing, with the line at fault in *failure, when
  // one does not read. Keys start with a character outside ASCII (the pass copies ASCII as it
  // is), and a key of the character dictionary is one character, as is each of its forms.
  static std::unique_ptr<HanDictionary> FromText(std::string_view phrases,
                                                 std::string_view characters,
                                                 std::string* failure = nullptr);
  // The compiled-in t2s dictionaries, read once on first use (by any thread); nothing, with
  // the reason, should they not read.
  static const HanDictionary* TraditionalToSimplified(std::string* failure = nullptr);

  // The converted form of UTF-8 text; false (`out` unspecified) when `utf8` is not valid
  // UTF-8. A phrase cut by the end of `utf8` is not recognised.
  bool Convert(std::string_view utf8, std::string& out) const;

 private:
  struct Phrase {
    std::string key;  // UTF-8, its first character included
    std::string form;
  };
  // What one character starts: its own form (0 when it keeps its own), and the phrases that
  // start with it (1 + an index into phrases_, 0 for none).
  struct Cell {
    char32_t form = 0;
    uint32_t phrases = 0;
  };
  static constexpr char32_t kBlockSize = 256;
  static constexpr size_t kBlockCount = 0x110000 / kBlockSize;

  HanDictionary();
  Cell& CellFor(char32_t c);
  const Cell& CellOf(char32_t c) const { return cells_[blocks_[c / kBlockSize] + c % kBlockSize]; }
  bool AddPhrase(std::string_view key, std::string_view form);
  bool AddCharacter(std::string_view key, std::string_view form);
  // The longest phrase of the group that `rest` starts with, or nullptr.
  const Phrase* LongestPhrase(uint32_t group, std::string_view rest) const;

  // The cells in blocks of kBlockSize code points; blocks_ gives each block's first cell, and
  // blocks without an entry share the empty block at 0.
  std::vector<uint32_t> blocks_;
  std::vector<Cell> cells_;
  // Each group: the phrases of one first character, longest first.
  std::vector<std::vector<Phrase>> phrases_;
};

}  // namespace tavolin
