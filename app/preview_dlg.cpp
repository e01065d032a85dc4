/*
 * Turns key presses into a 0-based page number and shows that page, with its number and the count,
 * through the view. OnInitDialog has to come first, since it stores the view that Show uses
 * unchecked; until then OnKey drops keys. Both end in Show, which draws page_ into the one raster
 * that is reused for page after page.
 */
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
      // page_ is unsigned, so it is compared before subtracting: from page 4, Page Up gives 0
      // instead of wrapping to a huge number.
      page = page_ > kPageStep ? page_ - kPageStep : 0;
      break;
    case PreviewKey::kPageDown:
      // With 25 pages, Page Down from page 20 gives min(30, 24) = 24, the last page.
      page = std::min(page_ + kPageStep, last);
      break;
    case PreviewKey::kHome:
      page = 0;
      break;
    case PreviewKey::kEnd:
      page = last;
      break;
  }
  // At either end the key changes nothing, so the page isn't drawn again.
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
  view_->SetPageText(count == 0 ? text_(kIdsPreviewNoPages)
                                : FillText(text_(kIdsPreviewPage),
                                           {std::to_string(page_ + 1), std::to_string(count)}));
}

}  // namespace tavolin
