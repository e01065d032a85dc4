// The book settings dialog on Qt: carries out what CBookSettingsDlg asks and reports the
// user's changes to it.
#pragma once

#include <QDialog>
#include <map>
#include <string>

#include "app/settings_view.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;

namespace tavolin {

class CBookSettingsDlg;

class BookSettingsDialog : public QDialog, public SettingsView {
  Q_OBJECT

 public:
  // Builds the controls and initialises `dlg` on them.
  explicit BookSettingsDialog(CBookSettingsDlg& dlg, QWidget* parent = nullptr);

  QWidget* Widget(SettingsControl control) const;

  // SettingsView
  void SetText(SettingsControl edit, const std::string& text) override;
  std::string Text(SettingsControl edit) override;
  void LimitText(SettingsControl edit, int characters) override;
  void SelectAllText(SettingsControl edit) override;
  void ShowControl(SettingsControl control, bool shown) override;
  void EnableControl(SettingsControl control, bool enabled) override;
  void SetCheck(SettingsControl box, bool checked) override;
  bool IsChecked(SettingsControl box) override;
  void ClearList(SettingsControl list) override;
  void AddListItem(SettingsControl list, const std::string& text, int data) override;
  int ListCount(SettingsControl list) override;
  std::string ListItemText(SettingsControl list, int index) override;
  int ListItemData(SettingsControl list, int index) override;
  int ListSelection(SettingsControl list) override;
  void SelectListItem(SettingsControl list, int index) override;
  std::string ShowOpenFileDialog(const std::string& folder) override;
  void EndDialog(bool ok) override;
  std::string Translate(const std::string& text) override;

 private:
  // The dialog's rows, top to bottom.
  QLabel* AddLabel(SettingsControl id, const QString& text);
  QComboBox* AddCombo(SettingsControl id);
  QComboBox* AddComboRow(QGridLayout& grid, int row, const QString& caption, SettingsControl id);
  void BuildFileRows(QGridLayout& grid);
  void BuildEncodingRows(QGridLayout& grid);
  void BuildFontRows(QGridLayout& grid);
  QLayout* BuildButtonRow();
  QComboBox* Combo(SettingsControl list) const;
  QLineEdit* Edit(SettingsControl edit) const;

  CBookSettingsDlg& dlg_;
  std::map<SettingsControl, QWidget*> controls_;
  // The bytes last put into each edit: handed back unchanged while the user has not edited
  // the text, so that a name cut inside a multi-byte character survives the round trip.
  std::map<SettingsControl, std::pair<std::string, QString>> setTexts_;
};

}  // namespace tavolin
