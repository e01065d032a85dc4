/*
 * Draws the page that the preview logic hands over and forwards the page-turning keys to it. The
 * logic receives this dialog as its view at the end of the constructor; which page is shown is not
 * stored here.
 */
#include "app/qt/preview_dialog.h"

#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace tavolin {

namespace {

QString Local(const std::string& bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

constexpr int kShownSize = PageRaster::kSize * CPreviewDlg::kScale;

}  // namespace

PreviewDialog::PreviewDialog(CPreviewDlg& dlg, QWidget* parent) : QDialog(parent), dlg_(dlg) {
  image_ = new QLabel(this);
  // The label has exactly the size of the enlarged page, so the picture is neither cut nor padded.
  image_->setFixedSize(kShownSize, kShownSize);
  // A thin frame shows where the white screen ends.
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::Box);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(1, 1, 1, 1);
  frameLayout->addWidget(image_);
  line_ = new QLabel(this);
  line_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame, 0, Qt::AlignCenter);
  layout->addWidget(line_);
  // The window keeps to the size its contents need and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Comes last, because the logic may fill the view at once and that needs `image_` and `line_`.
  dlg_.OnInitDialog(*this);
}

void PreviewDialog::SetCaption(const std::string& text) {
  setWindowTitle(Local(text));
}

void PreviewDialog::ShowPage(const PageRaster& page) {
  // Each pixel of the page becomes a square of kScale x kScale; bit 1 of the picture is ink.
  QImage picture(kShownSize, kShownSize, QImage::Format_Mono);
  picture.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  // A new QImage holds undefined pixels; this makes all of them white, so only ink has to be
  // drawn.
  picture.fill(0);
  for (int y = 0; y < PageRaster::kSize; ++y) {
    for (int x = 0; x < PageRaster::kSize; ++x) {
      if (!page.Ink(x, y)) continue;
      for (int dy = 0; dy < CPreviewDlg::kScale; ++dy) {
        uchar* row = picture.scanLine(y * CPreviewDlg::kScale + dy);
        for (int dx = 0; dx < CPreviewDlg::kScale; ++dx) {
          const int px = x * CPreviewDlg::kScale + dx;
          // Eight pixels share a byte, the leftmost in the highest bit. At a scale of 3, x = 5 and
          // dx = 2 give px = 17: byte 2, mask 0x80 >> 1 = 0x40.
          row[px / 8] |= static_cast<uchar>(0x80 >> (px % 8));
        }
      }
    }
  }
  image_->setPixmap(QPixmap::fromImage(picture));
}

void PreviewDialog::SetPageText(const std::string& text) {
  line_->setText(Local(text));
}

void PreviewDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      dlg_.OnKey(PreviewKey::kBack);
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
      dlg_.OnKey(PreviewKey::kOn);
      return;
    case Qt::Key_PageUp:
      dlg_.OnKey(PreviewKey::kPageUp);
      return;
    case Qt::Key_PageDown:
      dlg_.OnKey(PreviewKey::kPageDown);
      return;
    case Qt::Key_Home:
      dlg_.OnKey(PreviewKey::kHome);
      return;
    case Qt::Key_End:
      dlg_.OnKey(PreviewKey::kEnd);
      return;
    default:
      // Other keys keep their usual meaning in a dialog, such as Escape to close it.
      QDialog::keyPressEvent(event);
  }
}

}  // namespace tavolin
