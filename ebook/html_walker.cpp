#include "ebook/html_walker.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <string_view>

#include "ebook/ascii_case.h"
#include "ebook/markup_document.h"
#include "ebook/style_sheet.h"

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

// A note reference: its text (a number, a mark) is put in brackets, so that it does not run
// into the word before it ("currency.[1]").
bool IsNoteReference(const xmlNode* node) {
  if (!node->properties) return false;
  const std::string type = PrefixedAttribute(node, "epub", "http://www.idpf.org/2007/ops", "type");
  return HasToken(type, {"noteref"}) || HasToken(Attribute(node, "role"), {"doc-noteref"});
}

// Whether a reference's text is bracketed already.
bool HasOwnBrackets(std::string_view text) {
  for (std::string_view open : {"[", "(", "{", "<", "\u3010", "\u3014", "\uFF3B", "\uFF08"})
    if (text.substr(0, open.size()) == open) return true;
  for (std::string_view close : {"]", ")", "}", ">", "\u3011", "\u3015", "\uFF3D", "\uFF09"})
    if (text.size() >= close.size() && text.substr(text.size() - close.size()) == close)
      return true;
  return false;
}

// The integer of an attribute such as <ol start> or <li value>; nothing when it is none.
std::optional<int> IntegerAttribute(const xmlNode* node, const char* name) {
  if (!node->properties) return std::nullopt;
  const std::string text = CollapseSpace(Attribute(node, name));
  if (text.empty() || text.size() > 9) return std::nullopt;
  size_t at = text[0] == '-' ? 1 : 0;
  if (at == text.size()) return std::nullopt;
  for (size_t i = at; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  return std::stoi(text);
}

// Walks a document without recursion: what an element does after its children is kept on a
// stack of the elements open.
class HtmlWalker {
 public:
  HtmlWalker(CTextWriter& writer, const CStyleSheet& sheet) : writer_(writer), sheet_(sheet) {}

  void Children(const xmlNode* node) {
    WalkNodes(
        node, [this](const xmlNode* child) { return Enter(child); },
        [this](const xmlNode*) { Leave(); });
  }

 private:
  struct List {
    bool ordered;
    int count;
  };
  // What leaving an element does.
  enum class Exit {
    kNothing,
    kSpace,  // a space after it (set apart in the text)
    kCell,   // the end of a table cell
    kBlock,  // the end of a block, and of what it opened
  };
  struct Open {
    Exit exit = Exit::kNothing;
    bool item = false, list = false, row = false, pre = false;
  };

  Walk Enter(const xmlNode* node) {
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (node->content)
          writer_.Text(reinterpret_cast<const char*>(node->content), preformatted_ > 0);
        return Walk::kSkip;
      case XML_ELEMENT_NODE:
        return Element(node);
      default:  // comments, processing instructions, entity references: no text
        return Walk::kSkip;
    }
  }

  Walk Into(Open open) {
    open_.push_back(open);
    return Walk::kInto;
  }

  Walk Element(const xmlNode* node) {
    const std::string name = LocalName(node);
    if (IsDropped(name) || IsHidden(node)) return Walk::kSkip;
    const CStyleSheet::Look look =
        node->properties || !sheet_.Empty() ? sheet_.LookOf(node) : CStyleSheet::Look{};
    if (look.hidden) return Walk::kSkip;
    if (name == "mbp:pagebreak") {  // a page break of a MOBI book
      writer_.EndBlock();
      return Walk::kSkip;
    }
    if (IsNoteReference(node))
      return WriteBracketedReference(node, writer_) ? Walk::kSkip : Into({});
    // Set aside on the page, such as a poem's line number: a word of its own in the text. And
    // paragraphs and breaks inside a cell keep the row on its line: the cells of a row are one
    // line, joined with " | ".
    if ((look.floated && !IsBlock(name)) || (cellDepth_ > 0 && (IsBlock(name) || name == "br"))) {
      writer_.Text(" ");
      return Into({Exit::kSpace});
    }
    if (name == "br") {
      writer_.LineBreak();
      return Walk::kSkip;
    }
    if (name == "hr") {
      writer_.EmptyLine();
      return Walk::kSkip;
    }
    if (name == "td" || name == "th") {
      // The cells of a row share its line, joined with " | ".
      if (!cells_.empty() && cells_.back()++ > 0 && !writer_.LineEmpty()) writer_.Literal(" | ");
      ++cellDepth_;
      return Into({Exit::kCell});
    }
    if (!IsBlock(name)) return Into({});
    return Block(node, name);
  }

  Walk Block(const xmlNode* node, const std::string& name) {
    if (IsHeading(name)) writer_.EmptyLine();
    writer_.EndBlock();
    Open open{Exit::kBlock};
    open.item = name == "li";
    open.list = name == "ul" || name == "ol";
    open.row = name == "tr";
    open.pre = name == "pre";
    if (open.item) {
      List* list = lists_.empty() ? nullptr : &lists_.back();
      if (list && list->ordered) {
        if (const std::optional<int> value = IntegerAttribute(node, "value"))
          list->count = *value - 1;
        writer_.Marker(std::to_string(++list->count) + ". ");
      } else {
        writer_.Marker("- ");
      }
    }
    if (open.list)
      lists_.push_back({name == "ol", IntegerAttribute(node, "start").value_or(1) - 1});
    if (open.row) cells_.push_back(0);
    if (open.pre) ++preformatted_;
    return Into(open);
  }

  void Leave() {
    const Open open = open_.back();
    open_.pop_back();
    switch (open.exit) {
      case Exit::kNothing:
        break;
      case Exit::kSpace:
        writer_.Text(" ");
        break;
      case Exit::kCell:
        --cellDepth_;
        break;
      case Exit::kBlock:
        if (open.pre) --preformatted_;
        if (open.row) cells_.pop_back();
        if (open.list) lists_.pop_back();
        writer_.EndBlock();
        if (open.item) writer_.ClearMarker();
        break;
    }
  }

  CTextWriter& writer_;
  const CStyleSheet& sheet_;
  std::vector<Open> open_;  // the elements entered and not yet left
  std::vector<List> lists_;
  std::vector<int> cells_;
  int preformatted_ = 0;
  int cellDepth_ = 0;  // inside a table cell
};

// The elements of this name in the document's head and at the top of its body, in document
// order: where stylesheets are linked and written. Deeper ones are not searched for, which
// would cost a walk of the whole document of its own.
std::vector<const xmlNode*> HeadElements(const xmlDoc* doc, const char* name) {
  std::vector<const xmlNode*> found;
  const xmlNode* root = xmlDocGetRootElement(const_cast<xmlDoc*>(doc));
  for (const xmlNode* top = root ? root->children : nullptr; top; top = top->next) {
    if (top->type != XML_ELEMENT_NODE) continue;
    const std::string part = LocalName(top);
    if (part != "head" && part != "body") continue;
    for (const xmlNode* child = top->children; child; child = child->next)
      if (child->type == XML_ELEMENT_NODE && LocalName(child) == name) found.push_back(child);
  }
  return found;
}

// The text of the element's text children (a <style>'s rules).
std::string NodeText(const xmlNode* node) {
  std::string text;
  for (const xmlNode* child = node->children; child; child = child->next)
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
      text += reinterpret_cast<const char*>(child->content);
  return text;
}

// The first element of this name below `parent`, in document order.
const xmlNode* FindElement(const xmlNode* parent, const char* name) {
  const xmlNode* found = nullptr;
  WalkNodes(
      parent,
      [&](const xmlNode* node) {
        if (node->type != XML_ELEMENT_NODE) return Walk::kSkip;
        if (LocalName(node) != name) return Walk::kInto;
        found = node;
        return Walk::kStop;
      },
      [](const xmlNode*) {});
  return found;
}

}  // namespace

void WriteHtmlText(const xmlDoc* doc, CTextWriter& writer, const CStyleSheet* linked) {
  // The document's own <style> elements add to the stylesheets it links.
  const std::vector<const xmlNode*> styles = HeadElements(doc, "style");
  CStyleSheet own;
  if (!styles.empty()) {
    if (linked) own = *linked;
    for (const xmlNode* style : styles)
      if (AsciiLower(Attribute(style, "media")).find("print") == std::string::npos)
        own.Add(NodeText(style));
  }
  // The whole document, its head left out as any head is: the HTML parser puts what a page has
  // after its </body> or </html> beside the body, where a browser still shows it.
  HtmlWalker walker(writer, !styles.empty() || !linked ? own : *linked);
  walker.Children(reinterpret_cast<const xmlNode*>(doc));
  writer.EndBlock();
}

std::vector<std::string> LinkedStylesheets(const xmlDoc* doc) {
  const std::vector<const xmlNode*> links = HeadElements(doc, "link");
  std::vector<std::string> hrefs;
  for (const xmlNode* link : links) {
    if (!HasToken(Attribute(link, "rel"), {"stylesheet"})) continue;
    if (AsciiLower(Attribute(link, "media")).find("print") != std::string::npos) continue;
    const std::string href = CollapseSpace(Attribute(link, "href"));
    if (!href.empty()) hrefs.push_back(href);
  }
  return hrefs;
}

bool WriteBracketedReference(const xmlNode* node, CTextWriter& writer) {
  const std::string text = CollapsedText(node);
  if (text.empty() || HasOwnBrackets(text)) return false;
  writer.Literal("[");
  writer.Text(text);
  writer.Literal("]");
  return true;
}

BookTitle ReadHtmlTitle(const xmlDoc* doc) {
  BookTitle metadata;
  const xmlNode* head = FindElement(reinterpret_cast<const xmlNode*>(doc), "head");
  if (!head) return metadata;
  metadata.title = CollapsedText(FindElement(head, "title"));
  for (const xmlNode* child = head->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || LocalName(child) != "meta") continue;
    if (AsciiLower(Attribute(child, "name")) != "author") continue;
    const std::string author = CollapseSpace(Attribute(child, "content"));
    if (!author.empty()) metadata.authors.push_back(author);
  }
  return metadata;
}

}  // namespace tavolin
