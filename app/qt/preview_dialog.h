// The preview dialog on Qt: the page at three times its size, its number and the page count,
// and the keys that turn pages, passed to the dialog's logic (CPreviewDlg).
#pragma once

#include <QDialog>

#include "app/preview_dlg.h"

class QLabel;
class QLayout;
class QPushButton;
class QSpinBox;

namespace tavolin {

class PreviewDialog : public QDialog, public PreviewView {
  Q_OBJECT

 public:
  explicit PreviewDialog(CPreviewDlg& dlg, QWidget* parent = nullptr);

  // For tests and screenshots.
  QLabel* PageImage() const { return image_; }
  QLabel* PageLine() const { return line_; }
  QSpinBox* PageNumber() const { return number_; }
  QPushButton* BackButton() const { return back_; }
  QPushButton* OnButton() const { return on_; }
  int Scale() const { return scale_; }

  // PreviewView
  void SetCaption(const std::string& text) override;
  void ShowPage(const PageRaster& page) override;
  void SetPageText(const std::string& text) override;
  void SetPageNumber(uint32_t number, uint32_t count) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // The page number field takes digits and Enter; the paging keys and the wheel page the book
  // wherever the focus is, as they do elsewhere in the dialog.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLayout* BuildTurnRow();
  int ShownSize() const { return PageRaster::kSize * scale_; }
  // The key's page turn; false for a key that turns no page.
  bool TurnPage(int key);

  CPreviewDlg& dlg_;
  int scale_;
  QLabel* image_;
  QLabel* line_;
  QSpinBox* number_;
  QPushButton* back_;
  QPushButton* on_;
  bool settingNumber_ = false;  // the logic sets the field: no jump
  int wheelRest_ = 0;           // the part of a notch turned so far
};

}  // namespace tavolin
