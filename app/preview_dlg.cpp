#include "app/preview_dlg.h"

#include <algorithm>
#include <utility>

#include "app/download_outcome.h"
#include "model/string_table.h"

namespace tavolin {

CPreviewDlg::CPreviewDlg(std::unique_ptr<CPageRenderer> renderer, std::string bookName,
                         std::function<std::string(int)> text)
    : renderer_(std::move(renderer)), bookName_(std::move(bookName)), text_(std::move(text)) {}

void CPreviewDlg::OnInitDialog(PreviewView& view) {
  view_ = &view;
  view_->SetCaption(text_(kIdsPreview) + " - " + bookName_);
  page_ = 0;
  Show();
}

void CPreviewDlg::OnKey(PreviewKey key) {
  const uint32_t count = PageCount();
  if (!view_ || count == 0) return;
  const uint32_t last = count - 1;
  uint32_t page = page_;
  switch (key) {
    case PreviewKey::kBack:
      page = page_ > 0 ? page_ - 1 : 0;
      break;
    case PreviewKey::kOn:
      page = std::min(page_ + 1, last);
      break;
    case PreviewKey::kPageUp:
      page = page_ > kPageStep ? page_ - kPageStep : 0;
      break;
    case PreviewKey::kPageDown:
      page = std::min(page_ + kPageStep, last);
      break;
    case PreviewKey::kHome:
      page = 0;
      break;
    case PreviewKey::kEnd:
      page = last;
      break;
  }
  TurnTo(page);
}

void CPreviewDlg::OnGoTo(uint32_t number) {
  const uint32_t count = PageCount();
  if (!view_ || count == 0) return;
  TurnTo(std::clamp<uint32_t>(number, 1, count) - 1);
  // A number that was out of range shows the page it led to.
  view_->SetPageNumber(page_ + 1, count);
}

void CPreviewDlg::OnWheel(int steps) {
  const uint32_t count = PageCount();
  if (!view_ || count == 0 || steps == 0) return;
  const uint64_t distance = static_cast<uint64_t>(steps < 0 ? -static_cast<int64_t>(steps) : steps);
  if (steps > 0) {
    TurnTo(distance >= page_ ? 0 : page_ - static_cast<uint32_t>(distance));
  } else {
    TurnTo(static_cast<uint32_t>(std::min<uint64_t>(page_ + distance, count - 1)));
  }
}

void CPreviewDlg::TurnTo(uint32_t page) {
  if (page == page_) return;
  page_ = page;
  Show();
}

void CPreviewDlg::Show() {
  const uint32_t count = PageCount();
  std::string error;
  // A page that cannot be drawn (a damaged book) shows empty, with its number.
  if (count == 0 || !renderer_->DrawPage(page_, raster_, &error)) raster_.Clear();
  view_->ShowPage(raster_);
  view_->SetPageNumber(count == 0 ? 0 : page_ + 1, count);
  view_->SetPageText(count == 0 ? text_(kIdsPreviewNoPages)
                                : FillText(text_(kIdsPreviewPage),
                                           {std::to_string(page_ + 1), std::to_string(count)}));
}

}  // namespace tavolin
