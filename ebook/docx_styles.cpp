#include "ebook/docx_styles.h"

#include <climits>
#include <cstdlib>

#include "ebook/ascii_case.h"
#include "ebook/markup_document.h"
#include "ebook/office_text.h"

namespace tavolin {
namespace {

constexpr int kUnset = INT_MIN;
// Styles based on styles further than this are taken as a loop.
constexpr int kChainLimit = 32;

std::string Val(const xmlNode* node) {
  return node ? Attribute(node, "val") : std::string();
}

// A numPr: its list and level, each empty or -1 when not given.
ListRef ReadListRef(const xmlNode* numPr) {
  ListRef list;
  if (!numPr) return list;
  if (const xmlNode* numId = WordChild(numPr, "numId")) list.numId = Val(numId);
  if (const xmlNode* ilvl = WordChild(numPr, "ilvl")) list.level = NumberIn(Val(ilvl), 0);
  return list;
}

int OutlineLevel(const xmlNode* pPr) {
  const xmlNode* outline = WordChild(pPr, "outlineLvl");
  return outline ? NumberIn(Val(outline), 9) : -1;
}

// "Title", "heading 1" ... "heading 9", in any case.
bool IsHeadingName(const std::string& name) {
  const std::string lower = AsciiLower(name);
  if (lower == "title") return true;
  return lower.size() == 9 && lower.rfind("heading ", 0) == 0 && lower[8] >= '1' && lower[8] <= '9';
}

}  // namespace

bool IsWordElement(const xmlNode* node) {
  return IsElementIn(node, kWordNamespace) || IsElementIn(node, kStrictWordNamespace);
}

const xmlNode* WordChild(const xmlNode* node, const char* name) {
  if (!node) return nullptr;
  for (const xmlNode* child = node->children; child; child = child->next)
    if (IsWordElement(child) && ElementName(child) == name) return child;
  return nullptr;
}

int OnOff(const xmlNode* property) {
  if (!property) return -1;
  return IsOn(Val(property)) ? 1 : 0;
}

bool IsOn(std::string_view value) {
  const std::string lower = AsciiLower(std::string(value));
  return !(lower == "0" || lower == "false" || lower == "off");
}

DocxStyles::DocxStyles(const xmlDoc* doc) {
  const xmlNode* root = doc ? xmlDocGetRootElement(const_cast<xmlDoc*>(doc)) : nullptr;
  if (!root) return;
  if (const xmlNode* defaults = WordChild(root, "docDefaults")) {
    const xmlNode* rPr = WordChild(WordChild(defaults, "rPrDefault"), "rPr");
    defaultHidden_ = OnOff(WordChild(rPr, "vanish")) == 1;
  }
  for (const xmlNode* node = root->children; node; node = node->next) {
    if (!IsWordElement(node) || ElementName(node) != "style") continue;
    const std::string id = Attribute(node, "styleId");
    const std::string type = Attribute(node, "type");
    Style style;
    style.basedOn = Val(WordChild(node, "basedOn"));
    style.headingName = type != "character" && IsHeadingName(Val(WordChild(node, "name")));
    const xmlNode* pPr = WordChild(node, "pPr");
    style.outline = OutlineLevel(pPr);
    style.list = ReadListRef(WordChild(pPr, "numPr"));
    style.hidden = OnOff(WordChild(WordChild(node, "rPr"), "vanish"));
    const std::string isDefault = AsciiLower(Attribute(node, "default"));
    if ((type.empty() || type == "paragraph") && (isDefault == "1" || isDefault == "true"))
      defaultParagraph_ = id;
    styles_.emplace(id, std::move(style));
  }
}

template <typename Visit>
void DocxStyles::Chain(const std::string& id, Visit visit) const {
  std::string at = id;
  for (int step = 0; step < kChainLimit && !at.empty(); ++step) {
    const auto found = styles_.find(at);
    if (found == styles_.end() || !visit(found->second)) return;
    at = found->second.basedOn;
  }
}

ParagraphStyle DocxStyles::Paragraph(const ParagraphProperties& properties) const {
  ParagraphStyle result;
  const std::string& id = properties.style.empty() ? defaultParagraph_ : properties.style;
  const int direct = properties.outline;
  int outline = -1;
  bool named = false;
  int hidden = -1;
  ListRef list = properties.list;
  ListRef styled;
  Chain(id, [&](const Style& style) {
    named = named || style.headingName;
    if (outline < 0) outline = style.outline;
    if (hidden < 0) hidden = style.hidden;
    if (styled.numId.empty()) styled.numId = style.list.numId;
    if (styled.level < 0) styled.level = style.list.level;
    return true;
  });
  // The paragraph's own outline level decides; else its style's name or outline level.
  result.heading = direct >= 0 ? direct <= 8 : named || (outline >= 0 && outline <= 8);
  result.hidden = hidden < 0 ? defaultHidden_ : hidden == 1;
  if (list.numId.empty()) list.numId = styled.numId;
  if (list.level < 0) list.level = styled.level < 0 ? 0 : styled.level;
  if (!list.numId.empty() && list.numId != "0") result.list = list;
  return result;
}

bool DocxStyles::RunHidden(const RunProperties& properties, bool paragraphHidden) const {
  if (properties.vanish >= 0) return properties.vanish == 1;
  if (properties.specialVanish) return true;
  int hidden = -1;
  Chain(properties.style, [&](const Style& style) {
    hidden = style.hidden;
    return hidden < 0;
  });
  return hidden < 0 ? paragraphHidden : hidden == 1;
}

DocxNumbering::DocxNumbering(const xmlDoc* doc) {
  const xmlNode* root = doc ? xmlDocGetRootElement(const_cast<xmlDoc*>(doc)) : nullptr;
  if (!root) return;
  for (const xmlNode* node = root->children; node; node = node->next) {
    if (!IsWordElement(node)) continue;
    if (ElementName(node) == "abstractNum") {
      std::array<Level, kLevels>& levels = abstracts_[Attribute(node, "abstractNumId")];
      for (const xmlNode* lvl = node->children; lvl; lvl = lvl->next) {
        if (!IsWordElement(lvl) || ElementName(lvl) != "lvl") continue;
        const int index = NumberIn(Attribute(lvl, "ilvl"), -1);
        if (index < 0 || index >= kLevels) continue;
        const std::string format = Val(WordChild(lvl, "numFmt"));
        levels[index].bullet = format == "bullet";
        levels[index].none = format == "none";
        levels[index].start = NumberIn(Val(WordChild(lvl, "start")), 1);
      }
    } else if (ElementName(node) == "num") {
      Num& num = nums_[Attribute(node, "numId")];
      num.startOverride.fill(kUnset);
      num.abstractId = Val(WordChild(node, "abstractNumId"));
      for (const xmlNode* over = node->children; over; over = over->next) {
        if (!IsWordElement(over) || ElementName(over) != "lvlOverride") continue;
        const int index = NumberIn(Attribute(over, "ilvl"), -1);
        const xmlNode* start = WordChild(over, "startOverride");
        if (index >= 0 && index < kLevels && start)
          num.startOverride[index] = NumberIn(Val(start), 1);
      }
    }
  }
}

std::string DocxNumbering::Marker(const ListRef& list) {
  const auto num = nums_.find(list.numId);
  if (num == nums_.end() || list.level < 0 || list.level >= kLevels) return std::string();
  const auto abstract = abstracts_.find(num->second.abstractId);
  if (abstract == abstracts_.end()) return std::string();
  const Level& level = abstract->second[list.level];
  if (level.none) return std::string();
  if (level.bullet) return "- ";
  // The lists of one definition count on together; a list that restarts a level starts it
  // again the first time it is used.
  auto [counts, fresh] = counts_.try_emplace(num->second.abstractId);
  if (fresh) counts->second.fill(kUnset);
  int& count = counts->second[list.level];
  const int override = num->second.startOverride[list.level];
  if (override != kUnset && restarted_.insert({list.numId, list.level}).second)
    count = override - 1;
  if (count == kUnset) count = level.start - 1;
  ++count;
  for (int deeper = list.level + 1; deeper < kLevels; ++deeper) counts->second[deeper] = kUnset;
  return std::to_string(count) + ". ";
}

}  // namespace tavolin
