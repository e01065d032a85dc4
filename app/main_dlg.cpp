#include "app/main_dlg.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "app/book_list_store.h"
#include "app/book_settings_dlg.h"
#include "app/command_line.h"
#include "app/download_outcome.h"
#include "app/port_choice.h"
#include "app/preview_dlg.h"
#include "app/refresh_rule.h"
#include "app/worker_status.h"
#include "book/conversion_worker.h"
#include "book/source_examination.h"
#include "font/code_page.h"
#include "font/font_directory.h"
#include "font/font_maker.h"
#include "font/font_registry.h"
#include "link/download_job.h"
#include "model/font_catalog.h"
#include "model/string_table.h"
#include "platform/binary_file.h"

namespace tavolin {

namespace {

using M = MainControl;

// Whether the catalogue has the book's font, in its family, for its code page.
bool CatalogHas(const CFontCatalog& catalog, const CBookEntry& book) {
  for (const CatalogFamily& family : catalog.Families()) {
    if (family.name != book.fontFamily) continue;
    for (const CatalogFont& font : family.fonts) {
      if (font.name == book.fontName && font.codePage == book.codePage) return true;
    }
  }
  return false;
}

// What a cell sorts by: its text with ASCII letters in lower case, and runs of digits padded
// so that "Book 9" comes before "Book 10".
std::string SortKey(const std::string& text) {
  std::string key;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::isdigit(c)) {
      size_t end = i;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      size_t start = i;
      while (start + 1 < end && text[start] == '0') ++start;
      key += std::string(20 - std::min<size_t>(20, end - start), '0') +
             text.substr(start, end - start);
      i = end;
      continue;
    }
    key += static_cast<char>(c < 0x80 ? std::tolower(c) : c);
    ++i;
  }
  return key;
}

constexpr size_t kPortTextLimit = 255;
// The stored settings: the port used last, the book list and the add dialog's last folder.
constexpr const char* kPortSetting = "port";
constexpr const char* kBooksSetting = "books";
constexpr const char* kFolderSetting = "folder";

}  // namespace

CMainDlg::CMainDlg(MainView& view, CFontCatalog& catalog, const StartupRequest& request,
                   LinkSessionOptions linkOptions)
    : view_(view), catalog_(catalog), request_(request), linkOptions_(std::move(linkOptions)) {
  linkOptions_.cancel = &stop_;
  linkOptions_.cancelConnect = &userStop_;
  linkOptions_.connectWait = [this](const ConnectWait& wait) { ShowConnectWait(wait); };
}

CMainDlg::~CMainDlg() {
  if (!tornDown_) OnClose();
}

std::string CMainDlg::Text(int id) {
  return view_.Translate(LoadResourceString(id));
}

// The file column shows the file's name; its tooltip the full path.
std::vector<std::string> CMainDlg::RowCells(int row) {
  const CBookEntry& entry = books_.At(row);
  const size_t slash = entry.sourcePath.rfind('/');
  const std::string file =
      slash == std::string::npos ? entry.sourcePath : entry.sourcePath.substr(slash + 1);
  const RowState* state = static_cast<size_t>(row) < rows_.size() ? &rows_[row] : nullptr;
  // What happened to the book comes first; else whether its name is another's too.
  std::string outcome;
  if (state) outcome = state->outcome.empty() ? state->sameNameMark : state->outcome;
  return {entry.bookName,   file,          Text(CodePageLabel(entry.codePage)), outcome,
          entry.fontFamily, entry.fontName};
}

// Books that would get the same file name on the handheld are marked before they are sent (the
// second goes as NAME0.tvl, the third as NAME1.tvl, ...): the file name counts, in the charset
// it goes in, since names that differ here can become one there (cut to 18 bytes, a character
// the charset lacks).
void CMainDlg::MarkSameNames() {
  std::map<std::string, int> counts;
  for (int row = 0; row < books_.Count(); ++row) {
    const CBookEntry& entry = books_.At(row);
    RowState& state = rows_[static_cast<size_t>(row)];
    const std::string key = entry.bookName + '\0' + std::to_string(entry.codePage) + '\0' +
                            std::to_string(static_cast<int>(entry.simplified));
    if (key != state.nameKey) {
      const std::string name = entry.bookName.empty() ? "Book" : entry.bookName;
      state.handheldName = HandheldFileName(name, entry.codePage, entry.simplified).bytes;
      state.nameKey = key;
    }
    ++counts[state.handheldName];
  }
  for (int row = 0; row < books_.Count(); ++row) {
    RowState& state = rows_[static_cast<size_t>(row)];
    const int others = counts[state.handheldName] - 1;
    std::string mark = others > 0 ? FillText(Text(kIdsSameName), {std::to_string(others)}) : "";
    if (mark == state.sameNameMark) continue;
    state.sameNameMark = std::move(mark);
    view_.SetRowCells(row, RowCells(row));
  }
}

std::string CMainDlg::RowToolTip(const CBookEntry& entry) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(entry.sourcePath, error);
  std::string tip = error ? entry.sourcePath : full.lexically_normal().string();
  const SourceConversionNote& note = entry.conversion;
  if (!note.convertedFrom.empty()) {
    tip += "\n" + FillText(Text(kIdsConvertedFrom), {note.convertedFrom});
    if (note.simplified > 0)
      tip += "\n" + FillText(Text(kIdsSimplifiedChars), {std::to_string(note.simplified)});
    if (note.replaced > 0)
      tip += "\n" + FillText(Text(kIdsReplacedChars), {std::to_string(note.replaced)});
  }
  if (!note.nameCharset.empty())
    tip += "\n" + FillText(Text(kIdsNameInCodePage), {note.nameCharset});
  if (!entry.buildFailure.empty()) {
    tip += "\n" +
           FillText(Text(kIdsOutcomeBuildFailed),
                    {BuildFailureText(entry.buildFailure, [this](int id) { return Text(id); })});
  }
  return tip;
}

// Rows whose tooltip changed get the new one; a book whose build failed says why in its 结果
// cell at once, not only after a download. Called on the user-interface thread when no
// conversion runs, so the entries are not being written meanwhile.
void CMainDlg::UpdateRowToolTips() {
  rows_.resize(static_cast<size_t>(books_.Count()));
  MarkSameNames();
  for (int row = 0; row < books_.Count(); ++row) {
    RowState& state = rows_[static_cast<size_t>(row)];
    const std::string& failure = books_.At(row).buildFailure;
    const std::string outcome =
        failure.empty()
            ? std::string()
            : FillText(Text(kIdsOutcomeBuildFailed),
                       {BuildFailureText(failure, [this](int id) { return Text(id); })});
    if (outcome != state.buildOutcome) {
      // A download's outcome of the book stays until the book is built again.
      if (state.outcome.empty() || state.outcome == state.buildOutcome) state.outcome = outcome;
      state.buildOutcome = outcome;
      view_.SetRowCells(row, RowCells(row));
    }
    std::string tip = RowToolTip(books_.At(row));
    if (tip == state.toolTip) continue;
    view_.SetRowToolTip(row, tip);
    state.toolTip = std::move(tip);
  }
}

void CMainDlg::OnInitDialog() {
  const std::string about = Text(kIdsAbout);
  if (!about.empty()) view_.AppendSystemMenuItem(kSysCommandAbout, about);
  view_.SetWindowIcon();

  converting_.store(false);
  downloading_.store(false);

  SelectStartupPort(request_.portName);

  // The name, the file and the outcome share what the short columns leave of the width.
  using Width = MainView::ColumnWidth;
  view_.InsertColumn(0, Text(kIdsColumnName), Width::kShare);
  view_.InsertColumn(1, Text(kIdsColumnFilePath), Width::kShare);
  view_.InsertColumn(2, Text(kIdsColumnCodePage), Width::kShare);
  view_.InsertColumn(3, Text(kIdsColumnOutcome), Width::kShare);
  view_.InsertColumn(4, Text(kIdsColumnFontFamily), Width::kFitCells);
  view_.InsertColumn(5, Text(kIdsColumnFontName), Width::kFitCells);

  // The books of the command line are built and sent, and the list of the last run waits for
  // another run: it is neither shown nor written over.
  rememberList_ = request_.books.empty();
  lastFolder_ = view_.StoredSetting(kFolderSetting);
  if (rememberList_) RestoreList();
  if (!request_.books.empty()) StartConversion(request_.books, true);

  view_.SetControlText(M::kStatus, Text(kIdsReady));
  RefreshControls();
}

// The list the last run left, in its order, each book with its settings; one whose file is gone
// is named once the window shows.
void CMainDlg::RestoreList() {
  const std::string stored = view_.StoredSetting(kBooksSetting);
  storedList_ = stored;
  for (CBookEntry& book : BooksOfStoredList(stored)) {
    int error = 0;
    if (!OpenRegularFileForReading(book.sourcePath, error).IsOpen()) {
      goneBooks_.push_back(book.sourcePath + "：" + UnreadableReason(error));
      continue;
    }
    // Its fonts, when the catalogue no longer has them, are the code page's default now.
    if (!CatalogHas(catalog_, book)) book.fontFamily.clear();
    if (!book.CompleteEntry(catalog_)) {
      goneBooks_.push_back(book.sourcePath + "：" + Text(kIdsCannotRead));
      continue;
    }
    AppendRow(book);
  }
}

// The list and the add dialog's folder as they stand, kept for the next run when they changed.
void CMainDlg::RememberList() {
  if (!rememberList_ || tornDown_) return;
  std::string stored = StoredBookList(books_);
  if (stored == storedList_) return;
  view_.StoreSetting(kBooksSetting, stored);
  storedList_ = std::move(stored);
}

// The port of the command line, else the one used last; a device path is added to the list.
void CMainDlg::SelectStartupPort(const std::string& portName) {
  for (const std::string& device : SerialDevicePaths()) view_.AddPort(device);
  const std::string name = portName.empty() ? view_.StoredSetting(kPortSetting) : portName;
  const int index = FindOrAddPort(name, nullptr);
  if (index < 0) return;
  view_.SelectPort(index);
  // A port given on the command line is kept as one chosen in the window is.
  if (!portName.empty()) view_.StoreSetting(kPortSetting, view_.PortText(index));
}

// The port list's item that `name` chooses by the port rule; a device path not listed yet
// becomes an item. A path that is no device (a plain file, a folder) never does: -1, with the
// reason in *why when asked.
int CMainDlg::FindOrAddPort(const std::string& name, std::string* why) {
  const std::string item = PortItemText(name);
  if (item.empty()) {
    if (why) *why = FillText(Text(kIdsCannotOpen), {name, Text(kIdsOpenUnknownPort)});
    return -1;
  }
  for (int i = 0; i < view_.PortCount(); ++i) {
    if (view_.PortText(i) == item) return i;
  }
  if (item[0] != '/') return -1;
  const PortPathState state = CheckPortPath(item);
  if (state != PortPathState::kDevice && state != PortPathState::kMissing) {
    if (why) *why = FillText(Text(kIdsCannotOpen), {item, Text(kIdsOpenNotADevice)});
    return -1;
  }
  return view_.AddPort(item);
}

void CMainDlg::OnPortSelectionChanged() {
  const int index = view_.SelectedPortIndex();
  if (index >= 0) view_.StoreSetting(kPortSetting, view_.PortText(index));
  RefreshControls();
}

void CMainDlg::OnPortTyped(const std::string& text) {
  // A build may run meanwhile; a download holds the port box disabled.
  if (closing_ || downloading_.load()) return;
  std::string why;
  const int index = FindOrAddPort(text, &why);
  // A name that is no port puts back the port chosen before, and the status line says why.
  view_.SelectPort(index >= 0 ? index : view_.SelectedPortIndex());
  if (index < 0 && !text.empty() && Idle()) view_.SetControlText(M::kStatus, why);
  OnPortSelectionChanged();
}

bool CMainDlg::OnSysCommand(unsigned command) {
  if ((command & 0xFFF0) != kSysCommandAbout) return false;
  view_.RunAboutBox();
  return true;
}

void CMainDlg::OnDownload() {
  if (closing_ || !Idle()) return;
  // The 结果 column speaks of this run from now on.
  for (size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row].outcome.empty()) continue;
    rows_[row].outcome.clear();
    view_.SetRowCells(static_cast<int>(row), RowCells(static_cast<int>(row)));
  }
  StartConversion({}, true);
}

void CMainDlg::OnSortColumn(int column) {
  if (closing_ || !Idle() || column < 0) return;
  sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
  sortColumn_ = column;
  const int count = books_.Count();
  std::vector<std::string> keys;
  for (int row = 0; row < count; ++row) {
    const std::vector<std::string> cells = RowCells(row);
    keys.push_back(static_cast<size_t>(column) < cells.size() ? SortKey(cells[column]) : "");
  }
  std::vector<int> order(static_cast<size_t>(count));
  for (int row = 0; row < count; ++row) order[static_cast<size_t>(row)] = row;
  // Stable: rows alike keep the order they had.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const std::string& ka = keys[static_cast<size_t>(a)];
    const std::string& kb = keys[static_cast<size_t>(b)];
    return sortAscending_ ? ka < kb : kb < ka;
  });
  books_.Reorder(order);
  rows_.resize(static_cast<size_t>(count));
  std::vector<RowState> rows;
  for (int index : order) rows.push_back(std::move(rows_[static_cast<size_t>(index)]));
  rows_ = std::move(rows);
  for (int row = 0; row < count; ++row) {
    view_.SetRowCells(row, RowCells(row));
    view_.SetRowToolTip(row, rows_[static_cast<size_t>(row)].toolTip);
  }
  view_.ShowSortColumn(column, sortAscending_);
  RefreshControls();
}

void CMainDlg::OnStop() {
  if (closing_ || Idle()) return;
  userStop_.store(true);
  view_.SetControlText(M::kStatus, Text(kIdsStopping));
  ApplyRefresh();
}

void CMainDlg::OnAdd() {
  if (closing_ || !Idle()) return;
  const std::vector<std::string> paths = view_.ShowOpenFileDialog(true, lastFolder_);
  if (paths.empty()) return;
  lastFolder_ = FolderOf(paths.front());
  view_.StoreSetting(kFolderSetting, lastFolder_);
  std::vector<CBookEntry> batch;
  if (!CollectBooks(paths, batch, {})) return;
  if (!batch.empty()) StartConversion(batch, false);
}

void CMainDlg::OnDropFiles(const std::vector<std::string>& paths) {
  // While a worker runs the list is disabled and must not change under it.
  if (closing_ || !Idle() || !view_.IsControlEnabled(M::kBookList)) return;
  AddFiles(paths);
}

void CMainDlg::OnFirstShow() {
  if (firstShown_) return;
  firstShown_ = true;
  if (!goneBooks_.empty()) {
    std::string lines;
    for (const std::string& line : goneBooks_) lines += "\n" + line;
    view_.ShowMessageBox(Text(kIdsBooksGone) + lines);
  }
  if (!request_.filesToAdd.empty()) OnDropFiles(request_.filesToAdd);
  // The command line's books that could not join the list are named, not dropped.
  if (!request_.leftOut.empty())
    ExplainLeftOut(request_.leftOut, std::vector<bool>(request_.leftOut.size(), false), false);
}

// The text files and e-books among `paths` (by their content), with one settings dialog for
// them all; the others are named in the message of what could not be added.
void CMainDlg::AddFiles(const std::vector<std::string>& paths) {
  std::vector<CBookEntry> batch;
  if (!CollectBooks(paths, batch, {})) return;
  if (!batch.empty()) StartConversion(batch, false);
}

// Why a file cannot be read as a text, in the window's words.
std::string CMainDlg::UnreadableReason(int error) {
  switch (error) {
    case ENOENT:
      return Text(kIdsNoSuchFile);
    case EISDIR:
      return Text(kIdsIsFolder);
    case EACCES:
      return Text(kIdsNoReadPermission);
    case kNotRegularFile:
      return Text(kIdsNotATextFile);
    default:
      return ErrorText(error);
  }
}

// The entry a new file starts with: its own guess of the code page, the conversion and the
// fonts; a plain ASCII text (which reads alike in every code page) takes the last book's.
CBookEntry CMainDlg::GuessedEntry(SourceText source) {
  CBookEntry entry;
  entry.sourcePath = source.path;
  entry.codePage = -1;  // no encoding chosen
  if (books_.Count() > 0) {
    const CBookEntry& last = books_.At(books_.Count() - 1);
    entry.codePage = last.codePage;
    entry.fontFamily = last.fontFamily;
    entry.fontName = last.fontName;
  }
  // In an empty list a plain ASCII text has the guess (Latin1) too, so that the dialog never
  // opens with nothing chosen for a readable text.
  const CodePageGuess guess = source.guess.value_or(CodePageGuess{});
  entry.source = std::move(source);
  const bool plainAscii = guess.detected == "ASCII";
  if (guess.readable && !guess.uncertain && (!plainAscii || entry.codePage < 0)) {
    if (guess.codePage != entry.codePage) {
      entry.fontFamily.clear();
      entry.fontName.clear();
    }
    entry.codePage = guess.codePage;
    entry.inputEncoding = guess.inputEncoding;
  }
  // The fonts the dialog's encoding rule offers, so that offered and chosen compare.
  if (entry.fontFamily.empty() || entry.fontName.empty()) {
    if (auto font = catalog_.DefaultFontFor(entry.codePage)) {
      entry.fontFamily = font->first;
      entry.fontName = font->second;
    }
  }
  return entry;
}

namespace {

// What the user changed in the dialog (from `offered` to `chosen`) applied to one file's own
// guess. Fonts belong to a code page: chosen fonts go only to books of the chosen code page.
void ApplyChanges(const CBookEntry& offered, const CBookEntry& chosen, CBookEntry& entry) {
  const bool fontsChanged =
      chosen.fontFamily != offered.fontFamily || chosen.fontName != offered.fontName;
  if (chosen.codePage != offered.codePage) entry.codePage = chosen.codePage;
  if (entry.codePage == chosen.codePage && (fontsChanged || chosen.codePage != offered.codePage)) {
    entry.fontFamily = chosen.fontFamily;
    entry.fontName = chosen.fontName;
  }
  // As the dialog offers it for one file: 原样 for plain texts only, an encoding not for an
  // e-book's text, which its reader gives in one.
  const SourceText& source = entry.source;
  const bool takes = IsAutoInputEncoding(chosen.inputEncoding) || !source.format->IsRead() ||
                     (!IsRawInputEncoding(chosen.inputEncoding) && !source.IsBookText());
  if (chosen.inputEncoding != offered.inputEncoding && takes)
    entry.inputEncoding = chosen.inputEncoding;
  if (chosen.reflow != offered.reflow) entry.reflow = chosen.reflow;
  if (chosen.simplified != offered.simplified) entry.simplified = chosen.simplified;
  if (chosen.typeset != offered.typeset) entry.typeset = chosen.typeset;
}

}  // namespace

// Files that cannot be read are named in one message (with those `refused` already holds);
// the rest share one settings dialog, opened on the first one's guess. False when the dialog
// was cancelled: nothing of the action is kept.
bool CMainDlg::CollectBooks(const std::vector<std::string>& paths, std::vector<CBookEntry>& batch,
                            std::string refused) {
  std::vector<CBookEntry> guesses;
  for (const std::string& path : paths) {
    // The file enters here: examined once, with its own guess of the code page.
    SourceText source = ExamineSource(path, kInputEncodingAuto, true);
    if (!source.Readable()) {
      refused += "\n" + path + "：" + UnreadableReason(source.openError);
      continue;
    }
    // Its code page is guessed: a file that is no text is not added (as tvl refuses it).
    if (!NotATextRefusal(source).empty()) {
      refused += "\n" + path + "：" + Text(kIdsNotATextFile) + "（" + source.notText + "）";
      continue;
    }
    guesses.push_back(GuessedEntry(std::move(source)));
  }
  if (!refused.empty()) view_.ShowMessageBox(Text(kIdsCannotAdd) + refused);
  if (guesses.empty()) return true;
  CBookSettingsDlg dlg(catalog_, guesses.front(), CBookSettingsDlg::Mode::kNewBook);
  std::vector<std::string> files;
  for (const CBookEntry& entry : guesses) files.push_back(entry.sourcePath);
  dlg.SetFiles(files);
  dlg.SetGlyphFileMaker(GlyphMaker());
  if (!RunSettings(dlg)) return false;
  const CBookEntry offered = guesses.front();
  std::vector<bool> complete;
  for (CBookEntry& entry : guesses) {
    ApplyChanges(offered, dlg.Entry(), entry);
    complete.push_back(entry.CompleteEntry(catalog_));
  }
  // Every file is listed, or named with its reason: a book without a font is not dropped.
  if (std::find(complete.begin(), complete.end(), false) != complete.end() &&
      ExplainLeftOut(guesses, complete, true)) {
    // The glyph file has been made: the Chinese books get its font now.
    for (size_t i = 0; i < guesses.size(); ++i) {
      if (complete[i]) continue;
      guesses[i].fontFamily.clear();
      guesses[i].fontName.clear();
      complete[i] = guesses[i].CompleteEntry(catalog_);
    }
  }
  for (size_t i = 0; i < guesses.size(); ++i) {
    if (complete[i]) batch.push_back(guesses[i]);
  }
  return true;
}

// Names the books that CompleteEntry left out, with why and what to do, in one message; when a
// missing GB2312 glyph file is the reason and it can be made, offers 生成字形文件. True when the
// glyph file was made (and the catalogue has its font).
bool CMainDlg::ExplainLeftOut(const std::vector<CBookEntry>& entries,
                              const std::vector<bool>& complete, bool offerGlyphFile) {
  std::string lines;
  bool needsGlyphFile = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (complete[i]) continue;
    const CBookEntry& entry = entries[i];
    const bool gb2312 = entry.codePage == kGb2312 && !catalog_.DefaultFontFor(kGb2312);
    needsGlyphFile = needsGlyphFile || gb2312;
    std::string why = Text(kIdsNeedsGlyphFile);
    if (!entry.source.Readable()) {
      why = UnreadableReason(entry.source.openError);
    } else if (!gb2312) {
      why = catalog_.DefaultFontFor(entry.codePage)
                ? Text(kIdsCannotRead)
                : FillText(Text(kIdsNoFontFor), {Text(CodePageLabel(entry.codePage))});
    }
    lines += "\n" + entry.sourcePath + "：" + why;
  }
  const std::string message = Text(kIdsNotAdded) + lines;
  GlyphFileMaker maker = GlyphMaker();
  if (!needsGlyphFile || !maker.make || !offerGlyphFile) {
    view_.ShowMessageBox(message);
    return false;
  }
  if (!maker.sourceFound) {
    view_.ShowMessageBox(message + "\n\n" + Text(kIdsInstallUnifont));
    return false;
  }
  if (view_.AskChoice(message + "\n\n" + Text(kIdsMakeFontHint),
                      {Text(kIdsMakeFont), Text(kIdsButtonClose)}) != 0) {
    return false;
  }
  std::string made, failure;
  if (!maker.make(&made, &failure)) {
    view_.ShowMessageBox(FillText(Text(kIdsFontMakeFailed), {failure}));
    return false;
  }
  return true;
}

// Makes the GB2312 glyph file from Unifont, as `tvl gb2312-font` does, into the first font folder
// the window reads that takes files; with none such, into the user's own font folder, which is
// read from then on. Its font is listed at once.
GlyphFileMaker CMainDlg::GlyphMaker() {
  GlyphFileMaker maker;
  std::string target;
  for (const FontDirectoryPlace& folder : FontDirectoryList()) {
    maker.lookedIn += (maker.lookedIn.empty() ? "" : "、") + folder.path;
    if (target.empty() && ::access(folder.path.c_str(), W_OK) == 0) target = folder.path;
  }
  const std::vector<FontDirectoryPlace> places = FontDirectoryPlaces(CurrentFontDirectorySearch());
  if (maker.lookedIn.empty()) {
    for (const FontDirectoryPlace& place : places)
      maker.lookedIn += (maker.lookedIn.empty() ? "" : "、") + place.path;
  }
  for (const FontDirectoryPlace& place : places) {
    if (target.empty() && place.origin == FontDirectoryOrigin::kDataHome) target = place.path;
  }
  if (target.empty()) target = FontDirectory();
  maker.sourceFound = ::access(kDefaultUnifontHex, R_OK) == 0;
  maker.make = [this, target](std::string* made, std::string* failure) {
    const std::string path = target + FindCodePage(kGb2312)->defaultFont;
    if (!MakeGb2312GlyphFile(kDefaultUnifontHex, path, failure)) return false;
    // A folder made just now (the user's own) is read from now on, as are the others.
    RereadFontFolders();
    catalog_.Build();
    *made = path;
    return true;
  };
  return maker;
}

// The settings dialog's file dialog starts where the last one of the run ended, and what it
// chose counts for the next one.
bool CMainDlg::RunSettings(CBookSettingsDlg& dlg) {
  dlg.SetFolder(lastFolder_);
  const bool confirmed = view_.RunSettingsDialog(dlg);
  if (dlg.Folder() != lastFolder_) {
    lastFolder_ = dlg.Folder();
    view_.StoreSetting(kFolderSetting, lastFolder_);
  }
  return confirmed;
}

void CMainDlg::OnListDoubleClick(int row) {
  if (closing_ || !Idle() || row < 0 || row >= books_.Count()) return;
  const std::vector<int> selected = view_.SelectedRows();
  if (selected.size() > 1 && std::find(selected.begin(), selected.end(), row) != selected.end()) {
    EditTogether(selected);
    return;
  }
  CBookSettingsDlg dlg(catalog_, books_.At(row), CBookSettingsDlg::Mode::kEdit);
  dlg.SetGlyphFileMaker(GlyphMaker());
  if (!RunSettings(dlg)) return;
  if (books_.ApplyEdit(row, dlg.Entry())) {
    // A changed book is built again, and has not arrived as it is now.
    rows_[static_cast<size_t>(row)].outcome.clear();
    view_.SetRowCells(row, RowCells(row));
    UpdateRowToolTips();
  }
}

// One dialog for several books, opened on the first one's settings, their files and names left
// as they are: what is changed there goes to each book, what is not stays each book's own.
void CMainDlg::EditTogether(const std::vector<int>& rows) {
  const CBookEntry offered = books_.At(rows.front());
  CBookSettingsDlg dlg(catalog_, offered, CBookSettingsDlg::Mode::kNewBook);
  std::vector<std::string> files;
  for (int row : rows) files.push_back(books_.At(row).sourcePath);
  dlg.SetFiles(files);
  dlg.SetGlyphFileMaker(GlyphMaker());
  if (!RunSettings(dlg)) return;
  for (int row : rows) {
    if (row < 0 || row >= books_.Count()) continue;
    CBookEntry edited = books_.At(row);
    ApplyChanges(offered, dlg.Entry(), edited);
    if (!books_.ApplyEdit(row, edited)) continue;
    rows_[static_cast<size_t>(row)].outcome.clear();
    view_.SetRowCells(row, RowCells(row));
  }
  UpdateRowToolTips();
}

// The items in menu order; a separator goes before the About item. 编辑 acts on the row under
// the pointer, the others on the selection, as their buttons do.
std::vector<CMainDlg::ListMenuItem> CMainDlg::ListMenu(int row) {
  const RefreshInputs inputs = CurrentInputs();
  const ControlStates states = RefreshRule(inputs);
  const bool onRow = row >= 0 && row < books_.Count();
  return {
      {ListCommand::kEdit, kIdsMenuEdit, !closing_ && Idle() && onRow},
      {ListCommand::kPreview, kIdsPreview, !closing_ && PreviewEnabled(inputs)},
      {ListCommand::kRemove, kIdsMenuRemove, !closing_ && states.remove},
      {ListCommand::kAbout, kIdsAbout, true},
  };
}

void CMainDlg::OnListContextMenu(int row) {
  if (closing_) return;
  const std::vector<ListMenuItem> items = ListMenu(row);
  std::vector<MainView::MenuItem> shown;
  std::vector<const ListMenuItem*> behind;  // the item each entry stands for; none: separator
  for (const ListMenuItem& item : items) {
    if (item.command == ListCommand::kAbout) {
      shown.push_back({"", false});
      behind.push_back(nullptr);
    }
    shown.push_back({Text(item.textId), item.enabled});
    behind.push_back(&item);
  }
  const int chosen = view_.RunPopupMenu(shown);
  if (chosen < 0 || chosen >= static_cast<int>(behind.size())) return;
  const ListMenuItem* item = behind[static_cast<size_t>(chosen)];
  if (!item || !item->enabled) return;
  switch (item->command) {
    case ListCommand::kEdit:
      OnListDoubleClick(row);
      break;
    case ListCommand::kPreview:
      OnPreview();
      break;
    case ListCommand::kRemove:
      OnDelete();
      break;
    case ListCommand::kAbout:
      OnSysCommand(kSysCommandAbout);
      break;
  }
}

void CMainDlg::OnPreview() {
  if (closing_ || !Idle()) return;
  const int row = view_.FirstSelectedRow();
  if (row < 0 || row >= books_.Count()) return;
  if (books_.At(row).builtPath.empty()) {
    // The progress bar shows the build; the controls stay disabled while it runs, so the list
    // does not change meanwhile. A close during the build ends the preview.
    StartConversion({}, false);
    view_.RunEventLoopUntil([this] { return !WorkersRunning(); });
    if (closing_ || tornDown_ || row >= books_.Count()) return;
  }
  const CBookEntry& entry = books_.At(row);
  std::string error;
  std::unique_ptr<CPageRenderer> renderer = CPageRenderer::Open(entry.builtPath, &error);
  if (!renderer) {
    view_.ShowMessageBox(FillText(Text(kIdsPreviewCannot), {error}));
    return;
  }
  if (renderer->Info().status != kStatusComplete) {
    view_.ShowMessageBox(entry.buildFailure.empty()
                             ? Text(kIdsPreviewNotBuilt)
                             : FillText(Text(kIdsPreviewBuildFailed),
                                        {BuildFailureText(entry.buildFailure,
                                                          [this](int id) { return Text(id); })}));
    return;
  }
  CPreviewDlg dlg(std::move(renderer), entry.bookName, [this](int id) { return Text(id); });
  view_.RunPreviewDialog(dlg);
}

void CMainDlg::OnDelete() {
  if (closing_ || !Idle()) return;
  // More than one book goes only when the user says so (Ctrl+A then Delete).
  const int selected = view_.SelectedRowCount();
  if (selected > 1 &&
      !view_.AskQuestion(FillText(Text(kIdsAskRemoveBooks), {std::to_string(selected)}))) {
    return;
  }
  for (int row = view_.FirstSelectedRow(); row >= 0 && row < books_.Count();
       row = view_.FirstSelectedRow()) {
    books_.RemoveAt(row);
    view_.DeleteRow(row);
    if (static_cast<size_t>(row) < rows_.size()) rows_.erase(rows_.begin() + row);
  }
  RefreshControls();
}

void CMainDlg::AppendRow(const CBookEntry& entry) {
  const int index = books_.Append(entry);
  rows_.resize(static_cast<size_t>(index));
  RowState state;
  state.toolTip = RowToolTip(books_.At(index));
  rows_.push_back(std::move(state));
  view_.InsertRow(index, RowCells(index));
  view_.SetRowToolTip(index, rows_.back().toolTip);
}

void CMainDlg::StartConversion(const std::vector<CBookEntry>& entries, bool thenDownload) {
  if (closing_) return;
  // A stop pressed during an earlier run is spent.
  if (Idle()) userStop_.store(false);
  for (const CBookEntry& entry : entries) {
    AppendRow(entry);
    RefreshControls();
  }
  const uint8_t flag = thenDownload ? 1 : 0;
  StartWorker(converting_, [this, flag] {
    auto request = std::make_unique<ConversionRequest>();
    request->host = this;
    request->thenDownload = flag;
    ConversionWorker(std::move(request));
  });
  // Disable the controls now, not only when the worker's first refresh arrives: a click
  // handled in between would change the list under the worker.
  ApplyRefresh();
}

void CMainDlg::StartDownload() {
  view_.RunOnUiThread([this] {
    // No new session once the window is closing: it would only be cancelled again.
    if (downloading_.load() || StopRequested() || tornDown_) return;
    view_.SetControlText(M::kStatus, Text(kIdsConnecting));
    StartWorker(downloading_, [this] {
      DownloadJob(*this, linkOptions_, nullptr,
                  [this](const DownloadReport& report) { ShowDownloadOutcome(report); });
    });
  });
}

// The marker is set before the thread exists, so the worker's first RefreshControls already
// sees it. After the body returns the worker no longer touches the window; the thread count
// falls last, and only then may a close go on to tear down.
void CMainDlg::StartWorker(std::atomic<bool>& marker, std::function<void()> body) {
  marker.store(true);
  runningThreads_.fetch_add(1, std::memory_order_acq_rel);
  std::atomic<bool>* markerPtr = &marker;
  const bool started = view_.StartThread([this, markerPtr, body = std::move(body)] {
    body();
    // A worker that ended without emptying its marker would leave the controls disabled.
    if (markerPtr->exchange(false)) RefreshControls();
    runningThreads_.fetch_sub(1, std::memory_order_acq_rel);
  });
  if (!started) {
    marker.store(false);
    runningThreads_.fetch_sub(1, std::memory_order_acq_rel);
    RefreshControls();
  }
}

bool CMainDlg::OnCloseRequest() {
  if (closing_) return false;
  if (WorkersRunning() && !view_.AskQuestion(Text(kIdsAskCloseWhileBusy))) return false;
  return OnClose();
}

bool CMainDlg::OnClose() {
  if (closing_) return false;
  closing_ = true;
  if (WorkersRunning()) {
    stop_.store(true);
    view_.SetControlText(M::kStatus, Text(kIdsStopping));
    ApplyRefresh();
    view_.RunEventLoopUntil([this] { return !WorkersRunning(); });
  }
  Teardown();
  return true;
}

void CMainDlg::Teardown() {
  if (tornDown_) return;
  RememberList();
  tornDown_ = true;
  books_.DeleteBuiltFiles();
}

void CMainDlg::RefreshControls() {
  view_.RunOnUiThread([this] { ApplyRefresh(); });
}

RefreshInputs CMainDlg::CurrentInputs() {
  RefreshInputs inputs;
  if (!closing_) {
    inputs.selectedPort = view_.SelectedPortIndex();
    inputs.bookCount = books_.Count();
    inputs.rowSelected = view_.FirstSelectedRow() >= 0;
    inputs.converting = converting_.load();
    inputs.downloading = downloading_.load();
  }
  return inputs;
}

void CMainDlg::ApplyRefresh() {
  if (tornDown_) return;
  ControlStates states;  // all disabled while the window is closing
  const RefreshInputs inputs = CurrentInputs();
  if (!closing_) states = RefreshRule(inputs);
  view_.EnableControl(M::kDownload, states.download);
  view_.EnableControl(M::kBookList, states.bookList);
  view_.EnableControl(M::kAdd, states.add);
  view_.EnableControl(M::kDelete, states.remove);
  view_.EnableControl(M::kPreview, !closing_ && PreviewEnabled(inputs));
  view_.SetControlText(M::kBookCount,
                       FillText(Text(kIdsBookCount), {std::to_string(books_.Count())}));
  // The port stays while a download uses it.
  view_.EnableControl(M::kPortList, !closing_ && !downloading_.load());
  view_.EnableControl(M::kStop, !closing_ && !Idle() && !userStop_.load());
  if (!converting_.load()) UpdateRowToolTips();
  if (Idle()) RememberList();
}

SelectedPortInfo CMainDlg::SelectedPort() {
  SelectedPortInfo info;
  view_.RunOnUiThread([this, &info] {
    info.index = view_.SelectedPortIndex();
    if (info.index >= 0) info.text = view_.PortText(info.index).substr(0, kPortTextLimit);
  });
  return info;
}

void CMainDlg::ShowMessage(const std::string& text) {
  // The box at the end of the download says in full why the handheld was not reached.
  if (text == LoadResourceString(kIdsConnectionTimeOut)) return;
  view_.RunOnUiThread([this, &text] {
    // A worker giving up because the window closes has nothing left to tell the user.
    if (closing_ || tornDown_) return;
    view_.ShowMessageBox(view_.Translate(text));
  });
}

// Called on the download worker's thread before the job empties its marker, so the list stays
// disabled until the user has read the outcome.
void CMainDlg::ShowDownloadOutcome(const DownloadReport& report) {
  view_.RunOnUiThread([this, &report] {
    if (closing_ || tornDown_) return;
    const DownloadOutcomeText outcome =
        DescribeDownload(report, linkOptions_.connectTimeout, [this](int id) { return Text(id); });
    view_.SetControlText(M::kStatus, outcome.status);
    view_.SetControlText(M::kTransferCount, "");
    RecordOutcomes(report);
    if (outcome.message.empty()) return;
    if (outcome.details.empty()) {
      view_.ShowMessageBox(outcome.message);
    } else {
      view_.ShowDetailedMessageBox(outcome.message, outcome.details);
    }
  });
}

// Each book's row says how its last download went: 已送到, 已在掌上电脑 or the reason. A
// cancelled run sent nothing and says nothing of the books.
void CMainDlg::RecordOutcomes(const DownloadReport& report) {
  if (report.noPort || report.cancelled) return;
  for (const DownloadReport::Book& book : report.books) {
    const size_t row = static_cast<size_t>(book.bookIndex);
    if (row >= rows_.size()) continue;
    const bool arrived = book.state == DownloadReport::BookState::kArrived;
    rows_[row].outcome = arrived ? Text(kIdsOutcomeArrived)
                                 : BookOutcomeReason(report, book, linkOptions_.connectTimeout,
                                                     [this](int id) { return Text(id); });
    view_.SetRowCells(book.bookIndex, RowCells(book.bookIndex));
  }
}

// On the download worker's thread, with the session open: 跳过 is the default, Escape 取消.
ExistingBooksChoice CMainDlg::AskExistingBooks(const std::vector<ExistingBook>& books) {
  ExistingBooksChoice choice = ExistingBooksChoice::kCancel;
  view_.RunOnUiThread([this, &books, &choice] {
    if (closing_ || tornDown_) return;
    const int chosen =
        view_.AskChoice(ExistingBooksQuestion(books, [this](int id) { return Text(id); }),
                        {Text(kIdsButtonSkip), Text(kIdsButtonCopy), Text(kIdsButtonCancel)});
    if (chosen == 0) choice = ExistingBooksChoice::kSkip;
    if (chosen == 1) choice = ExistingBooksChoice::kCopy;
  });
  return choice;
}

void CMainDlg::SendingBook(int position, int count) {
  view_.RunOnUiThread([this, position, count] {
    if (closing_ || tornDown_) return;
    view_.SetControlText(
        M::kTransferCount,
        FillText(Text(kIdsSendingBook), {std::to_string(position), std::to_string(count)}));
  });
}

void CMainDlg::DownloadProgress(int64_t sent, int64_t total) {
  view_.RunOnUiThread([this, sent, total] {
    if (!tornDown_) view_.SetOverallProgress(sent, total);
  });
}

// On the download worker's thread, while the session keeps trying to connect.
void CMainDlg::ShowConnectWait(const ConnectWait& wait) {
  view_.RunOnUiThread([this, &wait] {
    if (closing_ || tornDown_ || userStop_.load()) return;
    view_.SetControlText(M::kStatus,
                         DescribeConnectWait(wait, [this](int id) { return Text(id); }));
  });
}

void CMainDlg::BeginTask(int32_t total, const std::string& text) {
  reporter_.BeginTask(total, text);
}
void CMainDlg::Advance(int32_t count) {
  reporter_.Advance(count);
}
void CMainDlg::SetRange(int32_t total) {
  reporter_.SetRange(total);
}
void CMainDlg::SetPosition(int32_t position) {
  reporter_.SetPosition(position);
}
void CMainDlg::Finish() {
  reporter_.Finish();
}

void CMainDlg::Display::SetStatusText(const std::string& text) {
  dlg_.view_.RunOnUiThread([this, &text] {
    // While closing, the status line keeps saying that the window is stopping.
    if (dlg_.closing_ || dlg_.tornDown_) return;
    dlg_.view_.SetControlText(
        M::kStatus, WorkerStatusText(
                        text, [this](int id) { return dlg_.Text(id); },
                        [this](const std::string& line) { return dlg_.view_.Translate(line); }));
  });
}

void CMainDlg::Display::SetProgressRange(int32_t total) {
  dlg_.view_.RunOnUiThread([this, total] {
    if (!dlg_.tornDown_) dlg_.view_.SetProgressRange(total);
  });
}

void CMainDlg::Display::SetProgressPosition(int32_t position) {
  dlg_.view_.RunOnUiThread([this, position] {
    if (!dlg_.tornDown_) dlg_.view_.SetProgressPosition(position);
  });
}

void CMainDlg::Display::EnableDownload(bool enabled) {
  dlg_.view_.RunOnUiThread([this, enabled] {
    if (!dlg_.tornDown_) dlg_.view_.EnableControl(M::kDownload, enabled && !dlg_.closing_);
  });
}

}  // namespace tavolin
