// A book settings dialog without a window: it keeps the controls' state, lets a test act as the
// user, and reports each user action to the dialog's logic as the real dialog does.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/book_settings_dlg.h"
#include "app/settings_view.h"

namespace tavolin::test {

class FakeSettingsView : public SettingsView {
 public:
  // Each item pairs its text with the integer the logic attached to it. A selection of -1 means
  // none.
  struct List {
    std::vector<std::pair<std::string, int>> items;
    int selection = -1;
  };

  // The logic fills the controls during construction, so a test can act at once. This works
  // because the members below are initialised before the constructor's body runs.
  explicit FakeSettingsView(CBookSettingsDlg& dlg) : dlg_(dlg) { dlg_.OnInitDialog(*this); }

  // The user's actions.
  void TypePath(const std::string& path) {
    texts[SettingsControl::kPathEdit] = path;
    dlg_.OnPathChanged();
  }
  void TypeName(const std::string& name) {
    texts[SettingsControl::kNameEdit] = name;
    dlg_.OnNameEdited();
  }
  void ChooseEncoding(int index) {
    lists[SettingsControl::kEncodingList].selection = index;
    dlg_.OnEncodingChanged();
  }
  void ChooseFamily(int index) {
    lists[SettingsControl::kFamilyList].selection = index;
    dlg_.OnFamilyChanged();
  }
  void ChooseFont(int index) { lists[SettingsControl::kFontList].selection = index; }
  void ClickCheck(SettingsControl box) { checks[box] = !checks[box]; }
  void ClickBrowse(std::string answer) {
    browseAnswer = std::move(answer);
    dlg_.OnBrowse();
  }
  // Clicks OK only when it is enabled, as a user can; true when the dialog closed with OK.
  bool ClickOk() {
    if (Enabled(SettingsControl::kOk)) dlg_.OnOk();
    return ended && result;
  }
  void ClickCancel() { dlg_.OnCancel(); }
  void ClickMakeFont() {
    if (Enabled(SettingsControl::kMakeFont) && Shown(SettingsControl::kMakeFont)) dlg_.OnMakeFont();
  }

  // What the user sees.
  bool Enabled(SettingsControl c) const { return !disabled.contains(c); }
  bool Shown(SettingsControl c) const { return !hidden.contains(c); }
  std::vector<std::string> Items(SettingsControl list) const {
    std::vector<std::string> out;
    // Uses find() because operator[] would insert an entry and cannot be called on a const map.
    auto it = lists.find(list);
    if (it != lists.end()) {
      for (const auto& item : it->second.items) out.push_back(item.first);
    }
    return out;
  }
  std::string Selected(SettingsControl list) const {
    auto it = lists.find(list);
    if (it == lists.end() || it->second.selection < 0) return {};
    return it->second.items[static_cast<size_t>(it->second.selection)].first;
  }

  // SettingsView
  void SetText(SettingsControl edit, const std::string& text) override { texts[edit] = text; }
  std::string Text(SettingsControl edit) override { return texts[edit]; }
  void LimitText(SettingsControl edit, int characters) override { limits[edit] = characters; }
  void SelectAllText(SettingsControl edit) override { allSelected[edit] = true; }
  void ShowControl(SettingsControl c, bool shown) override {
    // Only the presence of a key matters here and in EnableControl(); the stored value is not
    // read.
    if (shown) {
      hidden.erase(c);
    } else {
      hidden[c] = true;
    }
  }
  void EnableControl(SettingsControl c, bool enabled) override {
    if (enabled) {
      disabled.erase(c);
    } else {
      disabled[c] = true;
    }
  }
  void SetCheck(SettingsControl box, bool checked) override { checks[box] = checked; }
  bool IsChecked(SettingsControl box) override { return checks[box]; }
  // Drops the items and the selection together, as a fresh List has selection -1.
  void ClearList(SettingsControl list) override { lists[list] = {}; }
  void AddListItem(SettingsControl list, const std::string& text, int data) override {
    lists[list].items.emplace_back(text, data);
  }
  int ListCount(SettingsControl list) override {
    return static_cast<int>(lists[list].items.size());
  }
  std::string ListItemText(SettingsControl list, int index) override {
    return lists[list].items.at(static_cast<size_t>(index)).first;
  }
  int ListItemData(SettingsControl list, int index) override {
    return lists[list].items.at(static_cast<size_t>(index)).second;
  }
  int ListSelection(SettingsControl list) override { return lists[list].selection; }
  void SelectListItem(SettingsControl list, int index) override {
    // An index past the end clears the selection: with 3 items, 2 is selected but 3 gives -1.
    lists[list].selection = index < ListCount(list) ? index : -1;
  }
  std::string ShowOpenFileDialog(const std::string& folder) override {
    browseFolders.push_back(folder);
    return browseAnswer;
  }
  void EndDialog(bool ok) override {
    // Only records the outcome. The object and its controls remain, so a test can still inspect
    // them.
    ended = true;
    result = ok;
  }

  std::vector<std::string> browseFolders;  // the folder each 浏览 dialog showed first
  std::map<SettingsControl, std::string> texts;
  std::map<SettingsControl, int> limits;
  std::map<SettingsControl, bool> allSelected;
  std::map<SettingsControl, bool> hidden;
  std::map<SettingsControl, bool> disabled{{SettingsControl::kOk, true}};  // as in the template
  std::map<SettingsControl, List> lists;
  std::map<SettingsControl, bool> checks;
  std::string browseAnswer;
  bool ended = false;
  bool result = false;

 private:
  // Not owned; the dialog must outlive this view.
  CBookSettingsDlg& dlg_;
};

}  // namespace tavolin::test
