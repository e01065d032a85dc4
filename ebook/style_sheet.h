// What an e-book's stylesheets say about showing its elements, as far as the text needs it:
// which elements are hidden (display: none) and which are floated aside (float: left or right,
// such as a poem's line numbers). Only rules of the simple selectors that e-books use for
// this are read: an element name, a class, an id, an element with a class or an id (`p`, `.x`,
// `#x`, `p.x`, `p#x`), in comma lists. Rules inside at-rules (@media, @supports) are left out,
// and so is every selector of another shape, so that nothing is hidden on a guess.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace tavolin {

// The `display` and `float` that one style attribute or one rule's declarations set.
struct StyleDeclarations {
  signed char display = -1;  // -1 not set, 0 shown, 1 none
  signed char floated = -1;  // -1 not set, 0 none, 1 left or right
};
StyleDeclarations ParseDeclarations(std::string_view declarations);

class CStyleSheet {
 public:
  // Adds the rules of a stylesheet (the text of a <style> element or of a linked file); later
  // rules of the same selector override earlier ones, as in a browser.
  void Add(std::string_view css);
  bool Empty() const { return rules_.empty(); }

  struct Look {
    bool hidden = false;
    bool floated = false;
  };
  // How the element is shown by these rules and its own style attribute, which wins; among
  // the rules an id's wins over a class's, and a class's over an element name's.
  Look LookOf(const xmlNode* element) const;

 private:
  void Declare(const std::string& selector, const StyleDeclarations& declarations);

  // Keyed by the selector in a normal form: "p", ".x", "#x", "p.x", "p#x".
  std::unordered_map<std::string, StyleDeclarations> rules_;
  bool byName_ = false;   // some rule is of an element name alone
  bool byClass_ = false;  // some rule names a class
  bool byId_ = false;     // some rule names an id
};

}  // namespace tavolin
