// Sets a book's text as a typesetter would before the handheld lays it out: it lays the text
// out line by line with the book's layout (the font, the 160-pixel line, the pages and their
// 1280-byte view, as the page cutter sees them) and changes the text where a line would end
// badly:
//
//   - a space that the handheld would wrap onto the next line becomes a line end (the run of
//     spaces there becomes one; before a line end of the text it is dropped), so that no line
//     starts with a space it did not start with in the text;
//   - GB2312: no line starts with a closing mark (，。、；：？！）」』】〕》〉”’… and their ASCII
//     forms) and none ends with an opening mark (（「『【〔《〈“‘): a line end goes in before
//     the last word of the line, or before the opening marks that end it, so that they move on
//     together with what follows;
//   - Latin1, Cyrillic, Latin2 with a hyphenator: a word that does not fit the rest of the line
//     is split at its last hyphenation point that leaves at least 2 letters before and 3 after
//     and fits with its hyphen, or after a hyphen of its own; never a word with a digit or with
//     anything but letters, hyphens and apostrophes between its punctuation (addresses, URLs),
//     and never more than two such lines in a row.
//
// Only line ends, spaces and hyphens change: with every line end, space and added hyphen taken
// out, the text is what it was. Line ends go in as the text writes its own (its first one: CR
// LF, LF or CR; LF in a text that has none). A change that would not fit the page's view is
// left out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "book/hyphenator.h"
#include "font/code_page.h"
#include "font/page_layout.h"

namespace tavolin {

struct TypesetCounts {
  uint64_t lines = 0;       // lines laid out
  uint64_t spaces = 0;      // wrapped spaces that became line ends
  uint64_t marks = 0;       // lines ended early for a closing or an opening mark
  uint64_t hyphenated = 0;  // lines ended by splitting a word
};

class Typesetter {
 public:
  // Lays lines out as `layout` does (its rectangle and font); `hyphenator` (none: no words are
  // split) serves single-byte code pages. Both must outlive the typesetter.
  Typesetter(const PageLayout& layout, CodePage codePage, const Hyphenator* hyphenator);

  // Appends to `out` the typeset text of what is decided so far. Pieces may end anywhere.
  void Feed(std::string_view bytes, std::string& out);
  // The end of the text: appends the rest.
  void Finish(std::string& out);

  const TypesetCounts& Counts() const { return counts_; }
  // After Finish: the byte length of each page of the typeset text, as the page cutter would
  // find them; nullptr when the typesetter did not lay the text out (no font, a font that reads
  // the text otherwise than its code page, no room for a line).
  const std::vector<uint32_t>* Pages() const { return pagesKnown_ ? &pages_ : nullptr; }

 private:
  // What becomes of the line at the front of held_: `keep` of its bytes as they are, then
  // `added`, then `skip` bytes of the text are left out; the next line starts after them.
  struct LineChange {
    uint32_t keep = 0;
    std::string added;
    uint32_t skip = 0;
    enum Kind { kNone, kSpace, kMark, kHyphen } kind = kNone;
  };
  enum class Step { kDone, kWait, kNext };

  void Run(bool textEnds, std::string& out);
  Step NextLine(bool textEnds, std::string& out);
  // The change for a line that the layout wraps; false when more text must come to tell.
  bool ChangeForWrap(const LineBreak& line, bool textEnds, LineChange& change);
  bool SpaceToLineEnd(uint32_t at, bool textEnds, LineChange& change);
  bool KeepMarksTogether(const LineBreak& line, LineChange& change);
  bool SplitWord(const LineBreak& line, bool textEnds, LineChange& change, bool& wait);
  void Emit(uint32_t length, std::string_view added, uint32_t skip, bool hyphenated,
            std::string& out);
  void EndPage();
  void EndPages();  // no page comes after this one: the rest is passed on as it is
  void NoteLineEnd(std::string_view bytes);
  const std::string& LineEndBytes();

  const uint8_t* Held() const { return reinterpret_cast<const uint8_t*>(held_.data()) + start_; }
  uint32_t HeldSize() const { return static_cast<uint32_t>(held_.size() - start_); }

  const PageLayout& layout_;
  const LineBreaker breaker_;
  const GlyphFont* font_;
  const CodePage codePage_;
  const bool pairs_;
  const Hyphenator* hyphenator_;
  const uint32_t linesPerPage_;
  std::array<uint8_t, 256> widths_{};    // single-byte code pages: each byte's glyph width
  std::vector<bool> closing_, opening_;  // GB2312: the marks' codes

  std::string held_;  // the text from the current line on: held_[start_..]
  size_t start_ = 0;
  std::string lineEnd_;       // the text's own line end, once known
  size_t scanned_ = 0;        // held_ bytes looked at for the first line end
  bool passThrough_ = false;  // the layout has ended (a character that fits no line)
  bool pagesKnown_ = true;
  bool dropSpaces_ = false;  // at the start of the next line
  std::vector<uint32_t> pages_;
  uint32_t lineInPage_ = 0;
  uint32_t pageBytes_ = 0;             // bytes of the current page before the current line
  int hyphenRun_ = 0;                  // hyphenated lines just before the current one
  std::vector<int> before_, letters_;  // SplitWord's: widths and letters before each byte
  struct LineChar {
    uint32_t at;
    uint16_t code;
    bool startsWord;
  };
  std::vector<LineChar> lineChars_;  // KeepMarksTogether's
  TypesetCounts counts_;
};

}  // namespace tavolin
