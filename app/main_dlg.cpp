#include "app/main_dlg.h"

#include <cctype>
#include <memory>
#include <utility>

#include "app/book_settings_dlg.h"
#include "app/command_line.h"
#include "app/download_outcome.h"
#include "app/preview_dlg.h"
#include "app/refresh_rule.h"
#include "book/code_page_guess.h"
#include "book/conversion_worker.h"
#include "link/download_job.h"
#include "model/font_catalog.h"
#include "model/string_table.h"

namespace tavolin {

namespace {

using M = MainControl;

constexpr size_t kPortTextLimit = 255;

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

CMainDlg::CMainDlg(MainView& view, const CFontCatalog& catalog, const StartupRequest& request,
                   LinkSessionOptions linkOptions)
    : view_(view), catalog_(catalog), request_(request), linkOptions_(std::move(linkOptions)) {
  linkOptions_.cancel = &stop_;
}

CMainDlg::~CMainDlg() {
  if (!tornDown_) OnClose();
}

std::string CMainDlg::Text(int id) {
  return view_.Translate(LoadResourceString(id));
}

std::vector<std::string> CMainDlg::RowCells(const CBookEntry& entry) {
  return {entry.bookName, entry.sourcePath, Text(CodePageLabel(entry.codePage)), entry.fontFamily,
          entry.fontName};
}

std::string CMainDlg::RowToolTip(const CBookEntry& entry) {
  std::string tip = entry.sourcePath;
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
  return tip;
}

// Rows whose tooltip changed get the new one. Called on the user-interface thread when no
// conversion runs, so the entries are not being written meanwhile.
void CMainDlg::UpdateRowToolTips() {
  rowToolTips_.resize(static_cast<size_t>(books_.Count()));
  for (int row = 0; row < books_.Count(); ++row) {
    std::string tip = RowToolTip(books_.At(row));
    if (tip == rowToolTips_[static_cast<size_t>(row)]) continue;
    view_.SetRowToolTip(row, tip);
    rowToolTips_[static_cast<size_t>(row)] = std::move(tip);
  }
}

void CMainDlg::OnInitDialog() {
  const std::string about = Text(kIdsAbout);
  if (!about.empty()) view_.AppendSystemMenuItem(kSysCommandAbout, about);
  view_.SetWindowIcon();

  converting_.store(false);
  downloading_.store(false);

  SelectStartupPort(request_.portName);

  const int w = view_.ListClientWidth();
  view_.InsertColumn(0, Text(kIdsColumnName), w / 4);
  view_.InsertColumn(1, Text(kIdsColumnFilePath), 3 * w / 8);
  view_.InsertColumn(2, Text(kIdsColumnCodePage), 3 * w / 8);
  view_.InsertColumn(3, Text(kIdsColumnFontFamily), w / 4);
  view_.InsertColumn(4, Text(kIdsColumnFontName), w / 4);

  if (!request_.books.empty()) StartConversion(request_.books, true);

  view_.SetControlText(M::kStatus, Text(kIdsReady));
  RefreshControls();
}

// The first item from "COM1" through "COM10" and then "USB" whose text begins with the name.
void CMainDlg::SelectStartupPort(const std::string& portName) {
  if (portName.empty()) return;
  const int count = view_.PortCount();
  for (int k = 1; k <= count; ++k) {
    const int index = k % count;
    if (StartsWithIgnoringCase(view_.PortText(index), portName)) {
      view_.SelectPort(index);
      return;
    }
  }
}

bool CMainDlg::OnSysCommand(unsigned command) {
  if ((command & 0xFFF0) != kSysCommandAbout) return false;
  view_.RunAboutBox();
  return true;
}

void CMainDlg::OnDownload() {
  if (closing_ || !Idle()) return;
  StartConversion({}, true);
}

void CMainDlg::OnAdd() {
  if (closing_ || !Idle()) return;
  const std::vector<std::string> paths = view_.ShowOpenFileDialog(true, lastFolder_);
  if (paths.empty()) return;
  lastFolder_ = FolderOf(paths.front());
  std::vector<CBookEntry> batch;
  if (!CollectBooks(paths, batch)) return;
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
  if (!request_.filesToAdd.empty()) OnDropFiles(request_.filesToAdd);
}

// The text files and e-books among `paths`, with one settings dialog for them all.
void CMainDlg::AddFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  for (const std::string& path : paths) {
    if (IsBookSourceName(path)) kept.push_back(path);
  }
  std::vector<CBookEntry> batch;
  if (!CollectBooks(kept, batch)) return;
  if (!batch.empty()) StartConversion(batch, false);
}

// One settings dialog for the first file; the later files share its code page and fonts and
// get names of their own. False when the dialog was cancelled: nothing of the action is kept.
bool CMainDlg::CollectBooks(const std::vector<std::string>& paths, std::vector<CBookEntry>& batch) {
  CBookEntry working;
  working.codePage = -1;  // no encoding chosen
  for (const std::string& path : paths) {
    working.sourcePath = path;
    working.bookName.clear();
    if (working.fontFamily.empty() || working.fontName.empty()) {
      if (books_.Count() > 0) {
        const CBookEntry& last = books_.At(books_.Count() - 1);
        working.codePage = last.codePage;
        working.fontFamily = last.fontFamily;
        working.fontName = last.fontName;
      }
      // A text that shows its script (any byte beyond ASCII) offers the code page guessed from
      // it, and the conversion that the guess asks for; the fonts then follow the encoding
      // rule, unless the last book's code page is the same. A plain ASCII text reads alike in
      // every code page and keeps what the last book had; in an empty list it has the guess
      // (Latin1) too, so that the dialog never opens with nothing chosen for a readable text.
      const CodePageGuess guess = GuessCodePage(path, kInputEncodingAuto);
      const bool plainAscii = guess.detected == "ASCII";
      if (guess.readable && !guess.uncertain && (!plainAscii || working.codePage < 0)) {
        if (guess.codePage != working.codePage) {
          working.fontFamily.clear();
          working.fontName.clear();
        }
        working.codePage = guess.codePage;
        working.inputEncoding = guess.inputEncoding;
      }
      CBookSettingsDlg dlg(catalog_, working, CBookSettingsDlg::Mode::kNewBook);
      if (!RunSettings(dlg)) {
        batch.clear();
        return false;
      }
      working = dlg.Entry();
    }
    if (working.CompleteEntry(catalog_)) batch.push_back(working);
  }
  return true;
}

// The settings dialog's file dialog starts where the last one of the run ended, and what it
// chose counts for the next one.
bool CMainDlg::RunSettings(CBookSettingsDlg& dlg) {
  dlg.SetFolder(lastFolder_);
  const bool confirmed = view_.RunSettingsDialog(dlg);
  lastFolder_ = dlg.Folder();
  return confirmed;
}

void CMainDlg::OnListDoubleClick(int row) {
  if (closing_ || !Idle() || row < 0 || row >= books_.Count()) return;
  CBookSettingsDlg dlg(catalog_, books_.At(row), CBookSettingsDlg::Mode::kEdit);
  if (!RunSettings(dlg)) return;
  if (books_.ApplyEdit(row, dlg.Entry())) {
    view_.SetRowCells(row, RowCells(books_.At(row)));
    UpdateRowToolTips();
  }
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
    view_.ShowMessageBox(Text(kIdsPreviewNotBuilt));
    return;
  }
  CPreviewDlg dlg(std::move(renderer), entry.bookName, [this](int id) { return Text(id); });
  view_.RunPreviewDialog(dlg);
}

void CMainDlg::OnDelete() {
  if (closing_ || !Idle()) return;
  for (int row = view_.FirstSelectedRow(); row >= 0 && row < books_.Count();
       row = view_.FirstSelectedRow()) {
    books_.RemoveAt(row);
    view_.DeleteRow(row);
    if (static_cast<size_t>(row) < rowToolTips_.size())
      rowToolTips_.erase(rowToolTips_.begin() + row);
  }
  RefreshControls();
}

void CMainDlg::StartConversion(const std::vector<CBookEntry>& entries, bool thenDownload) {
  if (closing_) return;
  for (const CBookEntry& entry : entries) {
    const int index = books_.Append(entry);
    view_.InsertRow(index, RowCells(books_.At(index)));
    rowToolTips_.resize(static_cast<size_t>(index));
    rowToolTips_.push_back(RowToolTip(books_.At(index)));
    view_.SetRowToolTip(index, rowToolTips_.back());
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
    if (downloading_.load() || stop_.load() || tornDown_) return;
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
  if (!converting_.load()) UpdateRowToolTips();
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
    if (!outcome.message.empty()) view_.ShowMessageBox(outcome.message);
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
    dlg_.view_.SetControlText(M::kStatus, dlg_.view_.Translate(text));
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
