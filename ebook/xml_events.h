// An XML document read as a stream of events (elements opening and closing, character data)
// with libxml2's SAX interface, without building its tree: for a large document whose text is
// read once in order, such as a Word document's body. As safe as ParseXml: no DTD is loaded, no
// external entity read, nothing fetched; the entities that the document defines are expanded
// within libxml2's limits.
#pragma once

#include <string_view>

#include "ebook/markup_document.h"  // MarkupFault

namespace tavolin {

// The attributes of an opening element, as libxml2 passes them: five pointers each (local
// name, prefix, namespace, value, end of the value).
class XmlAttributes {
 public:
  XmlAttributes(const unsigned char** attributes, int count)
      : attributes_(attributes), count_(count) {}
  // The value of the attribute of this local name (in any namespace); empty when absent.
  std::string_view Value(std::string_view name) const;
  bool Has(std::string_view name) const;

 private:
  const unsigned char** attributes_;
  int count_;
};

class XmlEvents {
 public:
  virtual ~XmlEvents() = default;
  // `uri` is the element's namespace, empty for none.
  virtual void Open(std::string_view name, std::string_view uri,
                    const XmlAttributes& attributes) = 0;
  virtual void Close(std::string_view name, std::string_view uri) = 0;
  // Character data, in as many pieces as the parser gives.
  virtual void Characters(std::string_view text) = 0;
};

// Parses `bytes` (its encoding as its declaration says) into `events`, reading on past faults;
// the first one goes to `fault`. False when nothing could be read (no root element), or when
// the parse stopped before the end (`fault->stop` says why: the events so far are not all).
bool ReadXmlEvents(std::string_view bytes, XmlEvents& events, MarkupFault* fault);

}  // namespace tavolin
