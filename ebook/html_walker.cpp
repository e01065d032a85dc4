#include "ebook/html_walker.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string_view>

#include "ebook/ascii_case.h"
#include "ebook/markup_document.h"

namespace tavolin {
namespace {

bool IsOneOf(const std::string& name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements dropped with everything inside them: not text a reader sees, or (rt, rp) the
// readings printed above ruby's base text.
bool IsDropped(const std::string& name) {
  return IsOneOf(name, {"head", "script", "style", "template", "nav", "svg", "math", "noscript",
                        "rt", "rp", "img", "image"});
}

bool IsBlock(const std::string& name) {
  return IsOneOf(name, {"p",       "div",     "li",         "dt",      "dd",      "blockquote",
                        "pre",     "tr",      "h1",         "h2",      "h3",      "h4",
                        "h5",      "h6",      "figcaption", "section", "article", "header",
                        "footer",  "aside",   "figure",     "table",   "ul",      "ol",
                        "dl",      "address", "main",       "body",    "caption", "hgroup",
                        "details", "summary", "center",     "tbody",   "thead",   "tfoot"});
}

bool IsHeading(const std::string& name) {
  return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

bool HasToken(const std::string& list, std::initializer_list<std::string_view> tokens) {
  if (list.empty()) return false;
  std::istringstream words(list);
  std::string word;
  while (words >> word)
    if (IsOneOf(AsciiLower(word), tokens)) return true;
  return false;
}

// Hidden from the reader: the hidden attribute, an inline style that hides it, or a marker of
// the print edition's page break (whose text is a page number).
bool IsHidden(const xmlNode* node) {
  if (!node->properties) return false;  // most elements have no attribute at all
  if (HasAttribute(node, "hidden")) return true;
  std::string style;
  for (char c : AsciiLower(Attribute(node, "style")))
    if (!std::isspace(static_cast<unsigned char>(c))) style += c;
  if (style.find("display:none") != std::string::npos ||
      style.find("visibility:hidden") != std::string::npos)
    return true;
  const std::string type = PrefixedAttribute(node, "epub", "http://www.idpf.org/2007/ops", "type");
  return HasToken(type, {"pagebreak"}) ||
         HasToken(Attribute(node, "role"), {"doc-pagebreak", "pagebreak"});
}

class HtmlWalker {
 public:
  explicit HtmlWalker(CTextWriter& writer) : writer_(writer) {}

  void Children(const xmlNode* node) {
    for (const xmlNode* child = node->children; child; child = child->next) Node(child);
  }

 private:
  struct List {
    bool ordered;
    int count;
  };

  void Node(const xmlNode* node) {
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (node->content)
          writer_.Text(reinterpret_cast<const char*>(node->content), preformatted_ > 0);
        break;
      case XML_ELEMENT_NODE:
        Element(node);
        break;
      default:  // comments, processing instructions, entity references: no text
        break;
    }
  }

  void Element(const xmlNode* node) {
    const std::string name = LocalName(node);
    if (IsDropped(name) || IsHidden(node)) return;
    if (cellDepth_ > 0 && (IsBlock(name) || name == "br")) {
      // Paragraphs and breaks inside a cell keep the row on its line: the cells of a row are
      // one line, joined with " | ".
      writer_.Text(" ");
      Children(node);
      return writer_.Text(" ");
    }
    if (name == "br") return writer_.LineBreak();
    if (name == "hr") return writer_.EmptyLine();
    if (name == "td" || name == "th") return Cell(node);
    if (!IsBlock(name)) return Children(node);

    if (IsHeading(name)) writer_.EmptyLine();
    writer_.EndBlock();
    if (name == "li") {
      const List* list = lists_.empty() ? nullptr : &lists_.back();
      writer_.Marker(list && list->ordered ? std::to_string(++lists_.back().count) + ". " : "- ");
    }
    if (name == "ul" || name == "ol") lists_.push_back({name == "ol", 0});
    if (name == "tr") cells_.push_back(0);
    if (name == "pre") ++preformatted_;
    Children(node);
    if (name == "pre") --preformatted_;
    if (name == "tr") cells_.pop_back();
    if (name == "ul" || name == "ol") lists_.pop_back();
    writer_.EndBlock();
    if (name == "li") writer_.ClearMarker();
  }

  // The cells of a row share its line, joined with " | ".
  void Cell(const xmlNode* node) {
    if (!cells_.empty() && cells_.back()++ > 0 && !writer_.LineEmpty()) writer_.Literal(" | ");
    ++cellDepth_;
    Children(node);
    --cellDepth_;
  }

  CTextWriter& writer_;
  std::vector<List> lists_;
  std::vector<int> cells_;
  int preformatted_ = 0;
  int cellDepth_ = 0;  // inside a table cell
};

const xmlNode* FindElement(const xmlNode* node, const char* name) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (LocalName(node) == name) return node;
    if (const xmlNode* inside = FindElement(node->children, name)) return inside;
  }
  return nullptr;
}

}  // namespace

void WriteHtmlText(const xmlDoc* doc, CTextWriter& writer) {
  // The whole document, its head left out as any head is: the HTML parser puts what a page has
  // after its </body> or </html> beside the body, where a browser still shows it.
  HtmlWalker walker(writer);
  walker.Children(reinterpret_cast<const xmlNode*>(doc));
  writer.EndBlock();
}

BookTitle ReadHtmlTitle(const xmlDoc* doc) {
  BookTitle metadata;
  const xmlNode* root = xmlDocGetRootElement(const_cast<xmlDoc*>(doc));
  const xmlNode* head = root ? FindElement(root, "head") : nullptr;
  if (!head) return metadata;
  metadata.title = CollapsedText(FindElement(head->children, "title"));
  for (const xmlNode* child = head->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || LocalName(child) != "meta") continue;
    if (AsciiLower(Attribute(child, "name")) != "author") continue;
    const std::string author = CollapseSpace(Attribute(child, "content"));
    if (!author.empty()) metadata.authors.push_back(author);
  }
  return metadata;
}

}  // namespace tavolin
