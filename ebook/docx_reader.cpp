#include "ebook/docx_reader.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ebook/docx_styles.h"
#include "ebook/epub_package.h"  // ResolveHref
#include "ebook/markup_document.h"
#include "ebook/office_text.h"
#include "ebook/ole_reader.h"
#include "ebook/xml_events.h"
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

enum class Tag {
  kOther,  // its children are read
  kSkip,   // nothing inside is text
  kParagraph,
  kParagraphProperties,
  kNumberingProperties,
  kMarkProperties,  // of a paragraph's mark: whether it was deleted
  kRun,
  kRunProperties,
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
  kCellProperties,
  kNote,         // a footnote or endnote of a notes part
  kAlternative,  // mc:AlternateContent
};

Tag WordTag(std::string_view name) {
  static const std::unordered_map<std::string_view, Tag> kTags = {
      {"p", Tag::kParagraph},
      {"pPr", Tag::kParagraphProperties},
      {"r", Tag::kRun},
      {"rPr", Tag::kRunProperties},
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
      {"tcPr", Tag::kCellProperties},
      {"footnote", Tag::kNote},
      {"endnote", Tag::kNote},
      // Deleted and moved-away text, field instructions, the readings of ruby, properties,
      // the note's own mark (the note begins with "[N] " instead), optional hyphens.
      {"del", Tag::kSkip},
      {"moveFrom", Tag::kSkip},
      {"delText", Tag::kSkip},
      {"instrText", Tag::kSkip},
      {"delInstrText", Tag::kSkip},
      {"rt", Tag::kSkip},
      {"sectPr", Tag::kSkip},
      {"tblPr", Tag::kSkip},
      {"trPr", Tag::kSkip},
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

bool IsWordNamespace(std::string_view uri) {
  return uri == kWordNamespace || uri == kStrictWordNamespace;
}

// The text of each note of a notes part by its id, one line each paragraph.
using NoteTexts = std::map<std::string, std::string>;

// A part of the document (the main document, or a notes part) read as it is parsed. A
// paragraph, a run and a cell begin once their properties, their first child, have been read.
class DocxWalker : public XmlEvents {
 public:
  // The main document, written to `writer`.
  DocxWalker(CTextWriter& writer, const DocxStyles& styles, DocxNumbering& numbering)
      : styles_(styles), numbering_(numbering), body_(writer), text_(&body_) {}
  // A notes part, whose notes are kept in `notes`.
  DocxWalker(NoteTexts& notes, const DocxStyles& styles, DocxNumbering& numbering)
      : styles_(styles),
        numbering_(numbering),
        body_(discard_),
        text_(&body_),
        collected_(&notes) {}

  void Open(std::string_view name, std::string_view uri, const XmlAttributes& attributes) override {
    if (skipping_ > 0) {
      ++skipping_;
      return;
    }
    const bool word = IsWordNamespace(uri);
    if (word && name == "body") sawBody_ = true;
    const Tag tag = word ? WordTag(name) : Tag::kOther;
    if (!frames_.empty()) {
      if (Property(name, word, attributes)) return;
      Frame& parent = frames_.back();
      if (IsPropertiesOf(tag, parent)) return Push(tag);
      Begin(parent);
      // A cell that continues one merged from the row above holds nothing of its own, as a
      // cell that another spans is absent from an HTML table.
      if (parent.tag == Tag::kCell && parent.continued) {
        skipping_ = 1;
        return;
      }
    }
    if (word) return Word(tag, attributes);
    if (uri == kCompatibilityNamespace) return Compatibility(name);
    if (name == "oMath" || name == "oMathPara") {
      skipping_ = 1;  // formulas
      return;
    }
    Push(Tag::kOther);  // drawings and shapes: the text of their text boxes
  }

  void Close(std::string_view, std::string_view) override {
    if (skipping_ > 0) {
      --skipping_;
      return;
    }
    if (frames_.empty()) return;
    Frame& frame = frames_.back();
    switch (frame.tag) {
      case Tag::kParagraphProperties:
      case Tag::kRunProperties:
      case Tag::kCellProperties:
        frames_.pop_back();
        return Begin(frames_.back());
      case Tag::kParagraph:
        Begin(frame);
        text_->EndParagraph(frame.ended);
        paragraphHidden_ = frame.outerHidden;
        break;
      case Tag::kRun:
        Begin(frame);
        if (frame.hidden) --suppressed_;
        break;
      case Tag::kCell:
        Begin(frame);
        if (!frame.continued) text_->EndCell();
        break;
      case Tag::kRow:
        text_->EndRow();
        break;
      case Tag::kNote:
        FinishNote();
        break;
      default:
        break;
    }
    frames_.pop_back();
  }

  bool SawBody() const { return sawBody_; }

  void Characters(std::string_view text) override {
    if (skipping_ == 0 && !frames_.empty() && frames_.back().tag == Tag::kText && Emitting())
      text_->Writer().Text(text);
  }

  // The notes after the text: footnotes, then endnotes, each in the order of their first
  // reference.
  void Notes(const NoteTexts& footnotes, const NoteTexts& endnotes) {
    for (const NoteKind kind : {NoteKind::kFootnote, NoteKind::kEndnote}) {
      const NoteTexts& texts = kind == NoteKind::kEndnote ? endnotes : footnotes;
      for (const Note& note : notes_) {
        const auto found = texts.find(note.id);
        if (note.kind != kind || found == texts.end()) continue;
        body_.WriteNote(kind, note.number, found->second);
      }
    }
  }

 private:
  struct Frame {
    Tag tag = Tag::kOther;
    bool begun = false;
    bool hidden = false;       // a run: hidden, counted in suppressed_
    bool outerHidden = false;  // a paragraph: paragraphHidden_ outside it
    bool ended = true;         // a paragraph: its mark is not deleted
    bool continued = false;    // a cell: continues a merged cell
    bool taken = false;        // an alternative: one of its branches was read
    ParagraphProperties paragraph;
    RunProperties run;
  };
  struct Note {
    NoteKind kind;
    std::string id;
    int number;
  };

  CTextWriter& Writer() { return text_->Writer(); }
  // Text counts when it is not hidden and not part of a field's instruction.
  bool Emitting() const { return suppressed_ == 0 && unseparated_ == 0; }

  void Push(Tag tag) {
    Frame& frame = frames_.emplace_back();
    frame.tag = tag;
    if (tag == Tag::kParagraph) frame.outerHidden = paragraphHidden_;
  }

  // The few properties that count are noted on the paragraph, run or cell they belong to
  // (those of a revision's former properties are not); nothing inside properties is text.
  bool Property(std::string_view name, bool word, const XmlAttributes& attributes) {
    const size_t depth = frames_.size();
    const std::string_view value = attributes.Value("val");
    switch (frames_.back().tag) {
      case Tag::kParagraphProperties: {
        ParagraphProperties& paragraph = frames_[depth - 2].paragraph;
        if (word && name == "pStyle") paragraph.style = value;
        if (word && name == "outlineLvl") paragraph.outline = NumberIn(value, 9);
        if (word && (name == "numPr" || name == "rPr")) {
          Push(name == "numPr" ? Tag::kNumberingProperties : Tag::kMarkProperties);
          return true;
        }
        break;
      }
      case Tag::kNumberingProperties: {
        ListRef& list = frames_[depth - 3].paragraph.list;
        if (word && name == "ilvl") list.level = NumberIn(value, 0);
        if (word && name == "numId") list.numId = value;
        break;
      }
      case Tag::kMarkProperties:
        if (word && (name == "del" || name == "moveFrom")) frames_[depth - 3].ended = false;
        break;
      case Tag::kRunProperties: {
        RunProperties& run = frames_[depth - 2].run;
        if (word && name == "vanish") run.vanish = IsOn(value) ? 1 : 0;
        if (word && name == "specVanish") run.specialVanish = IsOn(value);
        if (word && name == "rStyle") run.style = value;
        break;
      }
      case Tag::kCellProperties:
        if (word && name == "vMerge") frames_[depth - 2].continued = value != "restart";
        break;
      default:
        return false;
    }
    skipping_ = 1;
    return true;
  }

  // A paragraph, run or cell begins: its properties are known.
  void Begin(Frame& frame) {
    if (frame.begun) return;
    frame.begun = true;
    if (frame.tag == Tag::kParagraph) {
      const ParagraphStyle style = styles_.Paragraph(frame.paragraph);
      std::string marker = style.list.numId.empty() ? "" : numbering_.Marker(style.list);
      paragraphHidden_ = style.hidden;
      text_->BeginParagraph(style.heading, std::move(marker));
    } else if (frame.tag == Tag::kRun) {
      frame.hidden = styles_.RunHidden(frame.run, paragraphHidden_);
      if (frame.hidden) ++suppressed_;
    } else if (frame.tag == Tag::kCell && !frame.continued) {
      text_->BeginCell();
    }
  }

  // The properties of a paragraph, run or cell are its first child; elsewhere (a revision's
  // former properties) they are skipped.
  static bool IsPropertiesOf(Tag tag, const Frame& parent) {
    const Tag owner = tag == Tag::kParagraphProperties ? Tag::kParagraph
                      : tag == Tag::kRunProperties     ? Tag::kRun
                      : tag == Tag::kCellProperties    ? Tag::kCell
                                                       : Tag::kSkip;
    return parent.tag == owner && !parent.begun;
  }

  void Word(Tag tag, const XmlAttributes& attributes) {
    switch (tag) {
      case Tag::kParagraph:
      case Tag::kRun:
      case Tag::kCell:
      case Tag::kText:
      case Tag::kOther:
        return Push(tag);
      case Tag::kRow:
        text_->BeginRow();
        return Push(tag);
      case Tag::kNote:
        if (collected_ && frames_.size() == 1) StartNote(attributes.Value("id"));
        return Push(collected_ && frames_.size() == 1 ? Tag::kNote : Tag::kOther);
      case Tag::kFieldChar:
        FieldChar(attributes.Value("fldCharType"));
        break;
      case Tag::kParagraphProperties:
      case Tag::kRunProperties:
      case Tag::kCellProperties:
        break;  // not where properties belong
      case Tag::kFootnoteReference:
      case Tag::kEndnoteReference:
        NoteReference(attributes,
                      tag == Tag::kEndnoteReference ? NoteKind::kEndnote : NoteKind::kFootnote);
        break;
      default:
        if (Emitting()) Inline(tag, attributes);
    }
    skipping_ = 1;  // what is read at its opening has nothing inside to read
  }

  // A run's tabs, breaks and symbols.
  void Inline(Tag tag, const XmlAttributes& attributes) {
    switch (tag) {
      case Tag::kTab:
        return Writer().Text(" ");
      case Tag::kBreak: {
        const std::string_view type = attributes.Value("type");
        if (type == "page" || type == "column") return text_->PageBreak();
        return text_->LineBreak();
      }
      case Tag::kCarriageReturn:
        return text_->LineBreak();
      case Tag::kNoBreakHyphen:
        return Writer().Text("-");
      case Tag::kSymbol:
        return Symbol(std::string(attributes.Value("char")));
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

  // Of a choice of markup, the first choice is read, else the fallback.
  void Compatibility(std::string_view name) {
    if (name == "AlternateContent") return Push(Tag::kAlternative);
    if ((name == "Choice" || name == "Fallback") && !frames_.empty() &&
        frames_.back().tag == Tag::kAlternative) {
      if (frames_.back().taken) {
        skipping_ = 1;
        return;
      }
      frames_.back().taken = true;
    }
    Push(Tag::kOther);
  }

  // A field is its instruction, then (after "separate") its result, then "end"; fields nest.
  void FieldChar(std::string_view type) {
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

  void NoteReference(const XmlAttributes& attributes, NoteKind kind) {
    if (collected_ || !Emitting()) return;
    const std::string id(attributes.Value("id"));
    // A note whose mark is text of the run that follows shows that text, not a number.
    const bool ownMark =
        IsOn(attributes.Value("customMarkFollows")) && attributes.Has("customMarkFollows");
    const auto [seen, fresh] = numbers_.try_emplace({kind, id}, 0);
    if (!fresh) {
      if (seen->second > 0) Writer().Text("[" + std::to_string(seen->second) + "]");
      return;
    }
    seen->second = ownMark ? 0 : text_->NoteReference();
    notes_.push_back({kind, id, seen->second});
  }

  void StartNote(std::string_view id) {
    noteId_ = id;
    fields_.clear();
    unseparated_ = 0;
    capture_.emplace();
    text_ = &capture_->Text();
  }

  void FinishNote() {
    if (!capture_) return;
    (*collected_)[noteId_] = capture_->Finish();
    capture_.reset();
    text_ = &body_;
  }

  const DocxStyles& styles_;
  DocxNumbering& numbering_;
  CTextWriter discard_{[](std::string_view) { return true; }};
  OfficeText body_;
  OfficeText* text_;
  NoteTexts* collected_ = nullptr;
  std::vector<Frame> frames_;
  int skipping_ = 0;  // inside an element whose content is not read, this deep
  std::vector<Note> notes_;
  std::map<std::pair<NoteKind, std::string>, int> numbers_;
  std::vector<bool> fields_;  // the open fields, whether each is past its instruction
  int unseparated_ = 0;       // open fields still in their instruction
  int suppressed_ = 0;        // inside hidden runs
  bool paragraphHidden_ = false;
  std::string noteId_;
  std::optional<NoteCapture> capture_;
  bool sawBody_ = false;
};

}  // namespace

bool IsDocx(const FormatProbe& probe) {
  return probe.ZipHas("word/document.xml");
}

bool ReadDocx(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
              EbookInfo& info, bool infoOnly, std::string* failure) {
  std::unique_ptr<CZipArchive> zip = CZipArchive::Open(path, failure, options.limits);
  // A DOCX protected by a password is a compound file holding the encrypted package, under
  // the same name.
  if (!zip) return IsOleFileAt(path) && RefuseOleDocument(path, failure);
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
    return Target(parts, type.c_str(), (folder + type + ".xml").c_str());
  };
  XmlDocPtr styles =
      failed ? nullptr
             : ReadXmlPart(*zip, path, part("styles"), false, info.warnings, failed, failure);
  XmlDocPtr numbering =
      failed ? nullptr
             : ReadXmlPart(*zip, path, part("numbering"), false, info.warnings, failed, failure);
  if (failed) return false;
  const DocxStyles styleSheet(styles.get());
  DocxNumbering lists(numbering.get());
  // The notes are read first, each into its lines, and written after the text in the order
  // the text refers to them; the lists they hold count apart from the text's.
  NoteTexts footnotes, endnotes;
  DocxNumbering noteLists = lists;
  DocxWalker footnoteWalker(footnotes, styleSheet, noteLists);
  DocxWalker endnoteWalker(endnotes, styleSheet, noteLists);
  DocxWalker walker(writer, styleSheet, lists);
  if (!ReadPartEvents(*zip, path, part("footnotes"), false, footnoteWalker, info.warnings,
                      failure) ||
      !ReadPartEvents(*zip, path, part("endnotes"), false, endnoteWalker, info.warnings, failure) ||
      !ReadPartEvents(*zip, path, document, true, walker, info.warnings, failure))
    return false;
  if (!walker.SawBody())
    return Fail(failure, path + ": " + document + " is not a Word document (no body)");
  walker.Notes(footnotes, endnotes);
  return true;
}

}  // namespace tavolin
