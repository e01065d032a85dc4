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

// Walks the bodies without recursion: what an element does after its children is kept on a
// stack of the elements open.
class Fb2Walker {
 public:
  explicit Fb2Walker(CTextWriter& writer) : writer_(writer) {}

  void Children(const xmlNode* node) {
    WalkNodes(
        node, [this](const xmlNode* child) { return Enter(child); },
        [this](const xmlNode*) { Leave(); });
  }

 private:
  // What leaving an element does.
  enum class Exit {
    kNothing,
    kBlock,  // ends the block
    kItem,   // ends a list item and its marker
    kList,   // ends a list
  };

  Walk Into(Exit exit) {
    open_.push_back(exit);
    return Walk::kInto;
  }

  Walk Enter(const xmlNode* node) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content) writer_.Text(reinterpret_cast<const char*>(node->content));
      return Walk::kSkip;
    }
    return node->type == XML_ELEMENT_NODE ? Element(node) : Walk::kSkip;
  }

  Walk Element(const xmlNode* node) {
    const std::string name = LocalName(node);
    if (name == "image" || name == "binary") return Walk::kSkip;
    if (name == "title") {
      Title(node);
      return Walk::kSkip;
    }
    if (name == "empty-line") {
      writer_.EmptyLine();
      return Walk::kSkip;
    }
    if (name == "a" && Attribute(node, "type") == "note")
      return WriteBracketedReference(node, writer_) ? Walk::kSkip : Into(Exit::kNothing);
    if (name == "ul" || name == "ol" || name == "li") return ListPart(name);
    if (name == "stanza") writer_.EmptyLine();
    if (name == "td" || name == "th") {
      if (cell_++ > 0 && !writer_.LineEmpty()) writer_.Literal(" | ");
      return Into(Exit::kNothing);
    }
    const bool line = name == "p" || name == "v" || name == "subtitle" || name == "text-author" ||
                      name == "date" || name == "tr";
    const bool block = line || name == "section" || name == "stanza" || name == "poem" ||
                       name == "epigraph" || name == "cite" || name == "annotation" ||
                       name == "table" || name == "body";
    if (!block) return Into(Exit::kNothing);  // inline: strong, emphasis, a, style, ...
    writer_.EndBlock();
    if (name == "tr") cell_ = 0;
    return Into(Exit::kBlock);
  }

  void Leave() {
    const Exit exit = open_.back();
    open_.pop_back();
    if (exit == Exit::kList) counts_.pop_back();
    if (exit != Exit::kNothing) writer_.EndBlock();
    if (exit == Exit::kItem) writer_.ClearMarker();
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
  Walk ListPart(const std::string& name) {
    writer_.EndBlock();
    if (name == "li") {
      writer_.Marker(
          !counts_.empty() && counts_.back() >= 0 ? std::to_string(++counts_.back()) + ". " : "- ");
      return Into(Exit::kItem);
    }
    counts_.push_back(name == "ol" ? 0 : -1);  // -1: no numbers
    return Into(Exit::kList);
  }

  CTextWriter& writer_;
  std::vector<Exit> open_;  // the elements entered and not yet left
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
