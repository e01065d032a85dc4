#include "ebook/odt_document.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "ebook/ascii_case.h"
#include "ebook/markup_document.h"
#include "ebook/office_text.h"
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

int Number(const std::string& text, int otherwise) {
  if (text.empty()) return otherwise;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || value < -1000000 || value > 1000000) return otherwise;
  return static_cast<int>(value);
}

bool IsTrue(const std::string& value) {
  return value == "true";
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The paragraph and text styles and the list styles of content.xml and styles.xml.
class OdtStyles {
 public:
  void Read(const xmlDoc* doc) {
    const xmlNode* root = doc ? xmlDocGetRootElement(const_cast<xmlDoc*>(doc)) : nullptr;
    for (const char* group : {"styles", "automatic-styles"})
      for (const xmlNode* node =
               ChildIn(root, kOffice, group) ? ChildIn(root, kOffice, group)->children : nullptr;
           node; node = node->next) {
        if (IsElementIn(node, kStyle) && ElementName(node) == "style") Style(node);
        if (IsElementIn(node, kText) && ElementName(node) == "list-style") ListStyle(node);
      }
  }

  // A style named Title (or based on it) makes a paragraph a heading.
  bool IsTitle(const std::string& name) const {
    bool title = false;
    Chain(name, [&](const StyleInfo& style) { return !(title = style.title); });
    return title;
  }
  bool IsHidden(const std::string& name) const {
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
  void Chain(const std::string& name, Visit visit) const {
    std::string at = name;
    for (int step = 0; step < kChainLimit && !at.empty(); ++step) {
      const auto found = styles_.find(at);
      if (found == styles_.end() || !visit(found->second)) return;
      at = found->second.parent;
    }
  }

  void Style(const xmlNode* node) {
    StyleInfo style;
    style.parent = Attribute(node, "parent-style-name");
    const std::string display = Attribute(node, "display-name");
    style.title = AsciiLower(display.empty() ? Attribute(node, "name") : display) == "title";
    const xmlNode* properties = ChildIn(node, kStyle, "text-properties");
    style.hidden = properties && Attribute(properties, "display") == "none";
    styles_[Attribute(node, "name")] = std::move(style);
  }

  void ListStyle(const xmlNode* node) {
    std::array<Level, kLevels>& levels = lists_[Attribute(node, "name")];
    for (const xmlNode* child = node->children; child; child = child->next) {
      if (!IsElementIn(child, kText)) continue;
      const int level = Number(Attribute(child, "level"), 0);
      if (level < 1 || level > kLevels) continue;
      Level& at = levels[level - 1];
      at.bullet = ElementName(child) != "list-level-style-number";
      at.none = !at.bullet && Attribute(child, "num-format").empty();
      at.start = Number(Attribute(child, "start-value"), 1);
    }
  }

  std::map<std::string, StyleInfo> styles_;
  std::map<std::string, std::array<Level, kLevels>> lists_;
};

// The counts of one list and of the lists that continue it.
struct ListCounts {
  std::array<int, kLevels> counts;
  ListCounts() { counts.fill(kUnset); }
};

class OdtWalker {
 public:
  OdtWalker(CTextWriter& writer, const OdtStyles& styles) : text_(writer), styles_(styles) {}

  void Children(const xmlNode* node) {
    for (const xmlNode* child = node->children; child; child = child->next) Node(child);
  }

  void Notes() {
    for (const NoteKind kind : {NoteKind::kFootnote, NoteKind::kEndnote})
      for (const Note& note : notes_) {
        if (note.kind != kind) continue;
        text_.BeginNote(kind, note.number);
        Children(note.body);
        text_.EndNote();
      }
  }

 private:
  struct Note {
    NoteKind kind;
    const xmlNode* body;
    int number;
  };
  struct OpenList {
    std::string style;
    ListCounts* counts;
    int level;
  };

  CTextWriter& Writer() { return text_.Writer(); }

  void Node(const xmlNode* node) {
    if (node->type == XML_TEXT_NODE) {
      if (paragraphs_ > 0 && node->content)
        Writer().Text(reinterpret_cast<const char*>(node->content));
      return;
    }
    if (node->type != XML_ELEMENT_NODE) return;
    const std::string_view name = ElementName(node);
    if (IsElementIn(node, kText)) return TextElement(node, name);
    if (IsElementIn(node, kTable)) return TableElement(node, name);
    if (IsElementIn(node, kOffice) &&
        (name == "annotation" || name == "binary-data" || name == "forms"))
      return;
    if (IsElementIn(node, kDraw) && (name == "image" || name == "object" || name == "object-ole"))
      return;
    if (IsElementIn(node, kSvg) || IsElementIn(node, kMathMl)) return;  // alt texts, formulas
    Children(node);
  }

  void TextElement(const xmlNode* node, std::string_view name) {
    if (name == "p" || name == "h") return Paragraph(node, name == "h");
    if (name == "s" || name == "tab") return Writer().Text(" ");
    if (name == "line-break") return text_.LineBreak();
    if (name == "list") return List(node);
    if (name == "list-item" || name == "list-header") return ListItem(node, name == "list-item");
    if (name == "note") return NoteReference(node);
    if (name == "span") {
      if (!styles_.IsHidden(Attribute(node, "style-name"))) Children(node);
      return;
    }
    if (name == "section") {
      const std::string display = Attribute(node, "display");
      if (display == "none" || (display == "condition" && IsTrue(Attribute(node, "is-hidden"))))
        return;
      return Children(node);
    }
    if (name == "hidden-text") {
      if (!IsTrue(Attribute(node, "is-hidden"))) Children(node);
      return;
    }
    // The deleted text of tracked changes, a list label's cached copy, the readings of ruby,
    // declarations and the templates of indexes hold no text of the document.
    if (name == "tracked-changes" || name == "number" || name == "ruby-text" ||
        name == "note-citation" || EndsWith(name, "-decls") || EndsWith(name, "-source") ||
        name == "index-title-template")
      return;
    Children(node);
  }

  void TableElement(const xmlNode* node, std::string_view name) {
    if (name == "table-row") {
      text_.BeginRow();
      Children(node);
      return text_.EndRow();
    }
    if (name == "table-cell") {
      text_.BeginCell();
      Children(node);
      return text_.EndCell();
    }
    if (name == "covered-table-cell" || name == "table-column" || name == "table-columns" ||
        name == "table-header-columns" || name == "table-source")
      return;
    Children(node);
  }

  void Paragraph(const xmlNode* node, bool heading) {
    const std::string style = Attribute(node, "style-name");
    const xmlNode* hidden = ChildIn(node, kText, "hidden-paragraph");
    if (styles_.IsHidden(style) || (hidden && IsTrue(Attribute(hidden, "is-hidden")))) return;
    std::string marker = std::move(nextMarker_);
    nextMarker_.clear();
    text_.BeginParagraph(heading || styles_.IsTitle(style), std::move(marker));
    ++paragraphs_;
    Children(node);
    --paragraphs_;
    text_.EndParagraph();
  }

  // A list continues the numbering of the last list of its style when it says so, or of the
  // list it names; a list inside a list's item is the next level of that list.
  void List(const xmlNode* node) {
    std::string style = Attribute(node, "style-name");
    if (!lists_.empty()) {
      if (style.empty()) style = lists_.back().style;
      lists_.push_back({style, lists_.back().counts, lists_.back().level + 1});
    } else {
      ListCounts* counts = nullptr;
      const std::string continued = Attribute(node, "continue-list");
      if (!continued.empty() && byId_.count(continued)) {
        counts = byId_[continued];
      } else if (IsTrue(Attribute(node, "continue-numbering")) && byStyle_.count(style)) {
        counts = byStyle_[style];
      } else {
        counts = owned_.emplace_back(std::make_unique<ListCounts>()).get();
      }
      byStyle_[style] = counts;
      const std::string id = Attribute(node, "id");
      if (!id.empty()) byId_[id] = counts;
      lists_.push_back({style, counts, 1});
    }
    Children(node);
    lists_.pop_back();
  }

  // An item's marker goes before its first paragraph; an item that opens with a list of its
  // own is no item of this level, and a list header has none.
  void ListItem(const xmlNode* node, bool numbered) {
    bool first = true;
    for (const xmlNode* child = node->children; child; child = child->next) {
      const std::string_view name = ElementName(child);
      if (first && IsElementIn(child, kText) && (name == "p" || name == "h" || name == "list")) {
        if (numbered && name != "list" && !lists_.empty())
          nextMarker_ = Marker(Number(Attribute(node, "start-value"), kUnset));
        first = false;
      }
      Node(child);
    }
    nextMarker_.clear();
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

  void NoteReference(const xmlNode* node) {
    const xmlNode* body = ChildIn(node, kText, "note-body");
    if (!body || paragraphs_ == 0) return;
    const NoteKind kind =
        Attribute(node, "note-class") == "endnote" ? NoteKind::kEndnote : NoteKind::kFootnote;
    notes_.push_back({kind, body, text_.NoteReference()});
  }

  OfficeText text_;
  const OdtStyles& styles_;
  std::vector<Note> notes_;
  std::vector<OpenList> lists_;
  std::vector<std::unique_ptr<ListCounts>> owned_;
  std::map<std::string, ListCounts*> byStyle_;
  std::map<std::string, ListCounts*> byId_;
  std::string nextMarker_;
  int paragraphs_ = 0;  // inside a paragraph or heading, where text nodes are text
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

bool IsOdt(CZipArchive& zip) {
  std::string mimetype;
  if (!zip.Has("mimetype") || !zip.Read("mimetype", mimetype, nullptr)) return false;
  mimetype = CollapseSpace(mimetype);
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

  XmlDocPtr styles = ReadXmlPart(*zip, path, "styles.xml", false, info.warnings, failed, failure);
  XmlDocPtr content =
      failed ? nullptr
             : ReadXmlPart(*zip, path, "content.xml", true, info.warnings, failed, failure);
  if (failed) return false;
  const xmlNode* body = ChildIn(xmlDocGetRootElement(content.get()), kOffice, "body");
  const xmlNode* text = ChildIn(body, kOffice, "text");
  if (!text) return Fail(failure, path + ": content.xml holds no text document");
  OdtStyles styleSheet;
  styleSheet.Read(styles.get());
  styleSheet.Read(content.get());  // its automatic styles, read last, win
  OdtWalker walker(writer, styleSheet);
  walker.Children(text);
  walker.Notes();
  return true;
}

}  // namespace tavolin
