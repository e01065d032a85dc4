#include "ebook/docx_document.h"

#include <cstdlib>
#include <map>
#include <unordered_map>
#include <vector>

#include "ebook/docx_styles.h"
#include "ebook/epub_package.h"  // ResolveHref
#include "ebook/markup_document.h"
#include "ebook/office_text.h"
#include "platform/failure.h"
#include "platform/text_codec.h"

namespace tavolin {
namespace {

constexpr char kCompatibilityNamespace[] =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";

// The relationships of a part: word/document.xml's are in word/_rels/document.xml.rels, the
// package's ("") in _rels/.rels.
std::string RelationsOf(const std::string& part) {
  const size_t slash = part.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  return part.substr(0, name) + "_rels/" + part.substr(name) + ".rels";
}

// The targets of a part's relationships by the last word of their type ("officeDocument",
// "styles", "footnotes"), resolved inside the package; a target outside it is left out.
std::map<std::string, std::string> Relations(CZipArchive& zip, const std::string& path,
                                             const std::string& part, EbookInfo& info, bool& failed,
                                             std::string* failure) {
  std::map<std::string, std::string> targets;
  XmlDocPtr doc = ReadXmlPart(zip, path, RelationsOf(part), false, info.warnings, failed, failure);
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  for (const xmlNode* node = root ? root->children : nullptr; node; node = node->next) {
    if (ElementName(node) != "Relationship" || Attribute(node, "TargetMode") == "External")
      continue;
    const std::string type = Attribute(node, "Type");
    const std::string target = Attribute(node, "Target");
    const std::string resolved = !target.empty() && target[0] == '/'
                                     ? ResolveHref("", target.substr(1))
                                     : ResolveHref(part, target);
    if (!resolved.empty()) targets.emplace(type.substr(type.rfind('/') + 1), resolved);
  }
  return targets;
}

std::string Target(const std::map<std::string, std::string>& relations, const char* type,
                   const char* otherwise) {
  const auto found = relations.find(type);
  return found != relations.end() ? found->second : otherwise;
}

BookTitle ReadCoreProperties(const xmlDoc* doc) {
  BookTitle book;
  const xmlNode* root = doc ? xmlDocGetRootElement(const_cast<xmlDoc*>(doc)) : nullptr;
  if (!root) return book;
  book.title = CollapsedText(ChildElement(root, "title"));
  for (const xmlNode* creator : ChildElements(root, "creator"))
    for (std::string& author : SplitAuthors(CollapsedText(creator)))
      book.authors.push_back(std::move(author));
  return book;
}

// The notes of one kind by their id (footnotes.xml's w:footnote elements).
std::map<std::string, const xmlNode*> NoteBodies(const xmlDoc* doc) {
  std::map<std::string, const xmlNode*> bodies;
  const xmlNode* root = doc ? xmlDocGetRootElement(const_cast<xmlDoc*>(doc)) : nullptr;
  for (const xmlNode* node = root ? root->children : nullptr; node; node = node->next)
    if (IsWordElement(node)) bodies.emplace(Attribute(node, "id"), node);
  return bodies;
}

enum class Tag {
  kOther,  // its children are read
  kSkip,   // nothing inside is text
  kParagraph,
  kRun,
  kText,
  kTab,
  kBreak,
  kCarriageReturn,
  kNoBreakHyphen,
  kSymbol,
  kFootnoteReference,
  kEndnoteReference,
  kFieldChar,
  kRow,
  kCell,
};

Tag WordTag(std::string_view name) {
  static const std::unordered_map<std::string_view, Tag> kTags = {
      {"p", Tag::kParagraph},
      {"r", Tag::kRun},
      {"t", Tag::kText},
      {"tab", Tag::kTab},
      {"ptab", Tag::kTab},
      {"br", Tag::kBreak},
      {"cr", Tag::kCarriageReturn},
      {"noBreakHyphen", Tag::kNoBreakHyphen},
      {"sym", Tag::kSymbol},
      {"footnoteReference", Tag::kFootnoteReference},
      {"endnoteReference", Tag::kEndnoteReference},
      {"fldChar", Tag::kFieldChar},
      {"tr", Tag::kRow},
      {"tc", Tag::kCell},
      // Deleted and moved-away text, field instructions, the readings of ruby, properties,
      // the note's own mark (the note begins with "[N] " instead), optional hyphens.
      {"del", Tag::kSkip},
      {"moveFrom", Tag::kSkip},
      {"delText", Tag::kSkip},
      {"instrText", Tag::kSkip},
      {"delInstrText", Tag::kSkip},
      {"rt", Tag::kSkip},
      {"pPr", Tag::kSkip},
      {"rPr", Tag::kSkip},
      {"sectPr", Tag::kSkip},
      {"tblPr", Tag::kSkip},
      {"trPr", Tag::kSkip},
      {"tcPr", Tag::kSkip},
      {"tblGrid", Tag::kSkip},
      {"sdtPr", Tag::kSkip},
      {"sdtEndPr", Tag::kSkip},
      {"rubyPr", Tag::kSkip},
      {"footnoteRef", Tag::kSkip},
      {"endnoteRef", Tag::kSkip},
      {"softHyphen", Tag::kSkip},
  };
  const auto found = kTags.find(name);
  return found == kTags.end() ? Tag::kOther : found->second;
}

bool IsOn(const std::string& value) {
  return value == "1" || value == "true" || value == "on";
}

class DocxWalker {
 public:
  DocxWalker(CTextWriter& writer, const DocxStyles& styles, DocxNumbering& numbering,
             const xmlDoc* footnotes, const xmlDoc* endnotes)
      : text_(writer),
        styles_(styles),
        numbering_(numbering),
        bodies_{NoteBodies(footnotes), NoteBodies(endnotes)} {}

  void Children(const xmlNode* node) {
    for (const xmlNode* child = node->children; child; child = child->next) Node(child);
  }

  // The notes after the text: footnotes, then endnotes, each in the order of their first
  // reference.
  void Notes() {
    for (const NoteKind kind : {NoteKind::kFootnote, NoteKind::kEndnote}) {
      const auto& bodies = bodies_[kind == NoteKind::kEndnote ? 1 : 0];
      for (size_t i = 0; i < notes_.size(); ++i) {
        const Note note = notes_[i];
        const auto body = bodies.find(note.id);
        if (note.kind != kind || body == bodies.end()) continue;
        fields_.clear();
        unseparated_ = 0;
        text_.BeginNote(kind, note.number);
        Children(body->second);
        text_.EndNote();
      }
    }
  }

 private:
  struct Note {
    NoteKind kind;
    std::string id;
    int number;
  };

  CTextWriter& Writer() { return text_.Writer(); }
  // Text counts when it is not hidden and not part of a field's instruction.
  bool Emitting() const { return suppressed_ == 0 && unseparated_ == 0; }

  void Node(const xmlNode* node) {
    if (node->type != XML_ELEMENT_NODE) return;  // text outside w:t is the markup's layout
    if (IsWordElement(node)) return Word(node, WordTag(ElementName(node)));
    if (IsElementIn(node, kCompatibilityNamespace) && ElementName(node) == "AlternateContent")
      return Alternative(node);
    if (ElementName(node) == "oMath" || ElementName(node) == "oMathPara") return;
    Children(node);  // drawings and shapes: the text of their text boxes
  }

  void Word(const xmlNode* node, Tag tag) {
    switch (tag) {
      case Tag::kOther:
        return Children(node);
      case Tag::kSkip:
        return;
      case Tag::kParagraph:
        return Paragraph(node);
      case Tag::kRun:
        return Run(node);
      case Tag::kRow:
        text_.BeginRow();
        Children(node);
        return text_.EndRow();
      case Tag::kCell:
        return Cell(node);
      case Tag::kFieldChar:
        return FieldChar(Attribute(node, "fldCharType"));
      case Tag::kFootnoteReference:
      case Tag::kEndnoteReference:
        return NoteReference(
            node, tag == Tag::kEndnoteReference ? NoteKind::kEndnote : NoteKind::kFootnote);
      default:
        if (Emitting()) Inline(node, tag);
    }
  }

  // The text a run holds: its characters, tabs, breaks and symbols.
  void Inline(const xmlNode* node, Tag tag) {
    switch (tag) {
      case Tag::kText:
        for (const xmlNode* child = node->children; child; child = child->next)
          if (child->type == XML_TEXT_NODE && child->content)
            Writer().Text(reinterpret_cast<const char*>(child->content));
        return;
      case Tag::kTab:
        return Writer().Text(" ");
      case Tag::kBreak: {
        const std::string type = Attribute(node, "type");
        if (type == "page" || type == "column") return text_.PageBreak();
        return text_.LineBreak();
      }
      case Tag::kCarriageReturn:
        return text_.LineBreak();
      case Tag::kNoBreakHyphen:
        return Writer().Text("-");
      case Tag::kSymbol:
        return Symbol(Attribute(node, "char"));
      default:
        return;
    }
  }

  // A character of a symbol font: those in the private-use block that symbol fonts map their
  // glyphs to are no character of any text and are left out.
  void Symbol(const std::string& hex) {
    char* end = nullptr;
    const unsigned long code = std::strtoul(hex.c_str(), &end, 16);
    if (hex.empty() || *end != '\0' || code < 0x20 || code >= 0xE000 || code > 0x10FFFF) return;
    std::string utf8;
    AppendUtf8(static_cast<char32_t>(code), utf8);
    Writer().Text(utf8);
  }

  // What the application chose to show: the fallback of an alternative, else its first choice.
  void Alternative(const xmlNode* node) {
    const xmlNode* choice = nullptr;
    for (const xmlNode* child = node->children; child; child = child->next) {
      if (!IsElementIn(child, kCompatibilityNamespace)) continue;
      if (ElementName(child) == "Fallback") return Children(child);
      if (!choice && ElementName(child) == "Choice") choice = child;
    }
    if (choice) Children(choice);
  }

  void Paragraph(const xmlNode* node) {
    const xmlNode* pPr = WordChild(node, "pPr");
    const ParagraphStyle style = styles_.Paragraph(pPr);
    const std::string marker = style.list.numId.empty() ? "" : numbering_.Marker(style.list);
    // A deleted paragraph mark joins the paragraph to the next one.
    const bool ended = !WordChild(WordChild(pPr, "rPr"), "del");
    const bool outerHidden = paragraphHidden_;
    paragraphHidden_ = style.hidden;
    text_.BeginParagraph(style.heading, marker);
    Children(node);
    text_.EndParagraph(ended);
    paragraphHidden_ = outerHidden;
  }

  void Run(const xmlNode* node) {
    const bool hidden = styles_.RunHidden(WordChild(node, "rPr"), paragraphHidden_);
    if (hidden) ++suppressed_;
    Children(node);
    if (hidden) --suppressed_;
  }

  // A cell that continues one merged from the row above holds nothing of its own, as a cell
  // that another spans is absent from an HTML table.
  void Cell(const xmlNode* node) {
    const xmlNode* merge = WordChild(WordChild(node, "tcPr"), "vMerge");
    if (merge && Attribute(merge, "val") != "restart") return;
    text_.BeginCell();
    Children(node);
    text_.EndCell();
  }

  // A field is its instruction, then (after "separate") its result, then "end"; fields nest.
  void FieldChar(const std::string& type) {
    if (type == "begin") {
      fields_.push_back(false);
      ++unseparated_;
    } else if (type == "separate" && !fields_.empty() && !fields_.back()) {
      fields_.back() = true;
      --unseparated_;
    } else if (type == "end" && !fields_.empty()) {
      if (!fields_.back()) --unseparated_;
      fields_.pop_back();
    }
  }

  void NoteReference(const xmlNode* node, NoteKind kind) {
    if (!Emitting()) return;
    const std::string id = Attribute(node, "id");
    // A note whose mark is text of the run that follows shows that text, not a number.
    const bool ownMark = IsOn(Attribute(node, "customMarkFollows"));
    const auto [seen, fresh] = numbers_.try_emplace({kind, id}, 0);
    if (!fresh) {
      if (seen->second > 0) Writer().Text("[" + std::to_string(seen->second) + "]");
      return;
    }
    seen->second = ownMark ? 0 : text_.NoteReference();
    notes_.push_back({kind, id, seen->second});
  }

  OfficeText text_;
  const DocxStyles& styles_;
  DocxNumbering& numbering_;
  const std::map<std::string, const xmlNode*> bodies_[2];
  std::vector<Note> notes_;
  std::map<std::pair<NoteKind, std::string>, int> numbers_;
  std::vector<bool> fields_;  // the open fields, whether each is past its instruction
  int unseparated_ = 0;       // open fields still in their instruction
  int suppressed_ = 0;        // inside hidden runs
  bool paragraphHidden_ = false;
};

}  // namespace

bool IsDocx(const CZipArchive& zip) {
  return zip.Has("word/document.xml");
}

bool ReadDocx(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
              EbookInfo& info, bool infoOnly, std::string* failure) {
  std::unique_ptr<CZipArchive> zip = CZipArchive::Open(path, failure, options.limits);
  if (!zip) return false;
  bool failed = false;
  const auto package = Relations(*zip, path, "", info, failed, failure);
  const std::string document = Target(package, "officeDocument", "word/document.xml");
  XmlDocPtr core = ReadXmlPart(*zip, path, Target(package, "core-properties", "docProps/core.xml"),
                               false, info.warnings, failed, failure);
  const BookTitle book = ReadCoreProperties(core.get());
  info.title = book.title;
  info.authors = book.authors;
  if (failed || infoOnly) return !failed;
  writer.Header(book);

  // The parts the document's relationships name, else those of the usual names beside it.
  const auto parts = Relations(*zip, path, document, info, failed, failure);
  const std::string folder = document.substr(0, document.rfind('/') + 1);
  auto part = [&](const std::string& type) {
    const std::string entry = Target(parts, type.c_str(), (folder + type + ".xml").c_str());
    return failed ? nullptr : ReadXmlPart(*zip, path, entry, false, info.warnings, failed, failure);
  };
  XmlDocPtr styles = part("styles");
  XmlDocPtr numbering = part("numbering");
  XmlDocPtr footnotes = part("footnotes");
  XmlDocPtr endnotes = part("endnotes");
  XmlDocPtr main =
      failed ? nullptr : ReadXmlPart(*zip, path, document, true, info.warnings, failed, failure);
  if (failed) return false;
  const xmlNode* body = WordChild(xmlDocGetRootElement(main.get()), "body");
  if (!body) return Fail(failure, path + ": " + document + " is not a Word document (no body)");
  const DocxStyles styleSheet(styles.get());
  DocxNumbering lists(numbering.get());
  DocxWalker walker(writer, styleSheet, lists, footnotes.get(), endnotes.get());
  walker.Children(body);
  walker.Notes();
  return true;
}

}  // namespace tavolin
