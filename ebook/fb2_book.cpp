#include "ebook/fb2_book.h"

#include "ebook/html_walker.h"  // WriteBracketedReference
#include "ebook/markup_document.h"

namespace tavolin {
namespace {

std::string AuthorName(const xmlNode* author) {
  std::string name;
  for (const char* part : {"first-name", "middle-name", "last-name"}) {
    const std::string text = CollapsedText(ChildElement(author, part));
    if (text.empty()) continue;
    if (!name.empty()) name += ' ';
    name += text;
  }
  return name.empty() ? CollapsedText(ChildElement(author, "nickname")) : name;
}

class Fb2Walker {
 public:
  explicit Fb2Walker(CTextWriter& writer) : writer_(writer) {}

  void Children(const xmlNode* node) {
    for (const xmlNode* child = node->children; child; child = child->next) {
      if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
        if (child->content) writer_.Text(reinterpret_cast<const char*>(child->content));
      } else if (child->type == XML_ELEMENT_NODE) {
        Element(child);
      }
    }
  }

 private:
  void Element(const xmlNode* node) {
    const std::string name = LocalName(node);
    if (name == "image" || name == "binary") return;
    if (name == "title") return Title(node);
    if (name == "empty-line") return writer_.EmptyLine();
    if (name == "a" && Attribute(node, "type") == "note") return NoteReference(node);
    if (name == "ul" || name == "ol" || name == "li") return ListPart(node, name);
    if (name == "stanza") writer_.EmptyLine();
    if (name == "td" || name == "th") {
      if (cell_++ > 0 && !writer_.LineEmpty()) writer_.Literal(" | ");
      return Children(node);
    }
    const bool line = name == "p" || name == "v" || name == "subtitle" || name == "text-author" ||
                      name == "date" || name == "tr";
    const bool block = line || name == "section" || name == "stanza" || name == "poem" ||
                       name == "epigraph" || name == "cite" || name == "annotation" ||
                       name == "table" || name == "body";
    if (!block) return Children(node);  // inline: strong, emphasis, a, style, ...
    writer_.EndBlock();
    if (name == "tr") cell_ = 0;
    Children(node);
    writer_.EndBlock();
  }

  // A title is a heading on one line, its paragraphs joined by one space.
  void Title(const xmlNode* node) {
    writer_.EmptyLine();
    for (const xmlNode* child = node->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE || LocalName(child) != "p") continue;
      const std::string text = CollapsedText(child);
      if (text.empty()) continue;
      if (!writer_.LineEmpty()) writer_.Literal(" ");
      writer_.Text(text);
    }
    writer_.EndBlock();
  }

  // Lists are no part of the schema, but books have them: one line per item, with its marker.
  void ListPart(const xmlNode* node, const std::string& name) {
    writer_.EndBlock();
    if (name == "li") {
      writer_.Marker(
          !counts_.empty() && counts_.back() >= 0 ? std::to_string(++counts_.back()) + ". " : "- ");
      Children(node);
      writer_.EndBlock();
      return writer_.ClearMarker();
    }
    counts_.push_back(name == "ol" ? 0 : -1);  // -1: no numbers
    Children(node);
    counts_.pop_back();
    writer_.EndBlock();
  }

  void NoteReference(const xmlNode* node) {
    if (!WriteBracketedReference(node, writer_)) Children(node);
  }

  CTextWriter& writer_;
  int cell_ = 0;
  std::vector<int> counts_;  // the items of each open list so far
};

}  // namespace

BookTitle ReadFb2Title(const xmlDoc* doc) {
  BookTitle metadata;
  const xmlNode* root = xmlDocGetRootElement(const_cast<xmlDoc*>(doc));
  const xmlNode* info = ChildElement(ChildElement(root, "description"), "title-info");
  metadata.title = CollapsedText(ChildElement(info, "book-title"));
  for (const xmlNode* author : ChildElements(info, "author")) {
    std::string name = AuthorName(author);
    if (!name.empty()) metadata.authors.push_back(std::move(name));
  }
  return metadata;
}

void WriteFb2Text(const xmlDoc* doc, CTextWriter& writer) {
  const xmlNode* root = xmlDocGetRootElement(const_cast<xmlDoc*>(doc));
  const std::vector<const xmlNode*> bodies = ChildElements(root, "body");
  std::vector<const xmlNode*> order;
  for (size_t i = 0; i < bodies.size(); ++i)
    if (i == 0 || !HasAttribute(bodies[i], "name")) order.push_back(bodies[i]);
  for (size_t i = 1; i < bodies.size(); ++i)
    if (HasAttribute(bodies[i], "name")) order.push_back(bodies[i]);
  Fb2Walker walker(writer);
  // The book's blurb, between the header and the text.
  const xmlNode* info = ChildElement(ChildElement(root, "description"), "title-info");
  if (const xmlNode* annotation = ChildElement(info, "annotation")) {
    walker.Children(annotation);
    writer.EmptyLine();
  }
  for (const xmlNode* body : order) {
    writer.EndBlock();
    walker.Children(body);
  }
  writer.EndBlock();
}

}  // namespace tavolin
