#include "ebook/xml_events.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <libxml/SAX2.h>

#include <climits>
#include <string>

namespace tavolin {
namespace {

// As ParseXml's: recovering, never the network, no DTD loaded; the entities that the document
// defines are expanded (external ones are never declared, see DeclareInternalEntity) within
// libxml2's limits, and their text comes as any other.
constexpr int kOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR |
                         XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_NOENT;

struct Session {
  XmlEvents* events = nullptr;
  MarkupFault fault;
  bool root = false;
  int lastCode = 0;  // of the last fault
  int lastLine = 0;
  std::string lastMessage;
};

// The callbacks get the parser, which libxml2's own entity handling needs; the session is its
// _private.
Session& SessionOf(void* parser) {
  return *static_cast<Session*>(static_cast<xmlParserCtxtPtr>(parser)->_private);
}

std::string_view View(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

void OnOpen(void* context, const xmlChar* name, const xmlChar*, const xmlChar* uri, int,
            const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
  Session& session = SessionOf(context);
  session.root = true;
  session.events->Open(View(name), View(uri), XmlAttributes(attributes, attributeCount));
}

void OnClose(void* context, const xmlChar* name, const xmlChar*, const xmlChar* uri) {
  SessionOf(context).events->Close(View(name), View(uri));
}

void OnCharacters(void* context, const xmlChar* text, int length) {
  SessionOf(context).events->Characters(
      std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
}

void KeepFirstFault(void* context, xmlErrorPtr error) {
  if (!error || error->level < XML_ERR_ERROR) return;
  Session& session = SessionOf(context);
  session.lastCode = error->code;
  session.lastLine = error->line;
  session.lastMessage = CollapseSpace(error->message ? error->message : "");
  MarkupFault& fault = session.fault;
  if (fault.any || error->domain != XML_FROM_PARSER) return;
  fault.any = true;
  fault.line = error->line;
  fault.column = error->int2;
  fault.message = session.lastMessage;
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
  InitialiseMarkupParser();
  if (bytes.size() > INT_MAX) return false;
  xmlParserCtxtPtr parser = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
  if (!parser) return false;
  // libxml2's own handlers for the document and its entities, ours for its content.
  xmlSAXHandler handler{};
  xmlSAXVersion(&handler, 2);
  handler.startElementNs = OnOpen;
  handler.endElementNs = OnClose;
  handler.characters = OnCharacters;
  handler.ignorableWhitespace = OnCharacters;
  handler.comment = nullptr;
  handler.processingInstruction = nullptr;
  handler.entityDecl = DeclareInternalEntity;
  handler.serror = KeepFirstFault;
  *parser->sax = handler;
  Session session;
  session.events = &events;
  parser->_private = &session;
  xmlCtxtUseOptions(parser, kOptions);
  xmlParseDocument(parser);
  // A parse that ended early (an entity bomb, nesting past the limit) is said to have stopped.
  if (parser->disableSAX)
    session.fault.stop = StopCause(session.lastCode, session.lastLine, session.lastMessage);
  if (parser->myDoc) xmlFreeDoc(parser->myDoc);
  xmlFreeParserCtxt(parser);
  if (fault) *fault = session.fault;
  return session.root && session.fault.stop.empty();
}

}  // namespace tavolin
