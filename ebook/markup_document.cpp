#include "ebook/markup_document.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "ebook/ascii_case.h"
#include "ebook/tag_attributes.h"

namespace tavolin {
namespace {

// XML_PARSE_NOENT expands the entities a document defines (external ones are never declared,
// see DeclareInternalEntity); never XML_PARSE_DTDLOAD, so no DTD is read. XML_PARSE_HUGE lifts
// libxml2's limits on the length of a text and the depth of nesting, which the depth limit here
// replaces; it also lifts the limits on entity expansion, so it is given only to a document
// that declares no entity, where there is nothing to expand.
constexpr int kXmlOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR |
                            XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_NOENT;
constexpr int kHtmlOptions = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                             HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE;

bool IsNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c));
}
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c));
}

// An encoding in which "&name;" is not plain ASCII bytes (UTF-16 or UTF-32): left alone.
bool AsciiCompatible(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size() && i < 4; ++i)
    if (bytes[i] == '\0') return false;
  return !(bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                 (bytes[0] == '\xFE' && bytes[1] == '\xFF')));
}

// XHTML documents of e-books use HTML's named entities without a DTD that would define them;
// an XML parser rejects them. Each one that HTML knows becomes a character reference, which
// every XML parser reads; XML's own five, and those the document declares (its own
// "copy" is not HTML's), stay as they are. False, leaving `out` alone, when there is none.
bool HtmlEntitiesAsReferences(std::string_view bytes, const std::set<std::string>& declared,
                              std::string& out) {
  size_t done = 0;
  for (size_t at = bytes.find('&'); at != std::string_view::npos; at = bytes.find('&', at + 1)) {
    size_t end = at + 1;
    if (end >= bytes.size() || !IsNameStart(bytes[end])) continue;
    while (end < bytes.size() && IsNameChar(bytes[end]) && end - at < 40) ++end;
    if (end >= bytes.size() || bytes[end] != ';') continue;
    const std::string name(bytes.substr(at + 1, end - at - 1));
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos" ||
        declared.count(name) > 0)
      continue;
    const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()));
    if (!entity) continue;
    if (done == 0) out.reserve(bytes.size() + bytes.size() / 64);
    out.append(bytes.substr(done, at - done));
    out += "&#" + std::to_string(entity->value) + ";";
    done = end + 1;
  }
  if (done == 0) return false;
  out.append(bytes.substr(done));
  return true;
}

// The names of the general entities that the document declares (<!ENTITY name ...>).
std::set<std::string> DeclaredEntities(std::string_view text) {
  std::set<std::string> names;
  for (size_t at = text.find("<!ENTITY"); at != std::string_view::npos;
       at = text.find("<!ENTITY", at + 8)) {
    size_t start = at + 8;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    size_t end = start;
    while (end < text.size() && (IsNameChar(text[end]) || std::strchr("._-:", text[end]))) ++end;
    if (end > start) names.emplace(text.substr(start, end - start));
  }
  return names;
}

// What a parse keeps while it runs, reached through the parser's _private.
struct ParseSession {
  MarkupFault fault;
  int lastCode = 0;  // of the last fault
  int lastLine = 0;
  std::string lastMessage;
  startElementNsSAX2Func startXml = nullptr;
  endElementNsSAX2Func endXml = nullptr;
  charactersSAXFunc characters = nullptr;
  startElementSAXFunc startHtml = nullptr;
  // With a stream: the depth of the element open (the root is 1), the root's child open and
  // whether its children are streamed, and the depth of a streamed element open (0: none).
  const XmlStream* stream = nullptr;
  int depth = 0;
  std::string parent;
  bool streaming = false;
  int inside = 0;
  bool ended = false;  // the stream's reader ended the parse
};

ParseSession& SessionOf(void* context) {
  return *static_cast<ParseSession*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

// libxml2 calls this for each fault the recovering parser meets: the first one is kept, and
// the last, which names the cause when the parser stopped.
void NoteFault(void* context, xmlErrorPtr error) {
  if (!error || error->level < XML_ERR_ERROR) return;
  ParseSession& session = SessionOf(context);
  MarkupFault& fault = session.fault;
  const std::string message = CollapseSpace(error->message ? error->message : "");
  session.lastLine = error->line;
  session.lastMessage = message;
  session.lastCode = error->code;
  if (error->code == XML_ERR_ENTITY_LOOP && fault.stop.empty())
    fault.stop = StopCause(error->code, error->line, message);
  if (fault.any || error->domain != XML_FROM_PARSER) return;
  fault.any = true;
  fault.line = error->line;
  fault.column = error->int2;
  fault.message = message;
}

// The element just started is past the depth limit: the parse ends here.
void CheckDepth(xmlParserCtxtPtr parser) {
  ParseSession& session = SessionOf(parser);
  if (std::max(parser->nodeNr, session.depth) <= kMarkupDepthLimit) return;
  if (session.fault.stop.empty())
    session.fault.stop = "it is nested more than " + std::to_string(kMarkupDepthLimit) +
                         " levels deep (at line " +
                         std::to_string(parser->input ? parser->input->line : 0) + ")";
  xmlStopParser(parser);
}

std::string Lower(const xmlChar* name) {
  return AsciiLower(name ? reinterpret_cast<const char*>(name) : "");
}

// A streamed element: handed to the stream's reader, not put into the tree.
bool Streamed(ParseSession& session, xmlParserCtxtPtr parser, const xmlChar* name, int attributes,
              const xmlChar** list) {
  if (!session.stream) return false;
  if (session.inside > 0) return true;
  if (session.depth == 2) {
    session.parent = Lower(name);
    const std::vector<std::string>& parents = session.stream->parents;
    session.streaming = std::find(parents.begin(), parents.end(), session.parent) != parents.end();
    return false;
  }
  if (session.depth != 3 || !session.streaming) return false;
  session.inside = session.depth;
  XmlStream::Attributes values;
  for (int i = 0; i < attributes; ++i) {
    const xmlChar** attribute = list + 5 * i;  // local name, prefix, URI, value, its end
    values.emplace_back(Lower(attribute[0]),
                        std::string(reinterpret_cast<const char*>(attribute[3]),
                                    static_cast<size_t>(attribute[4] - attribute[3])));
  }
  if (!session.stream->element(session.parent, Lower(name), values)) {
    session.ended = true;
    xmlStopParser(parser);
  }
  return true;
}

void StartXmlElement(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri,
                     int namespaces, const xmlChar** namespaceList, int attributes, int defaulted,
                     const xmlChar** attributeList) {
  ParseSession& session = SessionOf(context);
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  ++session.depth;
  if (!Streamed(session, parser, name, attributes, attributeList))
    session.startXml(context, name, prefix, uri, namespaces, namespaceList, attributes, defaulted,
                     attributeList);
  CheckDepth(parser);
}

void EndXmlElement(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri) {
  ParseSession& session = SessionOf(context);
  const bool streamed = session.inside > 0;
  if (session.inside == session.depth) session.inside = 0;
  --session.depth;
  if (!streamed) session.endXml(context, name, prefix, uri);
}

void XmlCharacters(void* context, const xmlChar* text, int length) {
  ParseSession& session = SessionOf(context);
  if (session.inside == 0) session.characters(context, text, length);
}

void StartHtmlElement(void* context, const xmlChar* name, const xmlChar** attributes) {
  SessionOf(context).startHtml(context, name, attributes);
  CheckDepth(static_cast<xmlParserCtxtPtr>(context));
}

// Sets the session and its hooks on a new parser.
void Attach(xmlParserCtxtPtr parser, ParseSession& session) {
  parser->_private = &session;
  xmlSAXHandler& sax = *parser->sax;
  sax.serror = NoteFault;
  sax.entityDecl = DeclareInternalEntity;
  if (sax.startElementNs && sax.endElementNs) {
    session.startXml = sax.startElementNs;
    session.endXml = sax.endElementNs;
    sax.startElementNs = StartXmlElement;
    sax.endElementNs = EndXmlElement;
  }
  if (session.stream && sax.characters) {
    session.characters = sax.characters;
    sax.characters = XmlCharacters;
    sax.ignorableWhitespace = XmlCharacters;
  }
  if (sax.startElement) {
    session.startHtml = sax.startElement;
    sax.startElement = StartHtmlElement;
  }
}

// After the parse: the document, or null when the parser stopped before the end.
XmlDocPtr Finish(xmlParserCtxtPtr parser, XmlDocPtr doc, ParseSession& session,
                 MarkupFault* fault) {
  if (parser->disableSAX && session.fault.stop.empty() && !session.ended)
    session.fault.stop = StopCause(session.lastCode, session.lastLine, session.lastMessage);
  if (!session.fault.stop.empty() || (doc && !xmlDocGetRootElement(doc.get()))) doc.reset();
  if (fault) *fault = std::move(session.fault);
  return doc;
}

// The bytes with the attributes past the limit cut (in `store`), when markup in them is ASCII.
std::string_view CappedMarkup(std::string_view bytes, bool ascii, std::string& store,
                              ParseSession& session) {
  if (!ascii) return bytes;
  session.fault.cutElements = CapAttributes(bytes, kAttributeLimit, store);
  return session.fault.cutElements > 0 ? std::string_view(store) : bytes;
}

}  // namespace

// Only the entities whose text is in the document are declared: an external one (a local
// file, a URL) stays undeclared, so that a reference to it is no more than an unknown name.
void DeclareInternalEntity(void* parser, const xmlChar* name, int type, const xmlChar* publicId,
                           const xmlChar* systemId, xmlChar* content) {
  if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY)
    xmlSAX2EntityDecl(parser, name, type, publicId, systemId, content);
}

std::string StopCause(int code, int line, const std::string& message) {
  if (code == XML_ERR_ENTITY_LOOP)
    return "its entities expand to more than the parser allows (an entity bomb)";
  if (message.rfind("Excessive depth", 0) == 0)
    return "it is nested more than " + std::to_string(kMarkupDepthLimit) +
           " levels deep (at line " + std::to_string(line) + ")";
  return "the parser stopped at line " + std::to_string(line) +
         (message.empty() ? "" : ": " + message);
}

void InitialiseMarkupParser() {
  // libxml2 sets up its tables on first use, which is not safe when two threads parse at once
  // (a book built on a worker while the window reads a new book's title): it is done once
  // here, before any parse, as its documentation asks of threaded programs. Its depth limit
  // (256 levels, without XML_PARSE_HUGE) is raised past the one here, which then applies alike
  // to every document.
  static const bool initialised = [] {
    xmlInitParser();
    xmlParserMaxDepth = kMarkupDepthLimit + 16;
    return true;
  }();
  (void)initialised;
}

XmlDocPtr ParseXml(std::string_view bytes, const std::string& encoding, MarkupFault* fault,
                   const XmlStream* stream) {
  InitialiseMarkupParser();
  const bool ascii = AsciiCompatible(bytes) || AsciiLower(encoding) == "utf-8";
  ParseSession session;
  session.stream = stream;
  std::string capped, converted;
  std::string_view text = CappedMarkup(bytes, ascii, capped, session);
  if (ascii && HtmlEntitiesAsReferences(text, DeclaredEntities(text), converted)) {
    text = converted;
    std::string().swap(capped);
  }
  int options = kXmlOptions;
  if (!encoding.empty()) options |= XML_PARSE_IGNORE_ENC;
  // No entity can be declared without these bytes: UTF-8 and single-byte encodings show them
  // as they are, and the others are rare enough to keep libxml2's limits.
  if (ascii && text.find("<!ENTITY") == std::string_view::npos) options |= XML_PARSE_HUGE;
  xmlParserCtxtPtr parser = xmlNewParserCtxt();
  if (!parser) return nullptr;
  Attach(parser, session);
  XmlDocPtr doc(xmlCtxtReadMemory(parser, text.data(), static_cast<int>(text.size()), nullptr,
                                  encoding.empty() ? nullptr : encoding.c_str(), options));
  doc = Finish(parser, std::move(doc), session, fault);
  xmlFreeParserCtxt(parser);
  return doc;
}

XmlDocPtr ParseHtml(std::string_view bytes, const std::string& encoding, MarkupFault* fault) {
  InitialiseMarkupParser();
  ParseSession session;
  std::string capped;
  const std::string_view text = CappedMarkup(bytes, AsciiCompatible(bytes), capped, session);
  htmlParserCtxtPtr parser = htmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
  if (!parser) return nullptr;
  htmlCtxtUseOptions(parser, kHtmlOptions);
  if (xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding.c_str()))
    xmlSwitchToEncoding(parser, handler);
  Attach(parser, session);
  htmlParseDocument(parser);
  XmlDocPtr doc(parser->myDoc);
  parser->myDoc = nullptr;
  doc = Finish(parser, std::move(doc), session, fault);
  htmlFreeParserCtxt(parser);
  return doc;
}

std::string CutAttributesWarning(const MarkupFault& fault) {
  if (fault.cutElements == 0) return std::string();
  const std::string limit = std::to_string(kAttributeLimit);
  return std::to_string(fault.cutElements) +
         (fault.cutElements == 1 ? " element has" : " elements have") + " more than " + limit +
         " attributes; those past the first " + limit + " are left out";
}

std::string LocalName(const xmlNode* node) {
  return AsciiLower(node && node->name ? reinterpret_cast<const char*>(node->name) : "");
}

namespace {
const xmlAttr* FindAttribute(const xmlNode* node, const char* name) {
  for (const xmlAttr* a = node->properties; a; a = a->next)
    if (a->name && xmlStrcasecmp(a->name, reinterpret_cast<const xmlChar*>(name)) == 0) return a;
  return nullptr;
}
std::string AttributeValue(const xmlAttr* attr) {
  if (!attr) return std::string();
  xmlChar* value = xmlNodeListGetString(attr->doc, attr->children, 1);
  std::string result = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return result;
}
}  // namespace

std::string Attribute(const xmlNode* node, const char* name) {
  return AttributeValue(FindAttribute(node, name));
}

bool HasAttribute(const xmlNode* node, const char* name) {
  return FindAttribute(node, name) != nullptr;
}

std::string PrefixedAttribute(const xmlNode* node, const char* prefix, const char* uri,
                              const char* name) {
  const std::string whole = std::string(prefix) + ":" + name;
  for (const xmlAttr* a = node->properties; a; a = a->next) {
    if (!a->name) continue;
    const char* local = reinterpret_cast<const char*>(a->name);
    if (a->ns && xmlStrcmp(a->name, reinterpret_cast<const xmlChar*>(name)) == 0) {
      const char* href = reinterpret_cast<const char*>(a->ns->href);
      const char* pre = reinterpret_cast<const char*>(a->ns->prefix);
      if ((href && std::string(href) == uri) || (pre && std::string(pre) == prefix))
        return AttributeValue(a);
    }
    if (!a->ns && strcasecmp(local, whole.c_str()) == 0) return AttributeValue(a);
  }
  return std::string();
}

std::string CollapseSpace(std::string_view what) {
  // Most values (ids, names, a media type) have no white space to collapse.
  bool plain = true;
  for (size_t i = 0; i < what.size() && plain; ++i) {
    const char c = what[i];
    if (c == '\t' || c == '\n' || c == '\r' || c == '\f')
      plain = false;
    else if (c == ' ')
      plain = i > 0 && i + 1 < what.size() && what[i + 1] != ' ';
  }
  if (plain) return std::string(what);
  std::string out;
  bool space = false;
  for (char c : what) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

std::string CollapsedText(const xmlNode* node) {
  std::string text;
  WalkNodes(
      node,
      [&](const xmlNode* child) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
          if (child->content) text += reinterpret_cast<const char*>(child->content);
          return Walk::kSkip;
        }
        return child->type == XML_ELEMENT_NODE ? Walk::kInto : Walk::kSkip;
      },
      [](const xmlNode*) {});
  return CollapseSpace(text);
}

std::vector<const xmlNode*> ChildElements(const xmlNode* node, const char* name) {
  std::vector<const xmlNode*> found;
  if (!node) return found;
  for (const xmlNode* child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && LocalName(child) == name) found.push_back(child);
  return found;
}

const xmlNode* ChildElement(const xmlNode* node, const char* name) {
  if (!node) return nullptr;
  for (const xmlNode* child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && LocalName(child) == name) return child;
  return nullptr;
}

}  // namespace tavolin
