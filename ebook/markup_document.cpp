#include "ebook/markup_document.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <strings.h>

#include <cctype>

#include "ebook/ascii_case.h"

namespace tavolin {
namespace {

// Never XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_HUGE: entities stay references, no
// DTD or external entity is read and libxml2's own size limits hold.
constexpr int kXmlOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR |
                            XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
constexpr int kHtmlOptions = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                             HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC;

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
// every XML parser reads; XML's own five stay as they are.
std::string HtmlEntitiesAsReferences(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 64);
  size_t done = 0;
  for (size_t at = bytes.find('&'); at != std::string_view::npos; at = bytes.find('&', at + 1)) {
    size_t end = at + 1;
    if (end >= bytes.size() || !IsNameStart(bytes[end])) continue;
    while (end < bytes.size() && IsNameChar(bytes[end]) && end - at < 40) ++end;
    if (end >= bytes.size() || bytes[end] != ';') continue;
    const std::string name(bytes.substr(at + 1, end - at - 1));
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") continue;
    const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()));
    if (!entity) continue;
    out.append(bytes.substr(done, at - done));
    out += "&#" + std::to_string(entity->value) + ";";
    done = end + 1;
  }
  if (done == 0) return std::string(bytes);
  out.append(bytes.substr(done));
  return out;
}

// libxml2 sets up its tables on first use, which is not safe when two threads parse at once
// (a book built on a worker while the window reads a new book's title): it is done once here,
// before any parse, as its documentation asks of threaded programs.
void InitialiseParser() {
  static const bool initialised = [] {
    xmlInitParser();
    return true;
  }();
  (void)initialised;
}

// libxml2 calls this for each fault the recovering parser meets; the first one is kept.
void KeepFirstFault(void* context, xmlErrorPtr error) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  auto* fault = static_cast<MarkupFault*>(parser->_private);
  if (!fault || fault->any || !error || error->domain != XML_FROM_PARSER ||
      error->level < XML_ERR_ERROR)
    return;
  fault->any = true;
  fault->line = error->line;
  fault->column = error->int2;
  fault->message = CollapseSpace(error->message ? error->message : "");
}

}  // namespace

XmlDocPtr ParseXml(std::string_view bytes, const std::string& encoding, MarkupFault* fault) {
  InitialiseParser();
  const std::string text =
      AsciiCompatible(bytes) ? HtmlEntitiesAsReferences(bytes) : std::string(bytes);
  xmlParserCtxtPtr parser = xmlNewParserCtxt();
  if (!parser) return nullptr;
  MarkupFault seen;
  parser->_private = &seen;
  parser->sax->serror = KeepFirstFault;
  XmlDocPtr doc(xmlCtxtReadMemory(parser, text.data(), static_cast<int>(text.size()), nullptr,
                                  encoding.empty() ? nullptr : encoding.c_str(), kXmlOptions));
  xmlFreeParserCtxt(parser);
  if (fault) *fault = seen;
  if (doc && !xmlDocGetRootElement(doc.get())) doc.reset();
  return doc;
}

XmlDocPtr ParseHtml(std::string_view bytes, const std::string& encoding) {
  InitialiseParser();
  XmlDocPtr doc(htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr,
                               encoding.c_str(), kHtmlOptions));
  if (doc && !xmlDocGetRootElement(doc.get())) doc.reset();
  return doc;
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

namespace {
void AppendText(const xmlNode* node, std::string& out) {
  for (const xmlNode* child = node->children; child; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      if (child->content) out += reinterpret_cast<const char*>(child->content);
    } else if (child->type == XML_ELEMENT_NODE) {
      AppendText(child, out);
    }
  }
}
}  // namespace

std::string CollapsedText(const xmlNode* node) {
  std::string text;
  if (node) AppendText(node, text);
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
