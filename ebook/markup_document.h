// Parsing the markup of an e-book with libxml2, safely: no DTD is loaded, no external entity
// is read, nothing is fetched from the network, and entities are never substituted (an entity
// reference stays a node that the walkers skip), so a document cannot bring a local file or an
// entity bomb into the book.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavolin {

struct XmlDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// The first fault that the recovering XML parser read past.
struct MarkupFault {
  bool any = false;
  int line = 0;
  int column = 0;
  std::string message;
};

// Parses XML (an FB2 file, an XHTML document, an EPUB package), honouring the encoding of its
// declaration unless `encoding` names another. HTML's named entities ("&nbsp;", "&mdash;")
// are taken as the characters they name even without a DTD. A document that is not
// well-formed is read on with recovery, and its first fault goes to `fault`. Null when nothing
// could be made of it.
XmlDocPtr ParseXml(std::string_view bytes, const std::string& encoding, MarkupFault* fault);

// Parses HTML whose bytes are in `encoding` (an iconv name).
XmlDocPtr ParseHtml(std::string_view bytes, const std::string& encoding);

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

}  // namespace tavolin
