// What the book settings dialog's logic needs of the dialog it runs on.
#pragma once

#include <string>
#include <vector>

namespace tavolin {

// Controls of the book settings dialog, by their identifiers in the dialog template.
enum class SettingsControl : int {
  kOk = 1,
  kCancel = 2,
  kPathEdit = 1003,
  kBrowse = 1004,
  kNameEdit = 1014,
  kEncodingList = 1015,
  kFamilyList = 1016,
  kFontList = 1017,
  kInputEncodingList = 1018,  // 文本编码: how the source text is read
  kPathCaption = 1023,
  kNameCaption = 1024,
  kReflowCheck = 1030,      // 合并折行: join the lines of a hard-wrapped text
  kReflowHint = 1031,       // a label beside it: the width the text looks wrapped at, or nothing
  kSimplifiedCheck = 1032,  // 繁体转简体: make traditional Chinese simplified (GB2312 books)
  kFontHint = 1033,         // why no font is offered and what to do; shown only with words
  kMakeFont = 1034,         // makes the missing GB2312 glyph file
  kFileCount = 1035,        // how many files the dialog is for; shown only with words
  kNameLimitHint = 1036,    // beside the name: what fits the handheld's name field
  kTypesetCheck = 1037,     // 优化排版: typeset the pages (wrapped spaces, marks, hyphens)
};

// The most characters the user can type into the name edit.
inline constexpr int kBookNameLimit = 18;

// Setting a text or a selection from the logic does not count as the user's change: the logic
// applies its own rules afterwards. Texts are byte strings in the locale's charset.
class SettingsView {
 public:
  virtual ~SettingsView() = default;

  // Edits, and the labels whose text the logic sets.
  virtual void SetText(SettingsControl edit, const std::string& text) = 0;
  virtual std::string Text(SettingsControl edit) = 0;
  virtual void LimitText(SettingsControl edit, int characters) = 0;
  // Selects the whole text of the edit and scrolls its caret into view.
  virtual void SelectAllText(SettingsControl edit) = 0;
  virtual void ShowControl(SettingsControl control, bool shown) = 0;
  virtual void EnableControl(SettingsControl control, bool enabled) = 0;
  // Check boxes.
  virtual void SetCheck(SettingsControl box, bool checked) = 0;
  virtual bool IsChecked(SettingsControl box) = 0;

  // Drop-down lists: items keep the order in which they were added; each item holds a number.
  virtual void ClearList(SettingsControl list) = 0;
  virtual void AddListItem(SettingsControl list, const std::string& text, int data) = 0;
  virtual int ListCount(SettingsControl list) = 0;
  virtual std::string ListItemText(SettingsControl list, int index) = 0;
  virtual int ListItemData(SettingsControl list, int index) = 0;
  virtual int ListSelection(SettingsControl list) = 0;               // -1 when nothing is selected
  virtual void SelectListItem(SettingsControl list, int index) = 0;  // -1 selects nothing

  // The file-open dialog for one file (the main view's filter), showing `folder` first (the
  // platform's choice when empty); empty when cancelled.
  virtual std::string ShowOpenFileDialog(const std::string& folder) = 0;
  // Closes the dialog with OK (true) or Cancel (false).
  virtual void EndDialog(bool ok) = 0;

  // The dialog's wording of one of the logic's texts in the user's language; a text it has no
  // translation for comes back unchanged.
  virtual std::string Translate(const std::string& text) { return text; }
};

}  // namespace tavolin
