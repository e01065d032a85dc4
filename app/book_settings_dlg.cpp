#include "app/book_settings_dlg.h"

#include <strings.h>
#include <unistd.h>

#include "app/download_outcome.h"
#include "book/source_examination.h"
#include "book/text_chain.h"
#include "ebook/input_format.h"
#include "model/book_list.h"
#include "model/font_catalog.h"
#include "model/string_table.h"
#include "platform/binary_file.h"
#include "platform/text_codec.h"

namespace tavolin {

namespace {

using C = SettingsControl;

// What each item of the 文本编码 list holds.
constexpr int kAutoItem = 0;
constexpr int kRawItem = 1;
constexpr int kOwnItem = 2;     // the book's encoding, which the list names not: the item's text
constexpr int kListedItem = 3;  // kListedItem + i: kListedInputEncodings[i]

// A regular file that opens for reading; a directory, a fifo or a device never makes a book,
// and opening one must not block the user-interface thread.
// Family and font names are ASCII; bytes outside it compare as they are.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// When no item matches, the selection stays where it was. OnInitDialog counts on this: a stored
// family or font that the list lacks leaves the first item chosen.
void SelectItemIgnoringCase(SettingsView& view, SettingsControl list, const std::string& text) {
  const int count = view.ListCount(list);
  for (int i = 0; i < count; ++i) {
    if (EqualIgnoringCase(view.ListItemText(list, i), text)) {
      view.SelectListItem(list, i);
      return;
    }
  }
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string CBookSettingsDlg::Text(int id) const {
  return view_ ? view_->Translate(LoadResourceString(id)) : LoadResourceString(id);
}

// A new book's dialog hides the path field, so an entry without a path gets edit mode, where the
// user can supply one.
CBookSettingsDlg::CBookSettingsDlg(const CFontCatalog& catalog, const CBookEntry& entry, Mode mode)
    : catalog_(catalog), entry_(entry), mode_(entry.sourcePath.empty() ? Mode::kEdit : mode) {}

std::string CBookSettingsDlg::FilesText() const {
  constexpr size_t kNamed = 3;
  std::string names;
  for (size_t i = 0; i < files_.size() && i < kNamed; ++i) {
    const size_t slash = files_[i].rfind('/');
    names += (i == 0 ? "" : "、") +
             (slash == std::string::npos ? files_[i] : files_[i].substr(slash + 1));
  }
  const std::string count = std::to_string(files_.size());
  const std::string which =
      FillText(Text(files_.size() > kNamed ? kIdsFilesMore : kIdsFilesListed), {names, count});
  return FillText(Text(kIdsFileCount), {which});
}

void CBookSettingsDlg::OnInitDialog(SettingsView& view) {
  view_ = &view;
  for (const CodePageInfo& row : CodePages()) {
    view.AddListItem(C::kEncodingList, Text(CodePageLabel(row.value)), row.value);
  }
  view.LimitText(C::kNameEdit, kBookNameLimit);
  if (files_.size() > 1) view.SetText(C::kFileCount, FilesText());

  if (mode_ == Mode::kEdit) {
    if (!entry_.sourcePath.empty()) {
      view.SetText(C::kPathEdit, entry_.sourcePath);
      ApplyPathRule();
    }
    if (!entry_.bookName.empty()) view.SetText(C::kNameEdit, entry_.bookName);
    view.SetText(C::kNameLimitHint, Text(kIdsNameLimit));
  } else {
    for (C hidden : {C::kPathEdit, C::kNameEdit, C::kBrowse, C::kPathCaption, C::kNameCaption,
                     C::kNameLimitHint}) {
      view.ShowControl(hidden, false);
    }
  }

  FillInputEncodings(entry_.inputEncoding);

  const bool known = FindCodePage(entry_.codePage) != nullptr;
  view.SelectListItem(C::kEncodingList, known ? entry_.codePage : -1);
  ApplyEncodingRule();

  if (!entry_.fontFamily.empty()) {
    SelectItemIgnoringCase(view, C::kFamilyList, entry_.fontFamily);
    ApplyFamilyRule();
    if (!entry_.fontName.empty()) SelectItemIgnoringCase(view, C::kFontList, entry_.fontName);
  }
  view.SetCheck(C::kReflowCheck, entry_.reflow);
  ApplyReflowHint();
  view.SetCheck(C::kSimplifiedCheck, entry_.simplified != SimplifiedChinese::kNever);
  ApplySimplifiedRule();
  view.SetCheck(C::kTypesetCheck, entry_.typeset);
  ApplyOkRule();
}

void CBookSettingsDlg::OnPathChanged() {
  ApplyPathRule();
  ApplyReflowHint();
}

void CBookSettingsDlg::OnNameEdited() {
  // The edit holds what fits in the name field's 18 bytes once converted (nine Chinese
  // characters in GB2312); raw names keep the plain limit of typed characters.
  if (names_.IsRaw()) return;
  const std::string typed = view_->Text(C::kNameEdit);
  const std::string fitted = names_.FitLocal(typed);
  if (fitted != typed) view_->SetText(C::kNameEdit, fitted);
}

void CBookSettingsDlg::OnBrowse() {
  const std::string path = view_->ShowOpenFileDialog(folder_);
  if (path.empty()) return;
  folder_ = FolderOf(path);
  view_->SetText(C::kPathEdit, path);
  ApplyPathRule();
  ApplyReflowHint();
  view_->SelectAllText(C::kPathEdit);
}

void CBookSettingsDlg::OnEncodingChanged() {
  ApplyEncodingRule();
  ApplyReflowHint();
  ApplySimplifiedRule();
  ApplyOkRule();
}

void CBookSettingsDlg::OnFamilyChanged() {
  ApplyFamilyRule();
  ApplyOkRule();
}

void CBookSettingsDlg::OnMakeFont() {
  if (!maker_.make) return;
  std::string made, failure;
  if (!maker_.make(&made, &failure)) {
    ApplyFontHint(true, {}, failure);
    return;
  }
  ApplyEncodingRule();
  ApplyFontHint(view_->ListCount(C::kFamilyList) == 0, made);
  ApplyOkRule();
}

void CBookSettingsDlg::ApplyFontHint(bool noFont, const std::string& made,
                                     const std::string& failure) {
  const int encoding = view_->ListSelection(C::kEncodingList);
  const bool gb2312 = noFont && encoding == kGb2312 && made.empty();
  std::string hint;
  if (!made.empty()) {
    hint = FillText(Text(kIdsFontMade), {made});
  } else if (gb2312) {
    hint = FillText(Text(kIdsNoGb2312Font), {maker_.lookedIn});
    if (!failure.empty()) {
      hint += "\n" + FillText(Text(kIdsFontMakeFailed), {failure});
    } else if (maker_.make) {
      hint += "\n" + Text(maker_.sourceFound ? kIdsMakeFontHint : kIdsInstallUnifont);
    }
  } else if (noFont) {
    hint = Text(kIdsNoFontForEncoding);
  }
  view_->SetText(C::kFontHint, hint);
  view_->ShowControl(C::kMakeFont, gb2312 && static_cast<bool>(maker_.make));
  view_->EnableControl(C::kMakeFont, maker_.sourceFound);
}

void CBookSettingsDlg::OnOk() {
  const int encoding = view_->ListSelection(C::kEncodingList);
  const int family = view_->ListSelection(C::kFamilyList);
  const int font = view_->ListSelection(C::kFontList);
  // OK is enabled only when the OK rule holds; a stray OK otherwise changes nothing.
  if (encoding < 0 || family < 0 || font < 0) return;
  if (mode_ == Mode::kEdit && !SourceOf(view_->Text(C::kPathEdit)).Readable()) return;
  entry_.codePage = encoding;
  entry_.inputEncoding = SelectedInputEncoding();
  entry_.fontFamily = view_->ListItemText(C::kFamilyList, family);
  entry_.fontName = view_->ListItemText(C::kFontList, font);
  entry_.reflow = view_->IsChecked(C::kReflowCheck);
  entry_.typeset = view_->IsChecked(C::kTypesetCheck);
  // Checked is the book's own rule (auto, or always when it had that); unchecked is never.
  if (!view_->IsChecked(C::kSimplifiedCheck)) {
    entry_.simplified = SimplifiedChinese::kNever;
  } else if (entry_.simplified == SimplifiedChinese::kNever) {
    entry_.simplified = SimplifiedChinese::kAuto;
  }
  if (mode_ == Mode::kNewBook) {
    entry_.source = SourceOf(entry_.sourcePath);
    entry_.CompleteEntry(catalog_);  // derives the name from the path; the caller decides
  } else {
    entry_.sourcePath = view_->Text(C::kPathEdit);
    entry_.bookName = view_->Text(C::kNameEdit);
    entry_.source = SourceOf(entry_.sourcePath);
  }
  view_->EndDialog(true);
}

const SourceText& CBookSettingsDlg::SourceOf(const std::string& path) {
  if (source_.path == path && IsCurrent(source_, kInputEncodingAuto)) return source_;
  // The book's own examination, where it entered, while it still describes its file.
  if (entry_.source.path == path && IsCurrent(entry_.source, kInputEncodingAuto)) {
    source_ = entry_.source;
  } else {
    source_ = ExamineSource(path, kInputEncodingAuto);
  }
  return source_;
}

void CBookSettingsDlg::OnCancel() {
  view_->EndDialog(false);
}

void CBookSettingsDlg::ApplyPathRule() {
  // The 自动 item says what the new file is read as; before OnInitDialog fills the list, the
  // path rule runs without one.
  if (view_->ListCount(C::kInputEncodingList) > 0) FillInputEncodings(SelectedInputEncoding());
  const std::string path = view_->Text(C::kPathEdit);
  if (!path.empty()) {
    const SourceText& source = SourceOf(path);
    if (!source.Readable()) {
      view_->EnableControl(C::kOk, false);
    } else {
      view_->SetText(C::kNameEdit, BookNameOfSource(source, SelectedInputEncoding(), names_));
    }
  }
  ApplyOkRule();
}

void CBookSettingsDlg::ApplyReflowHint() {
  const std::string path = mode_ == Mode::kEdit ? view_->Text(C::kPathEdit) : entry_.sourcePath;
  const int encoding = view_->ListSelection(C::kEncodingList);
  const CodePage codePage = encoding >= 0 ? encoding : entry_.codePage;
  // Only GB2312 counts characters otherwise than the other code pages do.
  const bool gb2312 = codePage == kGb2312;
  if (path != hintPath_ || gb2312 != hintGb2312_) {
    hintPath_ = path;
    hintGb2312_ = gb2312;
    // An e-book's text is one line per paragraph: never wrapped.
    const SourceText& source = SourceOf(path);
    const bool text = !path.empty() && !source.IsBookText();
    const std::optional<int> width = text ? source.wrap.For(codePage) : std::nullopt;
    hintText_ = width ? FillText(Text(kIdsReflowHint), {std::to_string(*width)}) : "";
  }
  view_->SetText(C::kReflowHint, hintText_);
}

void CBookSettingsDlg::ApplySimplifiedRule() {
  view_->EnableControl(C::kSimplifiedCheck, view_->ListSelection(C::kEncodingList) == kGb2312);
}

void CBookSettingsDlg::ApplyEncodingRule() {
  const int encoding = view_->ListSelection(C::kEncodingList);
  if (encoding < 0) return;
  view_->ClearList(C::kFamilyList);
  const auto& families = catalog_.Families();
  for (int family : catalog_.FamiliesFor(encoding)) {
    view_->AddListItem(C::kFamilyList, families[static_cast<size_t>(family)].name, family);
  }
  if (view_->ListCount(C::kFamilyList) == 0) {
    // The font list keeps the items it had, greyed out.
    view_->EnableControl(C::kFamilyList, false);
    view_->EnableControl(C::kFontList, false);
    ApplyFontHint(true);
    ApplyOkRule();
    return;
  }
  ApplyFontHint(false);
  view_->EnableControl(C::kFamilyList, true);
  view_->EnableControl(C::kFontList, true);
  view_->SelectListItem(C::kFamilyList, 0);
  ApplyFamilyRule();
  ApplyOkRule();
}

void CBookSettingsDlg::ApplyFamilyRule() {
  const int family = view_->ListSelection(C::kFamilyList);
  const int encoding = view_->ListSelection(C::kEncodingList);
  if (family < 0 || encoding < 0) return;
  view_->ClearList(C::kFontList);
  for (const std::string& name :
       catalog_.FontsFor(view_->ListItemData(C::kFamilyList, family), encoding)) {
    view_->AddListItem(C::kFontList, name, 0);
  }
  view_->SelectListItem(C::kFontList, view_->ListCount(C::kFontList) > 0 ? 0 : -1);
}

void CBookSettingsDlg::ApplyOkRule() {
  if (mode_ == Mode::kEdit && !SourceOf(view_->Text(C::kPathEdit)).Readable()) {
    view_->EnableControl(C::kOk, false);
    return;
  }
  view_->EnableControl(C::kOk, view_->ListSelection(C::kEncodingList) >= 0 &&
                                   view_->ListSelection(C::kFamilyList) >= 0 &&
                                   view_->ListSelection(C::kFontList) >= 0);
}

void CBookSettingsDlg::FillInputEncodings(const std::string& inputEncoding) {
  const std::string path = mode_ == Mode::kEdit ? view_->Text(C::kPathEdit) : entry_.sourcePath;
  std::string autoText = Text(kIdsInputAuto);
  // What a reader turns into text has no bytes to take as they are (原样 would make a book of
  // the container's bytes), and an e-book's text comes in one encoding: only 自动 is offered.
  bool rawOffered = true;
  bool namedOffered = true;
  if (!path.empty()) {
    const SourceText& source = SourceOf(path);
    const SourceTextSniff& sniff = source.sniff;
    if (source.format->IsRead()) {
      autoText = FillText(Text(kIdsInputAutoFound), {source.format->name});
      rawOffered = false;
      namedOffered = !source.IsBookText();
    } else if (source.Readable()) {
      autoText = FillText(Text(kIdsInputAutoFound),
                          {sniff.encoding.empty() ? Text(kIdsInputRaw) : sniff.encoding});
    }
  }
  const C list = C::kInputEncodingList;
  view_->ClearList(list);
  view_->AddListItem(list, autoText, kAutoItem);
  if (rawOffered) view_->AddListItem(list, Text(kIdsInputRaw), kRawItem);
  int selected = rawOffered && IsRawInputEncoding(inputEncoding) ? 1 : 0;
  const bool named =
      namedOffered && !IsRawInputEncoding(inputEncoding) && !IsAutoInputEncoding(inputEncoding);
  for (size_t i = 0; namedOffered && i < kListedInputEncodings.size(); ++i) {
    const ListedInputEncoding& listed = kListedInputEncodings[i];
    // The first item that reads the file as it is read now (KOI8-RU shows as KOI8-R).
    if (named && selected == 0 && strcasecmp(inputEncoding.c_str(), listed.readAs) == 0)
      selected = view_->ListCount(list);
    view_->AddListItem(list, listed.shown, kListedItem + static_cast<int>(i));
  }
  if (named && selected == 0) {
    selected = view_->ListCount(list);
    view_->AddListItem(list, inputEncoding, kOwnItem);
  }
  view_->SelectListItem(list, selected);
  view_->EnableControl(list, view_->ListCount(list) > 1);
}

std::string CBookSettingsDlg::SelectedInputEncoding() {
  const C list = C::kInputEncodingList;
  const int selected = view_->ListSelection(list);
  if (selected < 0) return kInputEncodingAuto;
  const int data = view_->ListItemData(list, selected);
  if (data == kRawItem) return kInputEncodingRaw;
  if (data == kOwnItem) return view_->ListItemText(list, selected);
  const int listed = data - kListedItem;
  if (listed >= 0 && listed < static_cast<int>(kListedInputEncodings.size()))
    return kListedInputEncodings[static_cast<size_t>(listed)].readAs;
  return kInputEncodingAuto;
}

}  // namespace tavolin
