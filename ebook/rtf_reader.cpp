#include "ebook/rtf_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ebook/ascii_case.h"
#include "ebook/markup_document.h"  // CollapseSpace
#include "ebook/office_text.h"
#include "platform/binary_file.h"
#include "platform/failure.h"
#include "platform/text_codec.h"

namespace tavolin {
namespace {

constexpr size_t kReadPiece = 1 << 16;
constexpr size_t kWordLetters = 32;  // a control word's letters beyond these are ignored
// A title, an author, a list marker or a style's name is held up to this many bytes; what a
// damaged file has beyond them is dropped.
constexpr size_t kFieldBytes = 4096;

// ASCII only, whatever the locale: RTF's syntax is ASCII.
bool IsLetter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}
int HexValue(int c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The file, a piece at a time.
class ByteStream {
 public:
  explicit ByteStream(int fd) : fd_(fd), buffer_(kReadPiece, '\0') {}
  ~ByteStream() {
    if (fd_ >= 0) close(fd_);
  }
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // The next byte, or -1 at the end (or after a failed read: Error()).
  int Next() {
    if (at_ == end_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[at_++]);
  }
  // Gives the byte that Next() returned last back.
  void Back() {
    if (at_ > 0) --at_;
  }
  // Passes over `count` bytes (\binN's data).
  void Skip(uint64_t count) {
    while (count > 0) {
      if (at_ == end_ && !Fill()) return;
      const size_t take = static_cast<size_t>(std::min<uint64_t>(count, end_ - at_));
      at_ += take;
      count -= take;
    }
  }
  uint64_t Offset() const { return offset_ + at_; }
  int Error() const { return error_; }

 private:
  bool Fill() {
    offset_ += end_;
    at_ = end_ = 0;
    const ssize_t n = ReadSome(fd_, buffer_.data(), buffer_.size());
    if (n < 0) error_ = errno;
    if (n <= 0) return false;
    end_ = static_cast<size_t>(n);
    return true;
  }

  int fd_;
  std::string buffer_;
  size_t at_ = 0, end_ = 0;
  uint64_t offset_ = 0;  // of the buffer's first byte
  int error_ = 0;
};

// Where the text of a group goes.
enum class Dest : uint8_t {
  kText,        // the document's text
  kSkip,        // nothing inside is text
  kFontTable,   // fonts' numbers, charsets and code pages
  kStyleSheet,  // styles' numbers, outline levels and names
  kInfo,        // the document's information; its title and authors
  kTitle,
  kAuthor,
  kListText,  // the marker of a list paragraph, as the writer rendered it
  kFootnote,
  kShape,  // a drawn shape's properties, no text but that of its text box
};

// The state that a group keeps and that its end restores.
struct Group {
  Dest dest = Dest::kText;
  int font = -1;  // -1: the default font
  int uc = 1;     // bytes of fallback after each \uN
  bool hidden = false;
  bool deleted = false;
  int style = 0;
  int outline = -1;
  bool inTable = false;
  int styleEntry = 0;  // in the style sheet: the style being defined (-1 a character style)
};

enum class Word : uint8_t {
  kUnknown,
  kDestination,  // a destination that is no text
  kFontTable,
  kStyleSheet,
  kInfo,
  kTitle,
  kAuthor,
  kListText,
  kFootnote,
  kShape,
  kShapeText,
  kEndnoteMark,
  kPar,
  kLine,
  kPage,
  kTab,
  kCell,
  kRow,
  kChar,  // a character of its own (\emdash, \bullet ...)
  kNoteMark,
  kFont,
  kDefaultFont,
  kFontCharset,
  kCodePage,
  kAnsiCodePage,
  kAnsi,
  kMac,
  kPc,
  kPca,
  kUc,
  kU,
  kHidden,
  kDeleted,
  kPlain,
  kPard,
  kStyle,
  kOtherStyle,
  kOutlineLevel,
  kInTable,
  kBin,
};

struct WordInfo {
  Word word;
  const char* text = nullptr;  // kChar's character
};

const WordInfo& Lookup(std::string_view name) {
  static const std::unordered_map<std::string_view, WordInfo> kWords = [] {
    std::unordered_map<std::string_view, WordInfo> words = {
        {"fonttbl", {Word::kFontTable}},
        {"stylesheet", {Word::kStyleSheet}},
        {"info", {Word::kInfo}},
        {"title", {Word::kTitle}},
        {"author", {Word::kAuthor}},
        {"listtext", {Word::kListText}},
        {"pntext", {Word::kListText}},
        {"footnote", {Word::kFootnote}},
        {"ftnalt", {Word::kEndnoteMark}},
        {"shpinst", {Word::kShape}},
        {"shptxt", {Word::kShapeText}},
        {"par", {Word::kPar}},
        {"line", {Word::kLine}},
        {"page", {Word::kPage}},
        {"sect", {Word::kPage}},
        {"column", {Word::kPage}},
        {"tab", {Word::kTab}},
        {"cell", {Word::kCell}},
        {"nestcell", {Word::kCell}},
        {"row", {Word::kRow}},
        {"chftn", {Word::kNoteMark}},
        {"f", {Word::kFont}},
        {"deff", {Word::kDefaultFont}},
        {"fcharset", {Word::kFontCharset}},
        {"cpg", {Word::kCodePage}},
        {"ansicpg", {Word::kAnsiCodePage}},
        {"ansi", {Word::kAnsi}},
        {"mac", {Word::kMac}},
        {"pc", {Word::kPc}},
        {"pca", {Word::kPca}},
        {"uc", {Word::kUc}},
        {"u", {Word::kU}},
        {"v", {Word::kHidden}},
        {"deleted", {Word::kDeleted}},
        {"plain", {Word::kPlain}},
        {"pard", {Word::kPard}},
        {"s", {Word::kStyle}},
        {"cs", {Word::kOtherStyle}},
        {"ds", {Word::kOtherStyle}},
        {"ts", {Word::kOtherStyle}},
        {"outlinelevel", {Word::kOutlineLevel}},
        {"intbl", {Word::kInTable}},
        {"bin", {Word::kBin}},
        {"emdash", {Word::kChar, "\u2014"}},
        {"endash", {Word::kChar, "\u2013"}},
        {"bullet", {Word::kChar, "\u2022"}},
        {"lquote", {Word::kChar, "\u2018"}},
        {"rquote", {Word::kChar, "\u2019"}},
        {"ldblquote", {Word::kChar, "\u201C"}},
        {"rdblquote", {Word::kChar, "\u201D"}},
        {"emspace", {Word::kChar, " "}},
        {"enspace", {Word::kChar, " "}},
        {"qmspace", {Word::kChar, " "}},
    };
    // Destinations that hold no text of the document: tables of the file, pictures (and the
    // rendering of a shape for readers that do not know shapes), headers and footers, index and
    // contents entries, annotations, the note separators, old list numbering, a field's
    // instruction, the fallback of nested tables.
    for (const char* name :
         {"colortbl",   "filetbl",  "revtbl",       "listtable",  "listoverridetable",
          "rsidtbl",    "pgdsctbl", "pict",         "nonshppict", "shprslt",
          "header",     "headerl",  "headerr",      "headerf",    "footer",
          "footerl",    "footerr",  "footerf",      "xe",         "tc",
          "tcn",        "txe",      "rxe",          "bxe",        "pxe",
          "annotation", "atnid",    "atnauthor",    "atndate",    "atnref",
          "atrfstart",  "atrfend",  "ftnsep",       "ftnsepc",    "ftncn",
          "aftnsep",    "aftnsepc", "aftncn",       "pn",         "pntxta",
          "pntxtb",     "fldinst",  "nonesttables", "template",   "userprops",
          "do",         "docvar"})
      words.emplace(name, WordInfo{Word::kDestination});
    return words;
  }();
  static const WordInfo kUnknown{Word::kUnknown};
  const auto found = kWords.find(name);
  return found == kWords.end() ? kUnknown : found->second;
}

// The code page of a font's charset (its Windows number); 0: the document's.
int CharsetCodePage(int charset) {
  static const std::map<int, int> kPages = {
      {0, 1252},   {77, 10000}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},
      {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
      {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {254, 437},  {255, 850}};
  const auto found = kPages.find(charset);
  return found == kPages.end() ? 0 : found->second;
}

std::string IconvName(int codePage) {
  if (codePage == 10000) return "MACINTOSH";
  if (codePage == 1361) return "JOHAB";
  return "CP" + std::to_string(codePage);
}

bool IsHeadingName(std::string name) {
  name = AsciiLower(CollapseSpace(name));
  if (!name.empty() && name.back() == ';') name.pop_back();
  name = CollapseSpace(name);
  if (name == "title") return true;
  return name.size() == 9 && name.rfind("heading ", 0) == 0 && name[8] >= '1' && name[8] <= '9';
}

// A rendered list marker as the other readers write markers: a bullet of any shape is "- ",
// a number or letter keeps its text ("1.", "a)").
// Whether `c` may be a bullet: no letter or digit of any script. Symbol fonts' glyphs are in the
// private-use block; "·" and "§" are how a symbol font's bullets decode as Latin text.
bool IsBulletLike(char32_t c) {
  if (c < 0x80) return !IsLetter(static_cast<int>(c)) && !IsDigit(static_cast<int>(c));
  const bool enclosedNumber = c >= 0x2460 && c <= 0x24FF;
  return c == 0xA7 || c == 0xB7 || (c >= 0x2000 && c <= 0x2BFF && !enclosedNumber) ||
         (c >= 0xE000 && c <= 0xF8FF);
}

std::string ListMarker(const std::string& rendered) {
  const std::string marker = CollapseSpace(rendered);
  if (marker.empty()) return std::string();
  std::u32string characters;
  DecodeUtf8(marker, characters);
  bool bullet = true;
  for (char32_t c : characters) bullet = bullet && IsBulletLike(c);
  // "o" is the usual bullet of a second level.
  return bullet || marker == "o" ? "- " : marker + " ";
}

struct Font {
  int charset = -1;
  int codePage = 0;
};

struct RtfNote {
  NoteKind kind;
  int number;
  std::string text;  // its lines
};

class RtfReader {
 public:
  RtfReader(const std::string& path, int fd, const EbookReadOptions& options, CTextWriter& writer,
            EbookInfo& info, bool infoOnly)
      : path_(path),
        in_(fd),
        options_(options),
        writer_(writer),
        text_(writer),
        info_(info),
        infoOnly_(infoOnly) {}

  bool Run(std::string* failure);

 private:
  Group& Top() { return groups_.back(); }
  bool Push(std::string* failure);
  void Pop();
  void EndDestination(Dest dest);
  void ControlWord();
  void ControlSymbol(int c);
  void Keyword(std::string_view name, bool hasParam, long param);
  bool Destination(Word word);
  void Encoding(Word word, int value);
  void Formatting(Word word, bool hasParam, long param);
  void Structure(Word word);
  void Byte(int byte);
  void Flush();
  void Emit(std::string_view utf8);
  void Unicode(long param);
  void BodyText(std::string_view utf8);
  void OpenParagraph();
  void CloseParagraph();
  void CloseRow();
  void StartNote();
  void WriteHeader();
  void WriteNotes();
  bool IsHeading(const Group& group) const;
  int CodePage() const;

  const std::string& path_;
  ByteStream in_;
  const EbookReadOptions& options_;
  CTextWriter& writer_;
  OfficeText text_;
  EbookInfo& info_;
  const bool infoOnly_;

  std::vector<Group> groups_;
  bool started_ = false;  // the first group was opened
  bool stop_ = false;
  std::string fault_;       // why the reading stopped early, when it failed
  bool ignorable_ = false;  // \* came before the next control word
  int ucSkip_ = 0;          // fallback bytes still to skip after \uN
  char32_t highSurrogate_ = 0;
  std::string pending_;  // bytes in the current code page, not yet decoded
  std::map<int, TextCodec> codecs_;

  int ansiCodePage_ = 1252;
  int defaultFont_ = 0;
  int fontEntry_ = 0;
  std::map<int, Font> fonts_;
  struct Style {
    std::string name;
    int outline = -1;
  };
  std::map<int, Style> styles_;

  BookTitle book_;
  bool headerWritten_ = false;
  std::string field_;  // the title or author being read, the list marker being rendered
  std::string listMarker_;
  bool paragraphOpen_ = false;
  bool rowOpen_ = false;
  bool cellOpen_ = false;

  int noteNumber_ = 0;  // the number of the reference just written, for the note that follows
  std::optional<NoteCapture> capture_;
  RtfNote note_{NoteKind::kFootnote, 0, {}};
  std::vector<RtfNote> notes_;
  uint64_t noteBytes_ = 0;
};

bool RtfReader::Run(std::string* failure) {
  while (!stop_) {
    const int c = in_.Next();
    if (c < 0) break;
    if (c == '{') {
      Flush();
      if (!Push(failure)) return false;
    } else if (c == '}') {
      Flush();
      if (!groups_.empty()) Pop();
      if (groups_.empty() && started_) break;  // the document's group is closed
    } else if (groups_.empty()) {
      continue;  // nothing outside the document's group is read
    } else if (c == '\\') {
      ControlWord();
    } else if (c != '\r' && c != '\n') {
      Byte(c);
    }
  }
  if (!fault_.empty()) return Fail(failure, fault_);
  if (in_.Error() != 0)
    return Fail(failure, "cannot read " + path_ + ": " + std::strerror(in_.Error()));
  Flush();
  while (!groups_.empty()) Pop();  // a file cut off inside its groups is read to its end
  info_.title = book_.title;
  info_.authors = book_.authors;
  if (infoOnly_) return true;
  WriteHeader();
  CloseParagraph();
  CloseRow();
  WriteNotes();
  return true;
}

bool RtfReader::Push(std::string* failure) {
  if (groups_.size() >= kRtfMaxDepth)
    return Fail(failure, path_ + ": its groups nest deeper than " + std::to_string(kRtfMaxDepth) +
                             " (at byte " + std::to_string(in_.Offset()) +
                             "); the file is damaged");
  if (!started_) {
    started_ = true;
    groups_.emplace_back();
    return true;
  }
  ucSkip_ = 0;
  const Group outer = Top();
  groups_.push_back(outer);
  // Each group in the style sheet defines one style; one without \sN is the Normal style.
  if (Top().dest == Dest::kStyleSheet) Top().styleEntry = 0;
  return true;
}

void RtfReader::Pop() {
  ucSkip_ = 0;
  const Dest dest = Top().dest;
  groups_.pop_back();
  const Dest outer = groups_.empty() ? Dest::kSkip : Top().dest;
  if (dest != outer) EndDestination(dest);
}

void RtfReader::EndDestination(Dest dest) {
  switch (dest) {
    case Dest::kTitle:
      if (book_.title.empty()) book_.title = CollapseSpace(field_);
      break;
    case Dest::kAuthor:
      // Some writers repeat the author where the last editor belongs: the first one counts.
      if (book_.authors.empty()) book_.authors = SplitAuthors(field_);
      break;
    case Dest::kListText:
      listMarker_ = ListMarker(field_);
      break;
    case Dest::kInfo:
      if (infoOnly_) stop_ = true;
      break;
    case Dest::kFootnote:
      note_.text = capture_->Finish();
      noteBytes_ += note_.text.size();
      if (noteBytes_ > options_.limits.entryBytes) {
        fault_ = path_ + ": its notes hold more than " +
                 std::to_string(options_.limits.entryBytes >> 20) + " MB of text";
        stop_ = true;
      }
      notes_.push_back(std::move(note_));
      capture_.reset();
      break;
    default:
      break;
  }
  field_.clear();
}

void RtfReader::ControlWord() {
  int c = in_.Next();
  if (c < 0) return;
  if (!IsLetter(c)) return ControlSymbol(c);
  char name[kWordLetters + 1];
  size_t length = 0;
  while (IsLetter(c)) {
    if (length < kWordLetters) name[length++] = static_cast<char>(c);
    c = in_.Next();
  }
  bool negative = false, hasParam = false;
  long param = 0;
  if (c == '-') {
    negative = true;
    c = in_.Next();
  }
  while (IsDigit(c)) {
    hasParam = true;
    if (param < 1000000000L) param = param * 10 + (c - '0');
    c = in_.Next();
  }
  if (c >= 0 && c != ' ') in_.Back();  // a space ends the word; anything else is the next token
  Keyword(std::string_view(name, length), hasParam, negative ? -param : param);
}

void RtfReader::ControlSymbol(int c) {
  if (c == '\'') {
    int value = 0;
    for (int digit = 0; digit < 2; ++digit) {
      const int h = in_.Next();
      if (HexValue(h) < 0) {
        if (h >= 0) in_.Back();
        return;
      }
      value = value * 16 + HexValue(h);
    }
    return Byte(value);
  }
  if (c == '\\' || c == '{' || c == '}') return Byte(c);
  if (c == '*') {
    ignorable_ = true;
    return;
  }
  Flush();
  if (ucSkip_ > 0) {
    --ucSkip_;
    return;
  }
  if (c == '~') return Emit("\u00A0");
  if (c == '_') return Emit("-");
  if (c == '\n' || c == '\r') return Structure(Word::kPar);
}

void RtfReader::Keyword(std::string_view name, bool hasParam, long param) {
  Flush();
  const bool ignorable = ignorable_;
  ignorable_ = false;
  const WordInfo& info = Lookup(name);
  if (info.word == Word::kBin) {
    in_.Skip(hasParam && param > 0 ? static_cast<uint64_t>(param) : 0);
    if (ucSkip_ > 0) --ucSkip_;
    return;
  }
  if (info.word != Word::kU && ucSkip_ > 0) {
    --ucSkip_;  // a control word in the fallback counts as one of its bytes
    return;
  }
  if (Top().dest == Dest::kSkip) return;
  if (Destination(info.word)) return;
  if (ignorable && info.word == Word::kUnknown) {
    Top().dest = Dest::kSkip;  // a destination this reader does not know
    return;
  }
  if (info.word == Word::kU) return Unicode(param);
  if (info.word == Word::kChar) return Emit(info.text);
  Encoding(info.word, static_cast<int>(param));
  Formatting(info.word, hasParam, param);
  Structure(info.word);
}

// A control word that starts a destination: where the group's text goes from here on.
bool RtfReader::Destination(Word word) {
  Group& group = Top();
  switch (word) {
    case Word::kDestination:
      group.dest = Dest::kSkip;
      return true;
    case Word::kFontTable:
      group.dest = Dest::kFontTable;
      return true;
    case Word::kStyleSheet:
      group.dest = Dest::kStyleSheet;
      return true;
    case Word::kInfo:
      group.dest = Dest::kInfo;
      return true;
    case Word::kTitle:
    case Word::kAuthor:
      if (group.dest != Dest::kInfo) return false;
      group.dest = word == Word::kTitle ? Dest::kTitle : Dest::kAuthor;
      return true;
    case Word::kListText:
      group.dest = group.dest == Dest::kText ? Dest::kListText : Dest::kSkip;
      return true;
    case Word::kShape:
      group.dest = group.dest == Dest::kText ? Dest::kShape : Dest::kSkip;
      return true;
    case Word::kShapeText:
      // A text box's paragraphs are lines of their own, also where it is anchored inside one.
      if (group.dest == Dest::kShape) {
        group.dest = Dest::kText;
        CloseParagraph();
      }
      return true;
    case Word::kFootnote:
      if (group.dest != Dest::kText) {
        group.dest = Dest::kSkip;
        return true;
      }
      group.dest = Dest::kFootnote;
      StartNote();
      return true;
    default:
      return false;
  }
}

// Fonts and code pages.
void RtfReader::Encoding(Word word, int value) {
  Group& group = Top();
  switch (word) {
    case Word::kFont:
      if (group.dest == Dest::kFontTable) {
        fontEntry_ = value;
      } else {
        group.font = value;
      }
      break;
    case Word::kFontCharset:
      if (group.dest == Dest::kFontTable) fonts_[fontEntry_].charset = value;
      break;
    case Word::kCodePage:
      if (group.dest == Dest::kFontTable) fonts_[fontEntry_].codePage = value;
      break;
    case Word::kDefaultFont:
      defaultFont_ = value;
      break;
    case Word::kAnsiCodePage:
      if (value > 0) ansiCodePage_ = value;
      break;
    case Word::kAnsi:
      ansiCodePage_ = 1252;
      break;
    case Word::kMac:
      ansiCodePage_ = 10000;
      break;
    case Word::kPc:
      ansiCodePage_ = 437;
      break;
    case Word::kPca:
      ansiCodePage_ = 850;
      break;
    case Word::kUc:
      group.uc = value < 0 ? 0 : value;
      break;
    default:
      break;
  }
}

// The character and paragraph properties that the text depends on.
void RtfReader::Formatting(Word word, bool hasParam, long param) {
  Group& group = Top();
  const int value = static_cast<int>(param);
  switch (word) {
    case Word::kHidden:
      group.hidden = !hasParam || value != 0;
      break;
    case Word::kDeleted:
      group.deleted = !hasParam || value != 0;
      break;
    case Word::kPlain:
      group.hidden = group.deleted = false;
      group.font = -1;
      break;
    case Word::kPard:
      group.style = 0;
      group.outline = -1;
      group.inTable = false;
      break;
    case Word::kStyle:
      if (group.dest == Dest::kStyleSheet) {
        group.styleEntry = value;
      } else {
        group.style = value;
      }
      break;
    case Word::kOtherStyle:
      if (group.dest == Dest::kStyleSheet) group.styleEntry = -1;
      break;
    case Word::kOutlineLevel:
      if (group.dest == Dest::kStyleSheet && group.styleEntry >= 0) {
        styles_[group.styleEntry].outline = value;
      } else {
        group.outline = value;
      }
      break;
    case Word::kInTable:
      group.inTable = true;
      break;
    case Word::kEndnoteMark:
      if (group.dest == Dest::kFootnote) note_.kind = NoteKind::kEndnote;
      break;
    default:
      break;
  }
}

// Paragraph and table boundaries, tabs and note references.
void RtfReader::Structure(Word word) {
  const Dest dest = Top().dest;
  if (dest == Dest::kFootnote && capture_) {
    CTextWriter& note = capture_->Text().Writer();
    if (word == Word::kPar || word == Word::kPage || word == Word::kRow) note.EndBlock();
    if (word == Word::kLine) note.LineBreak();
    if (word == Word::kTab || word == Word::kCell) note.Text(" ");
    return;
  }
  if (word == Word::kTab) return Emit(" ");
  if (dest != Dest::kText) return;
  switch (word) {
    case Word::kPar:
      CloseParagraph();
      listMarker_.clear();
      noteNumber_ = 0;
      return;
    case Word::kLine:
      if (paragraphOpen_) text_.LineBreak();
      return;
    case Word::kPage:
      if (paragraphOpen_) text_.PageBreak();
      return;
    case Word::kCell:
      if (!rowOpen_) {
        CloseParagraph();
        text_.BeginRow();
        rowOpen_ = true;
      }
      if (!cellOpen_) text_.BeginCell();
      CloseParagraph();
      text_.EndCell();
      cellOpen_ = false;
      return;
    case Word::kRow:
      CloseRow();
      return;
    case Word::kNoteMark:
      if (Top().hidden || Top().deleted) return;
      OpenParagraph();
      noteNumber_ = text_.NoteReference();
      return;
    default:
      return;
  }
}

void RtfReader::Byte(int byte) {
  if (ucSkip_ > 0) {
    --ucSkip_;
    return;
  }
  const Dest dest = Top().dest;
  if (dest == Dest::kStyleSheet) {
    const int entry = Top().styleEntry;
    if (entry < 0) return;
    std::string& name = styles_[entry].name;
    if (name.size() < kFieldBytes) name += static_cast<char>(byte);
    return;
  }
  if (dest == Dest::kSkip || dest == Dest::kFontTable) return;
  if (byte == '\t') {
    Flush();
    return Emit(" ");
  }
  if (byte < 0x20) return;
  pending_ += static_cast<char>(byte);
}

int RtfReader::CodePage() const {
  const int number =
      groups_.empty() || groups_.back().font < 0 ? defaultFont_ : groups_.back().font;
  const auto font = fonts_.find(number);
  if (font != fonts_.end()) {
    if (font->second.codePage > 0) return font->second.codePage;
    const int page = CharsetCodePage(font->second.charset);
    if (page > 0) return page;
  }
  return ansiCodePage_;
}

void RtfReader::Flush() {
  if (pending_.empty()) return;
  bool ascii = true;
  for (char c : pending_) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    Emit(pending_);
  } else {
    // An encoding the user named stands for every code page the file names.
    const bool named = !options_.encoding.empty();
    const int page = named ? 0 : CodePage();
    auto codec = codecs_.find(page);
    if (codec == codecs_.end()) {
      TextCodec opened("UTF-8", named ? options_.encoding : IconvName(page));
      if (!opened.IsOpen()) opened = TextCodec("UTF-8", "CP1252");
      codec = codecs_.emplace(page, std::move(opened)).first;
    }
    codec->second.Reset();
    Emit(codec->second.ConvertReplacing(pending_, "\uFFFD"));
  }
  pending_.clear();
}

void RtfReader::Unicode(long param) {
  ucSkip_ = Top().uc;
  char32_t c = static_cast<char32_t>(param < 0 ? param + 65536 : param);
  if (IsHighSurrogate(c)) {
    highSurrogate_ = c;
    return;
  }
  if (IsLowSurrogate(c)) {
    if (highSurrogate_ == 0) return Emit("\uFFFD");
    c = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (c - 0xDC00);
  }
  highSurrogate_ = 0;
  if (c < 0x20 || c > 0x10FFFF) return;
  std::string utf8;
  AppendUtf8(c, utf8);
  Emit(utf8);
}

void RtfReader::Emit(std::string_view utf8) {
  const Group& group = Top();
  switch (group.dest) {
    case Dest::kText:
      if (!group.hidden && !group.deleted) BodyText(utf8);
      return;
    case Dest::kFootnote:
      if (!group.hidden && !group.deleted && capture_) capture_->Text().Writer().Text(utf8);
      return;
    case Dest::kTitle:
    case Dest::kAuthor:
    case Dest::kListText:
      if (field_.size() < kFieldBytes) field_ += utf8;
      return;
    default:
      return;
  }
}

void RtfReader::BodyText(std::string_view utf8) {
  // White space between the groups of the header is no text yet.
  if (!paragraphOpen_ && utf8.find_first_not_of(" \t\u00A0") == std::string_view::npos) return;
  if (infoOnly_) {
    stop_ = true;  // the title and authors come before the text
    return;
  }
  WriteHeader();
  OpenParagraph();
  writer_.Text(utf8);
}

void RtfReader::WriteHeader() {
  if (headerWritten_) return;
  headerWritten_ = true;
  writer_.Header(book_);
}

void RtfReader::OpenParagraph() {
  WriteHeader();
  const Group& group = Top();
  if (group.inTable) {
    if (!rowOpen_) {
      CloseParagraph();
      text_.BeginRow();
      rowOpen_ = true;
    }
    if (!cellOpen_) {
      text_.BeginCell();
      cellOpen_ = true;
    }
  } else if (rowOpen_) {
    CloseRow();
  }
  if (paragraphOpen_) return;
  text_.BeginParagraph(!group.inTable && IsHeading(group), std::move(listMarker_));
  listMarker_.clear();
  paragraphOpen_ = true;
}

void RtfReader::CloseParagraph() {
  if (!paragraphOpen_) return;
  text_.EndParagraph();
  paragraphOpen_ = false;
}

void RtfReader::CloseRow() {
  CloseParagraph();
  if (cellOpen_) text_.EndCell();
  cellOpen_ = false;
  if (rowOpen_) text_.EndRow();
  rowOpen_ = false;
}

bool RtfReader::IsHeading(const Group& group) const {
  if (group.outline >= 0) return group.outline <= 8;
  const auto style = styles_.find(group.style);
  if (style == styles_.end()) return false;
  return IsHeadingName(style->second.name) ||
         (style->second.outline >= 0 && style->second.outline <= 8);
}

// A note's text is held until the end; its reference came just before it ("{\chftn}"), or
// the note has a mark of its own and no number.
void RtfReader::StartNote() {
  note_ = {NoteKind::kFootnote, noteNumber_, {}};
  noteNumber_ = 0;
  capture_.emplace();
}

void RtfReader::WriteNotes() {
  for (const NoteKind kind : {NoteKind::kFootnote, NoteKind::kEndnote})
    for (const RtfNote& note : notes_) {
      if (note.kind == kind) text_.WriteNote(kind, note.number, note.text);
    }
}

}  // namespace

bool IsRtf(std::string_view head) {
  return head.rfind("{\\rtf", 0) == 0;
}

bool IsRtf(const FormatProbe& probe) {
  return IsRtf(probe.Head());
}

bool ReadRtf(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
             EbookInfo& info, bool infoOnly, std::string* failure) {
  int error = 0;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return Fail(failure, "cannot read " + path + ": " + ErrorText(error));
  char head[5] = {};
  const int64_t n = ReadAt(fd, 0, head, sizeof head, error);
  if (n != static_cast<int64_t>(sizeof head) || !IsRtf(std::string_view(head, sizeof head))) {
    close(fd);
    return Fail(failure, path + " is not an RTF document (it does not start with {\\rtf)");
  }
  return RtfReader(path, fd, options, writer, info, infoOnly).Run(failure);
}

}  // namespace tavolin
