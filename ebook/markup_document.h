// Parsing the markup of an e-book with libxml2, safely: no DTD is loaded, nothing is fetched
// from the network, and no external entity is ever read (their declarations are dropped, so a
// reference to one is an undefined entity), so a document cannot bring a local file in. The
// entities that a document defines itself are expanded within libxml2's amplification limits;
// a document that passes them (an entity bomb) is not read. Documents nest up to
// kMarkupDepthLimit levels, and an element keeps its first kAttributeLimit attributes.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavolin {

struct XmlDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// Deeper than any book is nested; a document nested deeper is not read.
inline constexpr int kMarkupDepthLimit = 10000;
// More than any element of a book has; those past it are left out before parsing, since
// libxml2 spends time on the square of an element's attributes.
inline constexpr size_t kAttributeLimit = 256;

// What the parser met besides the document.
struct MarkupFault {
  // The first fault that the recovering parser read past.
  bool any = false;
  int line = 0;
  int column = 0;
  std::string message;
  // Why the parser stopped before the end of the document (nested too deep, an entity bomb,
  // a text node too long): the rest of it was not read. Empty when it read to the end.
  std::string stop;
  // Elements that had more than kAttributeLimit attributes.
  size_t cutElements = 0;
};

// The words of a warning for `fault.cutElements` ("2 elements have more than 256 attributes;
// ..."); empty when there were none.
std::string CutAttributesWarning(const MarkupFault& fault);

// The elements of a document that a parse hands over as they come, in place of putting them
// into its tree: for a document of many small parts, such as an EPUB package's manifest and
// spine, 600,000 items of which make a tree of a gigabyte.
struct XmlStream {
  using Attributes = std::vector<std::pair<std::string, std::string>>;  // local names, values
  // The root's grandchildren whose parent has one of these local names (lower case) are
  // handed over, with what they hold left out.
  std::vector<std::string> parents;
  // Each one: its parent's and its own local name (lower case) and its attributes. False ends
  // the parse there (the caller has what it needs), which is then no stop.
  std::function<bool(const std::string& parent, const std::string& name,
                     const Attributes& attributes)>
      element;
};

// Sets up libxml2 for the parsers here (its tables, the depth it allows). Done by every parse
// here; code that parses with libxml2 on its own calls it first.
void InitialiseMarkupParser();

// For a SAX parser made elsewhere (xml_events), what ParseXml does: its entity declaration
// hook (only the entities whose text is in the document are declared), and the cause of a
// stop for a parser whose SAX calls ended before the document did (libxml2's error `code` and
// `message` of the last fault).
void DeclareInternalEntity(void* parser, const xmlChar* name, int type, const xmlChar* publicId,
                           const xmlChar* systemId, xmlChar* content);
std::string StopCause(int code, int line, const std::string& message);

// Parses XML (an FB2 file, an XHTML document, an EPUB package) in `encoding` (its declaration
// is then ignored), or with `encoding` empty in the encoding it declares. HTML's named
// entities ("&nbsp;", "&mdash;") are taken as the characters they name even without a DTD. A
// document that is not well-formed is read on with recovery, and its first fault goes to
// `fault`. Null when nothing could be made of it, or when the parser stopped before the end
// (`fault->stop` says why). With `stream`, its elements go there and not into the tree.
XmlDocPtr ParseXml(std::string_view bytes, const std::string& encoding, MarkupFault* fault,
                   const XmlStream* stream = nullptr);

// Parses HTML whose bytes are in `encoding` (an iconv name). Null as for ParseXml.
XmlDocPtr ParseHtml(std::string_view bytes, const std::string& encoding,
                    MarkupFault* fault = nullptr);

// The element's name without its prefix, in lower case.
std::string LocalName(const xmlNode* node);
// The value of the attribute whose name without prefix is `name` (empty when there is none),
// and whether there is one.
std::string Attribute(const xmlNode* node, const char* name);
bool HasAttribute(const xmlNode* node, const char* name);
// The value of the attribute with this namespace prefix or namespace URI and local name;
// with the HTML parser, the attribute whose whole name is "prefix:name".
std::string PrefixedAttribute(const xmlNode* node, const char* prefix, const char* uri,
                              const char* name);
// The text inside `node`, white space collapsed to single spaces and trimmed.
std::string CollapsedText(const xmlNode* node);
// The first child element with this local name, and all of them in order.
const xmlNode* ChildElement(const xmlNode* node, const char* name);
std::vector<const xmlNode*> ChildElements(const xmlNode* node, const char* name);

// The text of `what`, with its runs of white space collapsed and its ends trimmed.
std::string CollapseSpace(std::string_view what);

// What a walk does after entering a node.
enum class Walk {
  kSkip,  // not into its children (and no leave)
  kInto,  // into its children, then leave(node)
  kStop,  // nothing more
};

// Walks the nodes below `parent` in document order, without recursion (a document may be
// nested thousands of levels deep): enter(node) for each, and leave(node) after the children
// of a node entered with Walk::kInto.
template <typename Enter, typename Leave>
void WalkNodes(const xmlNode* parent, Enter&& enter, Leave&& leave) {
  const xmlNode* node = parent ? parent->children : nullptr;
  while (node) {
    const Walk walk = enter(node);
    if (walk == Walk::kStop) return;
    if (walk == Walk::kInto) {
      if (node->children) {
        node = node->children;
        continue;
      }
      leave(node);
    }
    while (!node->next) {
      node = node->parent;
      if (!node || node == parent) return;
      leave(node);
    }
    node = node->next;
  }
}

}  // namespace tavolin
