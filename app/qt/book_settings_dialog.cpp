#include "app/qt/book_settings_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/book_settings_dlg.h"
#include "app/main_view.h"  // kQtTextFileFilter
#include "app/qt/dialog_units.h"
#include "app/qt/translation.h"
#include "model/string_table.h"

namespace tavolin {

namespace {

using C = SettingsControl;

QString Local(const std::string& bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string Bytes(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

}  // namespace

BookSettingsDialog::BookSettingsDialog(CBookSettingsDlg& dlg, QWidget* parent)
    : QDialog(parent), dlg_(dlg) {
  setWindowTitle(tr("书籍设置"));
  const DialogUnits du(font());
  // Three rows more than the template: 文本编码 below the encoding, 合并折行 and 繁体转简体
  // below the fonts.
  setFixedSize(du.X(177), du.Y(171));

  auto label = [&](C id, const QString& text, int x, int y, int w, int h) {
    auto* widget = new QLabel(text, this);
    du.Place(widget, x, y, w, h);
    if (id != C::kOk) controls_[id] = widget;
  };
  auto combo = [&](C id, int x, int y, int w) {
    auto* widget = new QComboBox(this);
    du.Place(widget, x, y - 1, w, 13);
    controls_[id] = widget;
    return widget;
  };

  label(C::kPathCaption, tr("文本文件"), 7, 8, 33, 8);
  auto* browse = new QPushButton(tr("浏览 ..."), this);
  du.Place(browse, 7, 22, 37, 14);
  controls_[C::kBrowse] = browse;
  auto* path = new QLineEdit(this);
  du.Place(path, 61, 23, 106, 13);
  controls_[C::kPathEdit] = path;
  label(C::kNameCaption, tr("书籍名称："), 7, 42, 45, 10);
  auto* name = new QLineEdit(this);
  du.Place(name, 61, 39, 107, 13);
  controls_[C::kNameEdit] = name;

  label(C::kOk, tr("编码："), 7, 58, 43, 10);
  QComboBox* encoding = combo(C::kEncodingList, 61, 56, 107);
  label(C::kOk, tr("文本编码："), 7, 74, 45, 8);
  combo(C::kInputEncodingList, 61, 71, 107);
  label(C::kOk, tr("字体类别："), 7, 88, 39, 8);
  QComboBox* family = combo(C::kFamilyList, 61, 85, 107);
  label(C::kOk, tr("字体名称："), 7, 102, 41, 8);
  combo(C::kFontList, 61, 100, 107);

  // A row below the fonts: join the lines of a hard-wrapped text, with the width the text
  // looks wrapped at beside it.
  auto* reflow = new QCheckBox(Local(TranslateText(LoadResourceString(kIdsReflow))), this);
  du.Place(reflow, 7, 116, 52, 10);
  controls_[C::kReflowCheck] = reflow;
  auto* hint = new QLabel(this);
  du.Place(hint, 61, 116, 107, 10);
  controls_[C::kReflowHint] = hint;
  auto* simplified = new QCheckBox(Local(TranslateText(LoadResourceString(kIdsSimplified))), this);
  du.Place(simplified, 7, 130, 100, 10);
  controls_[C::kSimplifiedCheck] = simplified;

  auto* ok = new QPushButton(tr("确认"), this);
  du.Place(ok, 7, 146, 50, 14);
  ok->setDefault(true);
  ok->setEnabled(false);
  controls_[C::kOk] = ok;
  auto* cancel = new QPushButton(tr("取消"), this);
  du.Place(cancel, 118, 146, 50, 14);
  controls_[C::kCancel] = cancel;

  // Only the user's own changes count; the logic applies its rules after its own changes.
  connect(path, &QLineEdit::textEdited, this, [this] { dlg_.OnPathChanged(); });
  connect(name, &QLineEdit::textEdited, this, [this, name] {
    // A name cut to fit keeps the caret where the user typed, not at the start.
    const int caret = name->cursorPosition();
    dlg_.OnNameEdited();
    name->setCursorPosition(std::min(caret, int(name->text().size())));
  });
  connect(browse, &QPushButton::clicked, this, [this] { dlg_.OnBrowse(); });
  connect(encoding, &QComboBox::activated, this, [this] { dlg_.OnEncodingChanged(); });
  connect(family, &QComboBox::activated, this, [this] { dlg_.OnFamilyChanged(); });
  connect(ok, &QPushButton::clicked, this, [this] { dlg_.OnOk(); });
  connect(cancel, &QPushButton::clicked, this, [this] { dlg_.OnCancel(); });

  dlg_.OnInitDialog(*this);
}

QWidget* BookSettingsDialog::Widget(SettingsControl control) const {
  auto it = controls_.find(control);
  return it == controls_.end() ? nullptr : it->second;
}

QComboBox* BookSettingsDialog::Combo(SettingsControl list) const {
  return qobject_cast<QComboBox*>(Widget(list));
}

QLineEdit* BookSettingsDialog::Edit(SettingsControl edit) const {
  return qobject_cast<QLineEdit*>(Widget(edit));
}

void BookSettingsDialog::SetText(SettingsControl edit, const std::string& text) {
  if (auto* label = qobject_cast<QLabel*>(Widget(edit))) {
    label->setText(Local(text));
    return;
  }
  QLineEdit* line = Edit(edit);
  if (!line) return;
  line->setText(Local(text));
  line->setCursorPosition(0);  // a long path shows its beginning, as a fresh edit does
  setTexts_[edit] = {text, line->text()};
}

std::string BookSettingsDialog::Text(SettingsControl edit) {
  QLineEdit* line = Edit(edit);
  if (!line) return {};
  auto it = setTexts_.find(edit);
  if (it != setTexts_.end() && it->second.second == line->text()) return it->second.first;
  return Bytes(line->text());
}

void BookSettingsDialog::LimitText(SettingsControl edit, int characters) {
  if (QLineEdit* line = Edit(edit)) line->setMaxLength(characters);
}

void BookSettingsDialog::SelectAllText(SettingsControl edit) {
  if (QLineEdit* line = Edit(edit)) {
    line->selectAll();  // also puts the cursor at the end, in view
  }
}

void BookSettingsDialog::ShowControl(SettingsControl control, bool shown) {
  if (QWidget* widget = Widget(control)) widget->setVisible(shown);
}

void BookSettingsDialog::EnableControl(SettingsControl control, bool enabled) {
  if (QWidget* widget = Widget(control)) widget->setEnabled(enabled);
}

void BookSettingsDialog::SetCheck(SettingsControl box, bool checked) {
  if (auto* check = qobject_cast<QCheckBox*>(Widget(box))) check->setChecked(checked);
}

bool BookSettingsDialog::IsChecked(SettingsControl box) {
  auto* check = qobject_cast<QCheckBox*>(Widget(box));
  return check && check->isChecked();
}

void BookSettingsDialog::ClearList(SettingsControl list) {
  if (QComboBox* box = Combo(list)) box->clear();
}

void BookSettingsDialog::AddListItem(SettingsControl list, const std::string& text, int data) {
  if (QComboBox* box = Combo(list)) {
    const int selected = box->currentIndex();
    box->addItem(Local(text), data);
    // A drop-down list gains no selection by having items added.
    box->setCurrentIndex(selected);
  }
}

int BookSettingsDialog::ListCount(SettingsControl list) {
  QComboBox* box = Combo(list);
  return box ? box->count() : 0;
}

std::string BookSettingsDialog::ListItemText(SettingsControl list, int index) {
  QComboBox* box = Combo(list);
  return box ? Bytes(box->itemText(index)) : std::string();
}

int BookSettingsDialog::ListItemData(SettingsControl list, int index) {
  QComboBox* box = Combo(list);
  return box ? box->itemData(index).toInt() : 0;
}

int BookSettingsDialog::ListSelection(SettingsControl list) {
  QComboBox* box = Combo(list);
  return box ? box->currentIndex() : -1;
}

void BookSettingsDialog::SelectListItem(SettingsControl list, int index) {
  if (QComboBox* box = Combo(list)) box->setCurrentIndex(index < box->count() ? index : -1);
}

std::string BookSettingsDialog::ShowOpenFileDialog(const std::string& folder) {
  return Bytes(QFileDialog::getOpenFileName(this, QString(), Local(folder),
                                            QString::fromLatin1(kQtTextFileFilter)));
}

void BookSettingsDialog::EndDialog(bool ok) {
  done(ok ? Accepted : Rejected);
}

std::string BookSettingsDialog::Translate(const std::string& text) {
  return TranslateText(text);
}

}  // namespace tavolin
