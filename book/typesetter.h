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
  uint64_t ahead = 0;       // lines taken from a typesetter Ahead
};

class Typesetter {
 public:
  // Lays lines out as `layout` does (its rectangle and font); `hyphenator` (none: no words are
  // split) serves single-byte code pages. Both must outlive the typesetter.
  Typesetter(const PageLayout& layout, CodePage codePage, const Hyphenator* hyphenator);

  // A typesetter for a stretch of the text ahead, which starts after a line end of the text: it
  // lays out lines without pages, with `lineEnd` as the text's line end, and records them, for
  // the typesetter of the whole text to Absorb. It may run on a thread of its own while that one
  // goes on with the text before, when the layout MeasuresFromTables.
  struct Ahead {
    std::string lineEnd;
  };
  Typesetter(const PageLayout& layout, CodePage codePage, const Hyphenator* hyphenator,
             const Ahead& ahead);

  // Whether a typesetter Ahead can take the text on from the next line end: the line end is
  // known, the text is laid out, and its font is measured from tables.
  bool CanLookAhead() const;
  const std::string& LineEnd() const { return lineEnd_; }
  // After Feed has typeset the text up to a line end: the lines that `ahead` made of `text`
  // (which followed) into `aheadOut`, for as long as they are the lines this typesetter makes
  // (no page's end or view falls where it would change them); the rest of `text` it typesets
  // itself. Appends to `out` what Feed would have.
  void Absorb(const Typesetter& ahead, std::string_view text, const std::string& aheadOut,
              std::string& out);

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
    enum Kind : uint8_t { kNone, kSpace, kMark, kHyphen } kind = kNone;
  };
  // A line of a typesetter Ahead: where it starts in the text it was given and in its output.
  struct LineRecord {
    uint32_t in, outStart, outLength;
    LineChange::Kind kind;
    bool tabStop;  // it ends at a tab stop (and spaces after the tab went)
  };
  enum class Step { kDone, kWait, kNext };

  Typesetter(const PageLayout& layout, CodePage codePage, const Hyphenator* hyphenator,
             std::string lineEnd, bool paged);

  void Run(bool textEnds, std::string& out);
  Step NextLine(bool textEnds, std::string& out);
  Step DropSpaces(bool textEnds);
  Step TextEnds(const LineBreak& line);
  Step ViewEnds(const LineBreak& line, std::string& out);
  Step TabStop(const LineBreak& line, bool textEnds, std::string& out);
  // The change for a line that the layout wraps; false when more text must come to tell.
  bool ChangeForWrap(const LineBreak& line, bool textEnds, LineChange& change);
  bool SpaceToLineEnd(uint32_t at, bool textEnds, LineChange& change);
  bool KeepMarksTogether(const LineBreak& line, LineChange& change);
  bool SplitWord(const LineBreak& line, bool textEnds, LineChange& change, bool& wait);
  void Emit(uint32_t length, std::string_view added, uint32_t skip, LineChange::Kind kind,
            std::string& out);
  void CountLine(uint32_t length, LineChange::Kind kind);
  void EndPage();
  void EndPages();  // no page comes after this one: the rest is passed on as it is
  void NoteLineEnd(std::string_view bytes);
  const std::string& LineEndBytes();

  const uint8_t* Held() const { return reinterpret_cast<const uint8_t*>(held_.data()) + start_; }
  uint32_t HeldSize() const { return static_cast<uint32_t>(held_.size() - start_); }

  const PageLayout& layout_;
  const LineBreaker breaker_;
  const GlyphFont* font_;
  const bool pairs_;
  const Hyphenator* hyphenator_;
  const uint32_t linesPerPage_;
  std::array<uint8_t, 256> widths_{};           // single-byte code pages: each byte's glyph width
  const std::vector<bool>* closing_ = nullptr;  // GB2312: the marks' codes
  const std::vector<bool>* opening_ = nullptr;

  std::string held_;  // the text from the current line on: held_[start_..]
  size_t start_ = 0;
  std::string lineEnd_;       // the text's own line end, once known
  size_t scanned_ = 0;        // held_ bytes looked at for the first line end
  bool passThrough_ = false;  // the layout has ended (a character that fits no line)
  bool pagesKnown_ = true;
  bool dropSpaces_ = false;          // at the start of the next line
  const bool paged_ = true;          // false for a typesetter Ahead
  bool tabStop_ = false;             // the line being emitted ends at a tab stop
  size_t heldBase_ = 0;              // the offset in the text of held_[0]
  std::vector<LineRecord> records_;  // a typesetter Ahead's lines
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
