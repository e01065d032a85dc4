// The preview dialog: a built book's pages as the handheld shows them, turned with the keys.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "book/page_renderer.h"
#include "font/page_raster.h"

namespace tavolin {

// The keys that turn pages: the arrow keys one page (left and up back, right and down on),
// Page Up and Page Down kPageStep pages, Home and End to the first and the last page.
enum class PreviewKey { kBack, kOn, kPageUp, kPageDown, kHome, kEnd };

// What the dialog's logic needs of the window it runs on. User-interface thread only.
class PreviewView {
 public:
  virtual ~PreviewView() = default;
  virtual void SetCaption(const std::string& text) = 0;
  // Shows the page enlarged CPreviewDlg::kScale times.
  virtual void ShowPage(const PageRaster& page) = 0;
  // The line under the page: its number and the count.
  virtual void SetPageText(const std::string& text) = 0;
  // The page number field and what it can hold: `number` (from 1) of `count`.
  virtual void SetPageNumber(uint32_t /*number*/, uint32_t /*count*/) {}
};

class CPreviewDlg {
 public:
  static constexpr int kScale = 3;
  static constexpr uint32_t kPageStep = 10;

  // Shows the pages of `renderer`'s book, named `bookName`; `text` gives a string resource as
  // the window words it.
  CPreviewDlg(std::unique_ptr<CPageRenderer> renderer, std::string bookName,
              std::function<std::string(int)> text);

  void OnInitDialog(PreviewView& view);  // shows the first page
  void OnKey(PreviewKey key);
  // The page number field: page `number`, from 1; a number beyond the book goes to its end.
  void OnGoTo(uint32_t number);
  // The mouse wheel: `steps` notches, away from the user (positive) back, towards them on.
  void OnWheel(int steps);

  uint32_t CurrentPage() const { return page_; }  // 0-based
  uint32_t PageCount() const { return renderer_->PageCount(); }

 private:
  void Show();
  void TurnTo(uint32_t page);

  std::unique_ptr<CPageRenderer> renderer_;
  std::string bookName_;
  std::function<std::string(int)> text_;
  PreviewView* view_ = nullptr;
  PageRaster raster_;
  uint32_t page_ = 0;
};

}  // namespace tavolin
