// The preview dialog on Qt: the page at three times its size, its number and the page count,
// and the keys that turn pages, passed to the dialog's logic (CPreviewDlg).
#pragma once

#include <QDialog>

#include "app/preview_dlg.h"

class QLabel;

namespace tavolin {

class PreviewDialog : public QDialog, public PreviewView {
  Q_OBJECT

 public:
  explicit PreviewDialog(CPreviewDlg& dlg, QWidget* parent = nullptr);

  // For tests and screenshots.
  QLabel* PageImage() const { return image_; }
  QLabel* PageLine() const { return line_; }

  // PreviewView
  void SetCaption(const std::string& text) override;
  void ShowPage(const PageRaster& page) override;
  void SetPageText(const std::string& text) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CPreviewDlg& dlg_;
  QLabel* image_;
  QLabel* line_;
};

}  // namespace tavolin
