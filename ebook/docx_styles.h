// What a Word document's styles (styles.xml) and list definitions (numbering.xml) tell its
// reader: which paragraphs are headings, which text is hidden, and the marker that begins each
// list paragraph, counted per list and level as the word processor counts them.
#pragma once

#include <libxml/tree.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace tavolin {

// The namespace of the word-processing markup; the strict form of the format has its own.
inline constexpr char kWordNamespace[] =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr char kStrictWordNamespace[] = "http://purl.oclc.org/ooxml/wordprocessingml/main";

// Whether the node is an element of the word-processing markup (either form).
bool IsWordElement(const xmlNode* node);
// The first child of the word-processing markup named `name`.
const xmlNode* WordChild(const xmlNode* node, const char* name);
// An on/off property (<w:vanish/>, <w:vanish w:val="false"/>): -1 when the element is absent.
int OnOff(const xmlNode* property);
// Whether an on/off property whose w:val is `value` (empty when it has none) is on.
bool IsOn(std::string_view value);

// A list paragraph's list and level (numPr); numId 0 or empty: none.
struct ListRef {
  std::string numId;
  int level = -1;
};

// The properties of a paragraph (pPr) that its reading needs, as the document gives them.
struct ParagraphProperties {
  std::string style;  // pStyle
  int outline = -1;   // outlineLvl: 0 to 8 a heading's level, 9 body text, -1 not given
  ListRef list;       // numPr
};

// The properties of a run (rPr) that tell whether it is hidden.
struct RunProperties {
  int vanish = -1;  // -1 not given, else off (0) or on (1)
  bool specialVanish = false;
  std::string style;  // rStyle
};

// What the reader needs of one paragraph's properties (pPr) together with its style's.
struct ParagraphStyle {
  bool heading = false;
  bool hidden = false;  // the text of its runs is hidden unless a run says otherwise
  ListRef list;
};

class DocxStyles {
 public:
  // Reads styles.xml; null: no styles, every paragraph is plain text.
  explicit DocxStyles(const xmlDoc* styles);

  // A paragraph is a heading when its own outline level is 1 to 9 (0 to 8 in the file), or
  // without one, when its style is named Title or "heading 1" to "heading 9" (the names are
  // the same in every language; the ids are not) or has such an outline level, or is based on
  // a style that is or has.
  ParagraphStyle Paragraph(const ParagraphProperties& properties) const;
  // Whether a run of a paragraph whose text is `paragraphHidden` is hidden (vanish, its
  // character style's or the paragraph's).
  bool RunHidden(const RunProperties& properties, bool paragraphHidden) const;

 private:
  struct Style {
    std::string basedOn;
    bool headingName = false;
    int outline = -1;  // 0 to 8 a heading's level, 9 body text, -1 unset
    int hidden = -1;
    ListRef list;
  };
  // The styles from `id` up through the styles it is based on, stopping at a loop.
  template <typename Visit>
  void Chain(const std::string& id, Visit visit) const;

  std::map<std::string, Style> styles_;
  std::string defaultParagraph_;
  bool defaultHidden_ = false;
};

class DocxNumbering {
 public:
  explicit DocxNumbering(const xmlDoc* numbering);

  // The marker of the next paragraph of this list and level: "- " for a bullet, "N. " for a
  // number, empty when the level shows none or the list is unknown.
  std::string Marker(const ListRef& list);

 private:
  static constexpr int kLevels = 9;
  struct Level {
    bool bullet = false;
    bool none = false;
    int start = 1;
  };
  struct Num {
    std::string abstractId;
    std::array<int, kLevels> startOverride{};  // the start a level restarts at, if any
  };
  std::map<std::string, std::array<Level, kLevels>> abstracts_;
  std::map<std::string, Num> nums_;
  // The counts of each abstract list's levels; the lists whose restart at a level was applied.
  std::map<std::string, std::array<int, kLevels>> counts_;
  std::set<std::pair<std::string, int>> restarted_;
};

}  // namespace tavolin
