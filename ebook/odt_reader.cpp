#include "ebook/odt_reader.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ebook/ascii_case.h"
#include "ebook/markup_document.h"
#include "ebook/office_text.h"
#include "ebook/xml_events.h"
#include "platform/failure.h"

namespace tavolin {
namespace {

constexpr char kOffice[] = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr char kText[] = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr char kTable[] = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr char kStyle[] = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr char kDraw[] = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
constexpr char kSvg[] = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";
constexpr char kMeta[] = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";
constexpr char kMathMl[] = "http://www.w3.org/1998/Math/MathML";

constexpr int kLevels = 10;
constexpr int kUnset = INT_MIN;
constexpr int kChainLimit = 32;

bool IsTrue(std::string_view value) {
  return value == "true";
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The paragraph and text styles and the list styles of styles.xml and of content.xml's
// automatic styles, read from their events.
class OdtStyles : public XmlEvents {
 public:
  void Open(std::string_view name, std::string_view uri, const XmlAttributes& attributes) override {
    if (uri == kStyle && name == "style") {
      style_ = attributes.Value("name");
      StyleInfo& style = styles_[style_];
      style = StyleInfo{};
      style.parent = attributes.Value("parent-style-name");
      const std::string_view display = attributes.Value("display-name");
      style.title = AsciiLower(display.empty() ? std::string_view(style_) : display) == "title";
    } else if (uri == kStyle && name == "text-properties" && !style_.empty()) {
      if (attributes.Value("display") == "none") styles_[style_].hidden = true;
    } else if (uri == kText && name == "list-style") {
      list_ = attributes.Value("name");
      lists_[list_] = {};
    } else if (uri == kText && !list_.empty() && name.rfind("list-level-style-", 0) == 0) {
      const int level = NumberIn(attributes.Value("level"), 0);
      if (level < 1 || level > kLevels) return;
      Level& at = lists_[list_][level - 1];
      at.bullet = name != "list-level-style-number";
      at.none = !at.bullet && attributes.Value("num-format").empty();
      at.start = NumberIn(attributes.Value("start-value"), 1);
    }
  }
  void Close(std::string_view name, std::string_view uri) override {
    if (uri == kStyle && name == "style") style_.clear();
    if (uri == kText && name == "list-style") list_.clear();
  }
  void Characters(std::string_view) override {}

  // A style named Title (or based on it) makes a paragraph a heading.
  bool IsTitle(std::string_view name) const {
    bool title = false;
    Chain(name, [&](const StyleInfo& style) { return !(title = style.title); });
    return title;
  }
  bool IsHidden(std::string_view name) const {
    bool hidden = false;
    Chain(name, [&](const StyleInfo& style) { return !(hidden = style.hidden); });
    return hidden;
  }

  struct Level {
    bool bullet = true;
    bool none = false;
    int start = 1;
  };
  // The level (1 to 10) of the list style `name`; a bullet when either is unknown.
  Level ListLevel(const std::string& name, int level) const {
    const auto found = lists_.find(name);
    if (found == lists_.end() || level < 1 || level > kLevels) return Level{};
    return found->second[level - 1];
  }

 private:
  struct StyleInfo {
    std::string parent;
    bool title = false;
    bool hidden = false;
  };

  template <typename Visit>
  void Chain(std::string_view name, Visit visit) const {
    std::string at(name);
    for (int step = 0; step < kChainLimit && !at.empty(); ++step) {
      const auto found = styles_.find(at);
      if (found == styles_.end() || !visit(found->second)) return;
      at = found->second.parent;
    }
  }

  std::map<std::string, StyleInfo> styles_;
  std::map<std::string, std::array<Level, kLevels>> lists_;
  std::string style_;  // the style being read
  std::string list_;   // the list style being read
};

// The counts of one list and of the lists that continue it.
struct ListCounts {
  std::array<int, kLevels> counts;
  ListCounts() { counts.fill(kUnset); }
};

// content.xml read as it is parsed: its automatic styles into the style sheet, then its text.
class OdtWalker : public XmlEvents {
 public:
  OdtWalker(CTextWriter& writer, OdtStyles& styles) : body_(writer), styles_(styles) {}

  void Open(std::string_view name, std::string_view uri, const XmlAttributes& attributes) override {
    if (skipping_ > 0) {
      ++skipping_;
      return;
    }
    if (inStyles_ > 0) {
      ++inStyles_;
      return styles_.Open(name, uri, attributes);
    }
    if (!frames_.empty() && frames_.back().tag == Tag::kListItem) ItemChild(name, uri);
    if (uri == kText) return TextElement(name, attributes);
    if (uri == kTable) return TableElement(name);
    if (uri == kOffice && name == "text") sawText_ = true;
    if (uri == kOffice && (name == "automatic-styles" || name == "styles")) {
      inStyles_ = 1;
      return;
    }
    // Annotations, embedded files and forms, images and objects, alt texts and formulas.
    if ((uri == kOffice && (name == "annotation" || name == "binary-data" || name == "forms")) ||
        (uri == kDraw && (name == "image" || name == "object" || name == "object-ole")) ||
        uri == kSvg || uri == kMathMl)
      return Skip();
    Push(Tag::kOther);
  }

  void Close(std::string_view name, std::string_view uri) override {
    if (skipping_ > 0) {
      --skipping_;
      return;
    }
    if (inStyles_ > 0) {
      if (--inStyles_ > 0) styles_.Close(name, uri);
      return;
    }
    if (frames_.empty()) return;
    const Frame frame = frames_.back();
    frames_.pop_back();
    switch (frame.tag) {
      case Tag::kParagraph:
        if (frame.hiddenRest) --suppressed_;
        --paragraphs_;
        return text_->EndParagraph();
      case Tag::kList:
        return lists_.pop_back();
      case Tag::kListItem:
        return nextMarker_.clear();
      case Tag::kRow:
        return text_->EndRow();
      case Tag::kCell:
        return text_->EndCell();
      case Tag::kNoteBody:
        return FinishNote();
      default:
        return;
    }
  }

  void Characters(std::string_view text) override {
    if (skipping_ == 0 && inStyles_ == 0 && paragraphs_ > 0 && suppressed_ == 0)
      text_->Writer().Text(text);
  }

  bool SawText() const { return sawText_; }

  void Notes() {
    for (const NoteKind kind : {NoteKind::kFootnote, NoteKind::kEndnote})
      for (const Note& note : notes_)
        if (note.kind == kind) body_.WriteNote(kind, note.number, note.lines);
  }

 private:
  enum class Tag { kOther, kParagraph, kList, kListItem, kRow, kCell, kNote, kNoteBody };
  struct Frame {
    Tag tag = Tag::kOther;
    bool hiddenRest = false;              // a paragraph: hidden from a hidden-paragraph field on
    bool pending = false;                 // a list item: its marker still to give
    bool numbered = false;                // a list item (not a list header)
    int startValue = kUnset;              // a list item's own number
    NoteKind kind = NoteKind::kFootnote;  // a note
    int number = 0;
  };
  struct OpenList {
    std::string style;
    ListCounts* counts;
    int level;
  };
  struct Note {
    NoteKind kind;
    int number;
    std::string lines;
  };

  Frame& Push(Tag tag) {
    Frame& frame = frames_.emplace_back();
    frame.tag = tag;
    return frame;
  }
  void Skip() { skipping_ = 1; }
  bool Emitting() const { return paragraphs_ > 0 && suppressed_ == 0; }

  void TextElement(std::string_view name, const XmlAttributes& attributes) {
    if (name == "p" || name == "h") return Paragraph(name == "h", attributes.Value("style-name"));
    if (name == "s" || name == "tab" || name == "line-break") {
      if (Emitting()) name == "line-break" ? text_->LineBreak() : text_->Writer().Text(" ");
      return Skip();
    }
    if (name == "list") return List(attributes);
    if (name == "list-item" || name == "list-header") {
      Frame& item = Push(Tag::kListItem);
      item.pending = true;
      item.numbered = name == "list-item";
      item.startValue = NumberIn(attributes.Value("start-value"), kUnset);
      return;
    }
    if (name == "note") return NoteReference(attributes.Value("note-class"));
    if (name == "note-body" && !frames_.empty() && frames_.back().tag == Tag::kNote)
      return StartNote(frames_.back());
    if (name == "hidden-paragraph") {
      if (IsTrue(attributes.Value("is-hidden"))) HideRestOfParagraph();
      return Skip();
    }
    const std::string_view display = attributes.Value("display");
    if ((name == "span" && styles_.IsHidden(attributes.Value("style-name"))) ||
        (name == "section" && (display == "none" || (display == "condition" &&
                                                     IsTrue(attributes.Value("is-hidden"))))) ||
        (name == "hidden-text" && IsTrue(attributes.Value("is-hidden"))))
      return Skip();
    // The deleted text of tracked changes, a list label's cached copy, the readings of ruby,
    // declarations and the templates of indexes hold no text of the document.
    if (name == "tracked-changes" || name == "number" || name == "ruby-text" ||
        name == "note-citation" || EndsWith(name, "-decls") || EndsWith(name, "-source") ||
        name == "index-title-template")
      return Skip();
    Push(Tag::kOther);
  }

  void TableElement(std::string_view name) {
    if (name == "table-row") {
      text_->BeginRow();
      Push(Tag::kRow);
    } else if (name == "table-cell") {
      text_->BeginCell();
      Push(Tag::kCell);
    } else if (name == "covered-table-cell" || name == "table-column" || name == "table-columns" ||
               name == "table-header-columns" || name == "table-source") {
      Skip();
    } else {
      Push(Tag::kOther);
    }
  }

  void Paragraph(bool heading, std::string_view style) {
    if (styles_.IsHidden(style)) return Skip();
    std::string marker = std::move(nextMarker_);
    nextMarker_.clear();
    text_->BeginParagraph(heading || styles_.IsTitle(style), std::move(marker));
    ++paragraphs_;
    Push(Tag::kParagraph);
  }

  void HideRestOfParagraph() {
    for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame)
      if (frame->tag == Tag::kParagraph) {
        if (!frame->hiddenRest) ++suppressed_;
        frame->hiddenRest = true;
        return;
      }
  }

  // A list continues the numbering of the last list of its style when it says so, or of the
  // list it names; a list inside a list's item is the next level of that list.
  void List(const XmlAttributes& attributes) {
    std::string style(attributes.Value("style-name"));
    Push(Tag::kList);
    if (!lists_.empty()) {
      if (style.empty()) style = lists_.back().style;
      lists_.push_back({style, lists_.back().counts, lists_.back().level + 1});
      return;
    }
    ListCounts* counts = nullptr;
    const std::string continued(attributes.Value("continue-list"));
    if (!continued.empty() && byId_.count(continued)) {
      counts = byId_[continued];
    } else if (IsTrue(attributes.Value("continue-numbering")) && byStyle_.count(style)) {
      counts = byStyle_[style];
    } else {
      counts = owned_.emplace_back(std::make_unique<ListCounts>()).get();
    }
    byStyle_[style] = counts;
    const std::string id(attributes.Value("id"));
    if (!id.empty()) byId_[id] = counts;
    lists_.push_back({style, counts, 1});
  }

  // An item's marker goes before its first paragraph; an item that opens with a list of its
  // own is no item of this level, and a list header has none.
  void ItemChild(std::string_view name, std::string_view uri) {
    Frame& item = frames_.back();
    if (!item.pending || uri != kText || (name != "p" && name != "h" && name != "list")) return;
    item.pending = false;
    if (item.numbered && name != "list" && !lists_.empty()) nextMarker_ = Marker(item.startValue);
  }

  std::string Marker(int startValue) {
    const OpenList& list = lists_.back();
    const OdtStyles::Level level = styles_.ListLevel(list.style, list.level);
    if (level.none) return std::string();
    if (level.bullet) return "- ";
    if (list.level > kLevels) return std::string();
    std::array<int, kLevels>& counts = list.counts->counts;
    int& count = counts[list.level - 1];
    if (startValue != kUnset) count = startValue - 1;
    if (count == kUnset) count = level.start - 1;
    ++count;
    for (int deeper = list.level; deeper < kLevels; ++deeper) counts[deeper] = kUnset;
    return std::to_string(count) + ". ";
  }

  // The reference is "[N]" in the text; the note's body is written apart and follows the text.
  void NoteReference(std::string_view noteClass) {
    if (!Emitting() || capture_) return Skip();
    Frame& note = Push(Tag::kNote);
    note.kind = noteClass == "endnote" ? NoteKind::kEndnote : NoteKind::kFootnote;
    note.number = text_->NoteReference();
  }

  void StartNote(const Frame& note) {
    notes_.push_back({note.kind, note.number, {}});
    Push(Tag::kNoteBody);
    capture_.emplace();
    text_ = &capture_->Text();
    outerParagraphs_ = paragraphs_;
    paragraphs_ = 0;
  }

  void FinishNote() {
    notes_.back().lines = capture_->Finish();
    capture_.reset();
    text_ = &body_;
    paragraphs_ = outerParagraphs_;
  }

  OfficeText body_;
  OfficeText* text_ = &body_;
  OdtStyles& styles_;
  std::vector<Frame> frames_;
  int skipping_ = 0;    // inside an element whose content is not read, this deep
  int inStyles_ = 0;    // inside the automatic styles, this deep
  int paragraphs_ = 0;  // inside a paragraph or heading, where character data is text
  int suppressed_ = 0;  // inside hidden paragraphs
  bool sawText_ = false;
  std::vector<OpenList> lists_;
  std::vector<std::unique_ptr<ListCounts>> owned_;
  std::map<std::string, ListCounts*> byStyle_;
  std::map<std::string, ListCounts*> byId_;
  std::string nextMarker_;
  std::vector<Note> notes_;
  std::optional<NoteCapture> capture_;
  int outerParagraphs_ = 0;
};

BookTitle ReadMeta(const xmlDoc* doc) {
  BookTitle book;
  const xmlNode* root = doc ? xmlDocGetRootElement(const_cast<xmlDoc*>(doc)) : nullptr;
  const xmlNode* meta = ChildIn(root, kOffice, "meta");
  if (!meta) return book;
  book.title = CollapsedText(ChildElement(meta, "title"));
  // The author is who made the document; dc:creator is who saved it last.
  const xmlNode* initial = ChildIn(meta, kMeta, "initial-creator");
  book.authors = SplitAuthors(CollapsedText(initial ? initial : ChildElement(meta, "creator")));
  return book;
}

// Whether the manifest says that content.xml is encrypted.
bool IsEncrypted(CZipArchive& zip, const std::string& path, EbookInfo& info, bool& failed,
                 std::string* failure) {
  XmlDocPtr manifest =
      ReadXmlPart(zip, path, "META-INF/manifest.xml", false, info.warnings, failed, failure);
  const xmlNode* root = manifest ? xmlDocGetRootElement(manifest.get()) : nullptr;
  for (const xmlNode* entry = root ? root->children : nullptr; entry; entry = entry->next)
    if (ElementName(entry) == "file-entry" && Attribute(entry, "full-path") == "content.xml")
      return ChildElement(entry, "encryption-data") != nullptr;
  return false;
}

}  // namespace

bool IsOdt(const FormatProbe& probe) {
  const std::string mimetype = CollapseSpace(probe.ZipSmallEntry("mimetype"));
  return mimetype == "application/vnd.oasis.opendocument.text" ||
         mimetype == "application/vnd.oasis.opendocument.text-template";
}

bool ReadOdt(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
             EbookInfo& info, bool infoOnly, std::string* failure) {
  std::unique_ptr<CZipArchive> zip = CZipArchive::Open(path, failure, options.limits);
  if (!zip) return false;
  bool failed = false;
  if (IsEncrypted(*zip, path, info, failed, failure))
    return Fail(failure, path +
                             " is protected by a password: open it in your word processor "
                             "and save it without one");
  XmlDocPtr meta = ReadXmlPart(*zip, path, "meta.xml", false, info.warnings, failed, failure);
  const BookTitle book = ReadMeta(meta.get());
  info.title = book.title;
  info.authors = book.authors;
  if (failed || infoOnly) return !failed;
  writer.Header(book);

  // content.xml's automatic styles, read after styles.xml's, win.
  OdtStyles styleSheet;
  OdtWalker walker(writer, styleSheet);
  if (!ReadPartEvents(*zip, path, "styles.xml", false, styleSheet, info.warnings, failure) ||
      !ReadPartEvents(*zip, path, "content.xml", true, walker, info.warnings, failure))
    return false;
  if (!walker.SawText()) return Fail(failure, path + ": content.xml holds no text document");
  walker.Notes();
  return true;
}

}  // namespace tavolin
