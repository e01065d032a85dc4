#include "app/qt/book_settings_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/book_settings_dlg.h"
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
  // A grid, so that hidden rows leave no gap and long item texts get the room they need.
  auto* grid = new QGridLayout;
  BuildFileRows(*grid);
  BuildEncodingRows(*grid);
  BuildFontRows(*grid);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // follows rows shown and hidden
  layout->addLayout(grid);
  layout->addLayout(BuildButtonRow());
  dlg_.OnInitDialog(*this);
}

QLabel* BookSettingsDialog::AddLabel(C id, const QString& text) {
  auto* widget = new QLabel(text, this);
  if (id != C::kOk) controls_[id] = widget;
  return widget;
}

QComboBox* BookSettingsDialog::AddCombo(C id) {
  auto* widget = new QComboBox(this);
  widget->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  controls_[id] = widget;
  return widget;
}

// How many files the dialog is for, the text file and the book's name.
void BookSettingsDialog::BuildFileRows(QGridLayout& grid) {
  QLabel* count = AddLabel(C::kFileCount, QString());
  count->setVisible(false);
  grid.addWidget(count, 0, 0, 1, 3);
  grid.addWidget(AddLabel(C::kPathCaption, tr("文本文件")), 1, 0);
  auto* path = new QLineEdit(this);
  path->setMinimumWidth(QFontMetrics(font()).averageCharWidth() * 36);
  controls_[C::kPathEdit] = path;
  grid.addWidget(path, 1, 1);
  auto* browse = new QPushButton(tr("浏览 ..."), this);
  controls_[C::kBrowse] = browse;
  grid.addWidget(browse, 1, 2);
  grid.addWidget(AddLabel(C::kNameCaption, tr("书籍名称：")), 2, 0);
  auto* name = new QLineEdit(this);
  controls_[C::kNameEdit] = name;
  grid.addWidget(name, 2, 1);
  grid.addWidget(AddLabel(C::kNameLimitHint, QString()), 2, 2);

  // Only the user's own changes count; the logic applies its rules after its own changes.
  connect(path, &QLineEdit::textEdited, this, [this] { dlg_.OnPathChanged(); });
  connect(name, &QLineEdit::textEdited, this, [this, name] {
    // A name cut to fit keeps the caret where the user typed, not at the start.
    const int caret = name->cursorPosition();
    dlg_.OnNameEdited();
    name->setCursorPosition(std::min(caret, int(name->text().size())));
  });
  connect(browse, &QPushButton::clicked, this, [this] { dlg_.OnBrowse(); });
}

// A drop-down list across the grid's row `row`, after its caption.
QComboBox* BookSettingsDialog::AddComboRow(QGridLayout& grid, int row, const QString& caption,
                                           C id) {
  grid.addWidget(AddLabel(C::kOk, caption), row, 0);
  QComboBox* combo = AddCombo(id);
  grid.addWidget(combo, row, 1, 1, 2);
  return combo;
}

void BookSettingsDialog::BuildEncodingRows(QGridLayout& grid) {
  QComboBox* encoding = AddComboRow(grid, 3, tr("书的编码："), C::kEncodingList);
  AddComboRow(grid, 4, tr("文件编码："), C::kInputEncodingList);
  connect(encoding, &QComboBox::activated, this, [this] { dlg_.OnEncodingChanged(); });
}

// The fonts, what to do when there is none, the reflow check box with its hint, 繁体转简体 and
// 优化排版.
void BookSettingsDialog::BuildFontRows(QGridLayout& grid) {
  QComboBox* family = AddComboRow(grid, 5, tr("字体类别："), C::kFamilyList);
  AddComboRow(grid, 6, tr("字体名称："), C::kFontList);
  QLabel* fontHint = AddLabel(C::kFontHint, QString());
  fontHint->setWordWrap(true);
  fontHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
  fontHint->setVisible(false);
  grid.addWidget(fontHint, 7, 0, 1, 2);
  auto* makeFont = new QPushButton(Local(TranslateText(LoadResourceString(kIdsMakeFont))), this);
  makeFont->setVisible(false);
  controls_[C::kMakeFont] = makeFont;
  grid.addWidget(makeFont, 7, 2, Qt::AlignTop);

  // Join the lines of a hard-wrapped text, with the width the text looks wrapped at beside it.
  auto* reflow = new QCheckBox(Local(TranslateText(LoadResourceString(kIdsReflow))), this);
  controls_[C::kReflowCheck] = reflow;
  grid.addWidget(reflow, 8, 0);
  grid.addWidget(AddLabel(C::kReflowHint, QString()), 8, 1, 1, 2);
  auto* simplified = new QCheckBox(Local(TranslateText(LoadResourceString(kIdsSimplified))), this);
  controls_[C::kSimplifiedCheck] = simplified;
  grid.addWidget(simplified, 9, 0, 1, 3);
  auto* typeset = new QCheckBox(Local(TranslateText(LoadResourceString(kIdsTypeset))), this);
  controls_[C::kTypesetCheck] = typeset;
  grid.addWidget(typeset, 10, 0, 1, 3);
  connect(family, &QComboBox::activated, this, [this] { dlg_.OnFamilyChanged(); });
  connect(makeFont, &QPushButton::clicked, this, [this] { dlg_.OnMakeFont(); });
}

QLayout* BookSettingsDialog::BuildButtonRow() {
  auto* ok = new QPushButton(tr("确认"), this);
  ok->setDefault(true);
  ok->setEnabled(false);
  controls_[C::kOk] = ok;
  auto* cancel = new QPushButton(tr("取消"), this);
  controls_[C::kCancel] = cancel;
  auto* row = new QHBoxLayout;
  row->addWidget(ok);
  row->addStretch(1);
  row->addWidget(cancel);
  connect(ok, &QPushButton::clicked, this, [this] { dlg_.OnOk(); });
  connect(cancel, &QPushButton::clicked, this, [this] { dlg_.OnCancel(); });
  return row;
}

// Uses find rather than operator[], which would add a null entry for an unknown control.
QWidget* BookSettingsDialog::Widget(SettingsControl control) const {
  auto it = controls_.find(control);
  return it == controls_.end() ? nullptr : it->second;
}

// The cast yields null both for a missing control and for one of another type, so callers need
// just one check.
QComboBox* BookSettingsDialog::Combo(SettingsControl list) const {
  return qobject_cast<QComboBox*>(Widget(list));
}

QLineEdit* BookSettingsDialog::Edit(SettingsControl edit) const {
  return qobject_cast<QLineEdit*>(Widget(edit));
}

void BookSettingsDialog::SetText(SettingsControl edit, const std::string& text) {
  if (auto* label = qobject_cast<QLabel*>(Widget(edit))) {
    label->setText(Local(text));
    // A hint without words takes no room.
    if (edit == C::kFontHint || edit == C::kFileCount) label->setVisible(!text.empty());
    return;
  }
  QLineEdit* line = Edit(edit);
  if (!line) return;
  line->setText(Local(text));
  line->setCursorPosition(0);  // a long path shows its beginning, as a fresh edit does
  setTexts_[edit] = {text, line->text()};
}

// While the edit still shows what SetText put there, the original bytes are returned. Converting
// to QString and back could change a path holding bytes that the locale's charset can't decode.
// Once the text differs, the converted text is returned.
std::string BookSettingsDialog::Text(SettingsControl edit) {
  QLineEdit* line = Edit(edit);
  if (!line) return {};
  auto it = setTexts_.find(edit);
  if (it != setTexts_.end() && it->second.second == line->text()) return it->second.first;
  return Bytes(line->text());
}

void BookSettingsDialog::LimitText(SettingsControl edit, int characters) {
  // Qt also cuts a text already longer than the limit; Text then no longer finds the remembered
  // one and converts what is left.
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
    // QComboBox selects the first item added to an empty list by itself. Here selected is -1 in
    // that case, and setting it again leaves the list without a choice.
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
  // An index past the end clears the selection: with 5 items, 5 becomes -1. A negative index
  // passes the test and clears it too.
  if (QComboBox* box = Combo(list)) box->setCurrentIndex(index < box->count() ? index : -1);
}

std::string BookSettingsDialog::ShowOpenFileDialog(const std::string& folder) {
  return Bytes(QFileDialog::getOpenFileName(this, QString(), Local(folder), TextFileFilter()));
}

void BookSettingsDialog::EndDialog(bool ok) {
  // Closes the dialog with this result, which is what exec returns if it was run that way.
  done(ok ? Accepted : Rejected);
}

std::string BookSettingsDialog::Translate(const std::string& text) {
  return TranslateText(text);
}

}  // namespace tavolin
