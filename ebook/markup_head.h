// What a document's first bytes say of its markup, for the content tests of the markup formats
// (FB2, HTML, XHTML): whether it is XML, whether an HTML doctype opens it, and its first element.
#pragma once

#include <string>
#include <string_view>

namespace tavolin {

struct MarkupHead {
  bool xml = false;          // an XML declaration came first
  bool htmlDoctype = false;  // <!DOCTYPE html ...> came before any element
  // The name of the first element, lower case, up to the first byte that is no letter or
  // digit ("html", "fictionbook", "head"); empty when the document does not start with one.
  std::string element;
};

// Skips white space, an XML declaration, comments and doctypes (with an internal subset). A UTF-16
// head (a mark, or zero bytes in its first pair) is read without its zero bytes, which is enough to
// find its markup.
MarkupHead ReadMarkupHead(std::string_view head);

}  // namespace tavolin
