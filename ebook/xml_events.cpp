#include "ebook/xml_events.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <climits>

namespace tavolin {
namespace {

// As ParseXml's: recovering, never the network, never an entity substituted, no DTD loaded.
constexpr int kOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR |
                         XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;

struct Session {
  XmlEvents* events;
  MarkupFault fault;
  bool root = false;
};

std::string_view View(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

void OnOpen(void* context, const xmlChar* name, const xmlChar*, const xmlChar* uri, int,
            const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
  auto* session = static_cast<Session*>(context);
  session->root = true;
  session->events->Open(View(name), View(uri), XmlAttributes(attributes, attributeCount));
}

void OnClose(void* context, const xmlChar* name, const xmlChar*, const xmlChar* uri) {
  static_cast<Session*>(context)->events->Close(View(name), View(uri));
}

void OnCharacters(void* context, const xmlChar* text, int length) {
  static_cast<Session*>(context)->events->Characters(
      std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
}

// No entity but XML's own five (which the parser knows without asking) is known: a reference
// to one that the document declares is no text, as it is in a parsed tree.
xmlEntityPtr NoEntity(void*, const xmlChar*) {
  return nullptr;
}

void KeepFirstFault(void* context, xmlErrorPtr error) {
  MarkupFault& fault = static_cast<Session*>(context)->fault;
  if (fault.any || !error || error->domain != XML_FROM_PARSER || error->level < XML_ERR_ERROR)
    return;
  fault.any = true;
  fault.line = error->line;
  fault.column = error->int2;
  fault.message = CollapseSpace(error->message ? error->message : "");
}

}  // namespace

std::string_view XmlAttributes::Value(std::string_view name) const {
  for (int i = 0; i < count_; ++i) {
    const unsigned char** attribute = attributes_ + 5 * i;
    if (View(attribute[0]) == name)
      return std::string_view(reinterpret_cast<const char*>(attribute[3]),
                              static_cast<size_t>(attribute[4] - attribute[3]));
  }
  return {};
}

bool XmlAttributes::Has(std::string_view name) const {
  for (int i = 0; i < count_; ++i)
    if (View(attributes_[5 * i]) == name) return true;
  return false;
}

bool ReadXmlEvents(std::string_view bytes, XmlEvents& events, MarkupFault* fault) {
  // libxml2's tables are set up once before any parse, as ParseXml does.
  static const bool initialised = [] {
    xmlInitParser();
    return true;
  }();
  (void)initialised;
  if (bytes.size() > INT_MAX) return false;
  xmlParserCtxtPtr parser = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
  if (!parser) return false;
  xmlSAXHandler handler{};
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = OnOpen;
  handler.endElementNs = OnClose;
  handler.characters = OnCharacters;
  handler.getEntity = NoEntity;
  handler.serror = KeepFirstFault;
  *parser->sax = handler;
  Session session{&events, {}, false};
  parser->userData = &session;
  xmlCtxtUseOptions(parser, kOptions);
  xmlParseDocument(parser);
  if (parser->myDoc) xmlFreeDoc(parser->myDoc);
  xmlFreeParserCtxt(parser);
  if (fault) *fault = session.fault;
  return session.root;
}

}  // namespace tavolin
