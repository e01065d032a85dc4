#include "book/typesetter.h"

#include <algorithm>
#include <memory>

#include "book/page_builder.h"  // kPageWindowSize
#include "font/code_page_charset.h"

namespace tavolin {

namespace {

using End = LineBreak::End;

// What the page cutter lets the layout see of a page.
constexpr uint32_t kView = kPageWindowSize;
constexpr int kMostHyphenatedInARow = 2;
// How far back a line end may move for the marks: the words that go on with the mark.
constexpr size_t kMostMovedWords = 3;
// A text whose start holds no line end gets LF line ends.
constexpr size_t kMostHeldForTheLineEnd = 64 * 1024;

const char32_t kClosingMarks[] = U"，。、；：？！）」』】〕》〉”’…．］｝,.;:?!)]}";
const char32_t kOpeningMarks[] = U"（「『【〔《〈“‘［｛([{";

// Bytes around a split word's letters that leave it a word (quotes, brackets, punctuation); a
// word with any other, or with one of these between its letters, is a name, a path or an
// address.
bool IsNonWordByte(uint8_t byte) {
  return std::string_view("/\\@_#%&=<>|~*+^$").find(static_cast<char>(byte)) !=
         std::string_view::npos;
}

bool IsApostrophe(uint8_t byte) {
  return byte == '\'' || byte == 0x92;  // ' and the right single quotation mark of all three
}

// The marks' codes (a pair, or an ASCII byte), as a set of all 65536 codes.
std::vector<bool> Gb2312Codes(const char32_t* marks) {
  std::vector<bool> codes(0x10000, false);
  const std::unique_ptr<CCodePageCharset> charset = CCodePageCharset::Create(kGb2312);
  for (const char32_t* c = marks; *c; ++c) {
    std::string bytes;
    if (!charset || !charset->Encode(*c, bytes)) continue;
    codes[bytes.size() == 2 ? static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) << 8 |
                                                    static_cast<uint8_t>(bytes[1]))
                            : static_cast<uint8_t>(bytes[0])] = true;
  }
  return codes;
}

bool Holds(const std::vector<bool>& codes, uint16_t code) {
  return codes[code];
}

// Whether the layout reads the font's text in pairs.
bool FontReadsPairs(const GlyphFont* font) {
  const CharDecoder* decoder = font ? GetDecoder(font->GetCodePage()) : nullptr;
  return decoder && dynamic_cast<const Gb2312Decoder*>(decoder) != nullptr;
}

}  // namespace

Typesetter::Typesetter(const PageLayout& layout, CodePage codePage, const Hyphenator* hyphenator)
    : Typesetter(layout, codePage, hyphenator, "", true) {}

Typesetter::Typesetter(const PageLayout& layout, CodePage codePage, const Hyphenator* hyphenator,
                       std::string lineEnd, bool paged)
    : layout_(layout),
      breaker_(layout),
      font_(layout.GetFont()),
      pairs_(FramerFor(codePage).HasPairs()),
      hyphenator_(pairs_ ? nullptr : hyphenator),
      linesPerPage_(layout.LinesPerPage()),
      lineEnd_(std::move(lineEnd)),
      paged_(paged) {
  // A font that frames the text otherwise than its code page does is left to lay the text out
  // as it is.
  passThrough_ = !font_ || linesPerPage_ == 0 || layout.GetRect().width == 0 ||
                 FontReadsPairs(font_) != pairs_;
  pagesKnown_ = !passThrough_;
  if (font_) {
    for (int byte = 0; byte < 256; ++byte)
      widths_[byte] = font_->GetCharWidth(static_cast<uint16_t>(byte));
  }
  if (pairs_) {
    static const std::vector<bool> closing = Gb2312Codes(kClosingMarks);
    static const std::vector<bool> opening = Gb2312Codes(kOpeningMarks);
    closing_ = &closing;
    opening_ = &opening;
  }
}

Typesetter::Typesetter(const PageLayout& layout, CodePage codePage, const Hyphenator* hyphenator,
                       const Ahead& ahead)
    : Typesetter(layout, codePage, hyphenator, ahead.lineEnd, false) {}

bool Typesetter::CanLookAhead() const {
  return paged_ && !passThrough_ && !lineEnd_.empty() && breaker_.MeasuresFromTables() &&
         HeldSize() == 0 && !dropSpaces_;
}

void Typesetter::Feed(std::string_view bytes, std::string& out) {
  held_.append(bytes);
  NoteLineEnd(held_);
  if (lineEnd_.empty() && held_.size() - start_ < kMostHeldForTheLineEnd) return;
  Run(false, out);
}

void Typesetter::Finish(std::string& out) {
  NoteLineEnd(held_ + '\0');  // a CR at the end is a line end of its own
  Run(true, out);
  if (!passThrough_) EndPage();
  out.append(held_, start_);
  held_.clear();
  start_ = 0;
}

void Typesetter::NoteLineEnd(std::string_view bytes) {
  for (; lineEnd_.empty() && scanned_ < bytes.size(); ++scanned_) {
    const char c = bytes[scanned_];
    if (c == '\n') {
      lineEnd_ = "\n";
    } else if (c == '\r') {
      if (scanned_ + 1 == bytes.size()) return;  // its LF may be still to come
      lineEnd_ = bytes[scanned_ + 1] == '\n' ? "\r\n" : "\r";
    }
  }
}

const std::string& Typesetter::LineEndBytes() {
  if (lineEnd_.empty()) lineEnd_ = "\n";
  return lineEnd_;
}

void Typesetter::Run(bool textEnds, std::string& out) {
  while (NextLine(textEnds, out) == Step::kNext) {
  }
  if (start_ > 0 && (start_ == held_.size() || start_ >= kMostHeldForTheLineEnd)) {
    held_.erase(0, start_);
    scanned_ -= std::min(scanned_, start_);
    heldBase_ += start_;
    start_ = 0;
  }
}

Typesetter::Step Typesetter::NextLine(bool textEnds, std::string& out) {
  const uint32_t size = HeldSize();
  if (size == 0) return Step::kDone;
  if (passThrough_) {
    out.append(held_, start_);
    start_ = held_.size();
    return Step::kDone;
  }
  if (dropSpaces_) return DropSpaces(textEnds);
  // The layout sees the page up to its view's end, with a zero behind it as the cutter puts.
  const uint32_t room = paged_ ? kView - pageBytes_ : UINT32_MAX;
  const bool viewEnds = size >= room;
  const uint32_t length = viewEnds ? room : size;
  char* const text = held_.data() + start_;
  const char behind = text[length];
  text[length] = 0;
  const LineBreak line = breaker_.BreakLine(Held(), length, textEnds || viewEnds);
  text[length] = behind;

  switch (line.end) {
    case End::kOpen:
      if (!textEnds && !viewEnds) return Step::kWait;
      return viewEnds ? ViewEnds(line, out) : TextEnds(line);
    case End::kNeverFits:
      // The page ends before it, and no page holds it or anything after it.
      pageBytes_ += line.length;
      EndPages();
      return Step::kNext;
    case End::kLineEnd:
      Emit(line.length, "", 0, LineChange::kNone, out);
      return Step::kNext;
    case End::kTabStop:
      return TabStop(line, textEnds, out);
    case End::kWrap:
    case End::kSplit:
      break;
  }
  LineChange change;
  if (!ChangeForWrap(line, textEnds, change)) return Step::kWait;
  const bool changed = change.keep > 0 || !change.added.empty();
  if (changed && (!paged_ || pageBytes_ + change.keep + change.added.size() <= kView)) {
    Emit(change.keep, change.added, change.skip, change.kind, out);
  } else {
    Emit(line.length, "", 0, LineChange::kNone, out);
  }
  return Step::kNext;
}

Typesetter::Step Typesetter::DropSpaces(bool textEnds) {
  // The view cut the last page inside a line: spaces that would start this one go.
  const uint32_t size = HeldSize();
  uint32_t spaces = 0;
  while (spaces < size && Held()[spaces] == ' ') ++spaces;
  if (spaces == size && !textEnds) return Step::kWait;
  start_ += spaces;
  dropSpaces_ = false;
  if (spaces > 0) ++counts_.spaces;
  return Step::kNext;
}

Typesetter::Step Typesetter::TextEnds(const LineBreak& line) {
  // The text ends on this line, and with it the last page: a character cut by the end is on
  // none. What is held is passed on as it is.
  pageBytes_ += line.length;
  EndPages();
  ++counts_.lines;
  return Step::kNext;
}

Typesetter::Step Typesetter::ViewEnds(const LineBreak& line, std::string& out) {
  if (line.length == 0 && pageBytes_ == 0) {
    passThrough_ = true;  // cannot happen with a view of 1280 bytes; never loop on it
    pagesKnown_ = false;
    return Step::kNext;
  }
  Emit(line.length, "", 0, LineChange::kNone, out);
  EndPage();  // the view has ended the page
  dropSpaces_ = true;
  return Step::kNext;
}

Typesetter::Step Typesetter::TabStop(const LineBreak& line, bool textEnds, std::string& out) {
  // On the page's last line the tab ends the page and is laid out again on the next.
  if (paged_ && lineInPage_ + 1 == linesPerPage_) {
    Emit(line.length - 1, "", 0, LineChange::kNone, out);
    return Step::kNext;
  }
  // Spaces after it would start the next line: they go.
  const uint32_t size = HeldSize();
  uint32_t spaces = 0;
  while (line.length + spaces < size && Held()[line.length + spaces] == ' ') ++spaces;
  if (spaces > 0 && line.length + spaces == size && !textEnds) return Step::kWait;
  tabStop_ = true;
  Emit(line.length, "", spaces, spaces > 0 ? LineChange::kSpace : LineChange::kNone, out);
  return Step::kNext;
}

bool Typesetter::ChangeForWrap(const LineBreak& line, bool textEnds, LineChange& change) {
  const uint32_t at = line.length;
  if (line.end == End::kWrap && Held()[at] == ' ') return SpaceToLineEnd(at, textEnds, change);
  if (pairs_) {
    if (line.end == End::kWrap) KeepMarksTogether(line, change);
    return true;
  }
  if (hyphenator_ && hyphenRun_ < kMostHyphenatedInARow) {
    bool wait = false;
    SplitWord(line, textEnds, change, wait);
    return !wait;
  }
  return true;
}

bool Typesetter::SpaceToLineEnd(uint32_t at, bool textEnds, LineChange& change) {
  const uint8_t* text = Held();
  const uint32_t size = HeldSize();
  uint32_t next = at;
  while (next < size && text[next] == ' ') ++next;
  if (next == size && !textEnds) return false;
  if (next + 1 == size && text[next] == '\r' && !textEnds) return false;
  change.keep = at;
  change.skip = next - at;
  if (next < size && (text[next] == '\n' || text[next] == '\r')) {
    // The text's own line end ends the line; the spaces before it go.
    const uint32_t end = text[next] == '\r' && next + 1 < size && text[next + 1] == '\n' ? 2 : 1;
    change.added.assign(reinterpret_cast<const char*>(text + next), end);
    change.skip += end;
  } else if (next < size) {
    change.added = LineEndBytes();
  }
  change.kind = LineChange::kSpace;
  return true;
}

bool Typesetter::KeepMarksTogether(const LineBreak& line, LineChange& change) {
  const uint8_t* text = Held();
  const uint32_t length = line.length;
  // Most lines need nothing: the mark after them does not close, and their last character (a
  // pair that is a word of its own, or the last byte of a run of ASCII) does not open.
  const uint32_t last = line.lastWordStart;
  const DecodedChar lastWord = Gb2312Decoder::Decode(text + last);
  const uint16_t lastCode = lastWord.length == 2 && last + 2 == length ? lastWord.code
                            : length > 0                               ? text[length - 1]
                                                                       : 0;
  if (!Holds(*closing_, Gb2312Decoder::Decode(text + length).code) && !Holds(*opening_, lastCode))
    return false;
  // The line's characters and where its words start, as the layout cuts them.
  std::vector<LineChar>& chars = lineChars_;
  chars.clear();
  bool afterBreak = true;
  for (uint32_t at = 0; at < length;) {
    const DecodedChar ch = Gb2312Decoder::Decode(text + at);
    const bool isBreak = Gb2312Decoder::IsBreak(ch.code);
    chars.push_back({at, ch.code, isBreak || afterBreak});
    afterBreak = isBreak;
    at += ch.length;
  }
  if (chars.empty()) return false;
  const uint16_t next = Gb2312Decoder::Decode(text + length).code;
  if (!Holds(*closing_, next) && !Holds(*opening_, chars.back().code)) return false;
  size_t moved = 0;
  for (size_t i = chars.size(); i-- > 1 && moved < kMostMovedWords;) {
    if (!chars[i].startsWord) continue;
    if (chars[i].code != ' ') ++moved;  // spaces move on with the words they stand between
    if (Holds(*closing_, chars[i].code) || chars[i].code == ' ' ||
        Holds(*opening_, chars[i - 1].code))
      continue;
    change.keep = chars[i].at;
    change.added = LineEndBytes();
    change.kind = LineChange::kMark;
    return true;
  }
  return false;
}

bool Typesetter::SplitWord(const LineBreak& line, bool textEnds, LineChange& change, bool& wait) {
  const uint8_t* text = Held();
  const uint32_t size = HeldSize();
  const uint32_t start = line.wordStart;
  const int room = layout_.GetRect().width - line.wordPen;
  const int hyphen = widths_['-'];
  // Most lines end before a word that could not be split anyway: a split keeps at least the
  // word's first two bytes before its hyphen.
  if (start + 1 >= size || widths_[text[start]] + widths_[text[start + 1]] + hyphen > room)
    return false;
  uint32_t end = start;
  while (end < size && !SingleByteDecoder::IsBreak(text[end])) ++end;
  if (end == size && !textEnds) {
    wait = true;
    return false;
  }
  const std::string_view word(reinterpret_cast<const char*>(text + start), end - start);
  auto letter = [&](size_t i) { return hyphenator_->IsLetter(static_cast<uint8_t>(word[i])); };
  size_t first = 0, last = word.size();
  while (first < word.size() && !letter(first)) ++first;
  while (last > first && !letter(last - 1)) --last;
  if (last - first < 5) return false;  // two letters, a hyphen, three letters at the least
  before_.assign(word.size() + 1, 0);
  letters_.assign(word.size() + 1, 0);
  for (size_t i = 0; i < word.size(); ++i) {
    const auto byte = static_cast<uint8_t>(word[i]);
    if (byte >= '0' && byte <= '9') return false;
    const bool inside = i >= first && i < last;
    if (inside ? !letter(i) && byte != '-' && !IsApostrophe(byte) : IsNonWordByte(byte))
      return false;
    before_[i + 1] = before_[i] + widths_[byte];
    letters_[i + 1] = letters_[i] + (inside && letter(i) ? 1 : 0);
  }
  size_t best = 0;
  bool bestAddsHyphen = false;
  auto consider = [&](size_t split, bool addsHyphen) {
    if (split > best && before_[split] + (addsHyphen ? hyphen : 0) <= room) {
      best = split;
      bestAddsHyphen = addsHyphen;
    }
  };
  for (size_t i = first; i < last;) {
    if (!letter(i)) {
      // After a hyphen of the word's own, between letters: only the line end goes in.
      if (word[i] == '-' && letter(i - 1) && letter(i + 1) && letters_[i] >= 2 &&
          letters_[last] - letters_[i + 1] >= 3)
        consider(i + 1, false);
      ++i;
      continue;
    }
    size_t runEnd = i;
    while (runEnd < last && letter(runEnd)) ++runEnd;
    // Only a run whose first two letters and a hyphen fit can be split to any use.
    if (runEnd - i >= 5 && before_[i + 2] + hyphen <= room) {
      const std::vector<bool>& points = hyphenator_->Points(word.substr(i, runEnd - i));
      for (size_t j = 1; j + 3 < runEnd - i; ++j)
        if (points[j]) consider(i + j + 1, true);
    }
    i = runEnd;
  }
  if (best == 0) return false;
  change.keep = start + static_cast<uint32_t>(best);
  change.added = (bestAddsHyphen ? "-" : "") + LineEndBytes();
  change.kind = LineChange::kHyphen;
  return true;
}

void Typesetter::Emit(uint32_t length, std::string_view added, uint32_t skip, LineChange::Kind kind,
                      std::string& out) {
  const auto outLength = static_cast<uint32_t>(length + added.size());
  if (!paged_) {
    records_.push_back({static_cast<uint32_t>(heldBase_ + start_),
                        static_cast<uint32_t>(out.size()), outLength, kind, tabStop_});
  }
  tabStop_ = false;
  out.append(held_, start_, length);
  out.append(added);
  start_ += length + skip;
  CountLine(outLength, kind);
}

void Typesetter::CountLine(uint32_t length, LineChange::Kind kind) {
  ++counts_.lines;
  if (kind == LineChange::kSpace) ++counts_.spaces;
  if (kind == LineChange::kMark) ++counts_.marks;
  if (kind == LineChange::kHyphen) {
    ++counts_.hyphenated;
    ++hyphenRun_;
  } else {
    hyphenRun_ = 0;
  }
  if (!paged_) return;
  pageBytes_ += length;
  if (++lineInPage_ == linesPerPage_ || pageBytes_ >= kView) EndPage();
}

void Typesetter::Absorb(const Typesetter& ahead, std::string_view text, const std::string& aheadOut,
                        std::string& out) {
  const std::vector<LineRecord>& lines = ahead.records_;
  const size_t laidOut = ahead.heldBase_ + ahead.start_;  // the text its lines hold
  size_t taken = 0;
  // Only a typesetter at the start of a line, laying out, can go on with the lines ahead.
  if (!CanLookAhead()) {
    Feed(text, out);
    return;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const LineRecord& line = lines[i];
    const size_t next = i + 1 < lines.size() ? lines[i + 1].in : laidOut;
    // What the line's layout may have looked at: the line, then spaces and the word after it
    // (a pair, or a run of bytes up to a break), and a byte more (a CR's LF).
    size_t looked = next;
    while (looked < text.size() && text[looked] == ' ') ++looked;
    if (looked < text.size() && pairs_ && static_cast<uint8_t>(text[looked]) >= 0x80) {
      looked += 2;
    } else {
      while (looked < text.size() &&
             !SingleByteDecoder::IsBreak(static_cast<uint8_t>(text[looked])))
        ++looked;
    }
    looked += 2;
    // Where a page ends on a tab stop, or its view ends near the line, the lines differ.
    if (line.tabStop && lineInPage_ + 1 == linesPerPage_) break;
    if (pageBytes_ + (looked - line.in) >= kView) break;
    out.append(aheadOut, line.outStart, line.outLength);
    CountLine(line.outLength, line.kind);
    ++counts_.ahead;
    taken = next;
  }
  if (taken < text.size()) Feed(text.substr(taken), out);
}

void Typesetter::EndPage() {
  if (pageBytes_ > 0) pages_.push_back(pageBytes_);
  pageBytes_ = 0;
  lineInPage_ = 0;
}

void Typesetter::EndPages() {
  EndPage();
  passThrough_ = true;
}

}  // namespace tavolin
