#include "app/qt/preview_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <climits>

namespace tavolin {

namespace {

QString Local(const std::string& bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Room the dialog needs besides the page: its frame, the buttons' row and the title bar.
constexpr int kRoomAroundThePage = 140;

}  // namespace

PreviewDialog::PreviewDialog(CPreviewDlg& dlg, QWidget* parent) : QDialog(parent), dlg_(dlg) {
  // Three times the handheld's size, or less where the screen is too small for it.
  scale_ = CPreviewDlg::kScale;
  if (const QScreen* shown = parent ? parent->screen() : screen()) {
    const int room = shown->availableSize().height() - kRoomAroundThePage;
    scale_ = std::clamp(room / PageRaster::kSize, 1, CPreviewDlg::kScale);
  }
  image_ = new QLabel(this);
  image_->setFixedSize(ShownSize(), ShownSize());
  // A thin frame shows where the white screen ends.
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::Box);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(1, 1, 1, 1);
  frameLayout->addWidget(image_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame, 0, Qt::AlignCenter);
  layout->addLayout(BuildTurnRow());
  layout->setSizeConstraint(QLayout::SetFixedSize);
  dlg_.OnInitDialog(*this);
}

// Under the page: back, the page line with the number field, on.
QLayout* PreviewDialog::BuildTurnRow() {
  back_ = new QPushButton(QStringLiteral("◀"), this);
  back_->setToolTip(tr("上一页"));
  on_ = new QPushButton(QStringLiteral("▶"), this);
  on_->setToolTip(tr("下一页"));
  for (QPushButton* button : {back_, on_}) {
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);  // the arrow keys stay the dialog's
  }
  line_ = new QLabel(this);
  line_->setAlignment(Qt::AlignCenter);
  number_ = new QSpinBox(this);
  number_->setKeyboardTracking(false);  // a page is shown once the number is complete
  number_->setToolTip(tr("转到页"));
  number_->installEventFilter(this);
  auto* row = new QHBoxLayout;
  row->addWidget(back_);
  row->addStretch(1);
  row->addWidget(line_);
  row->addWidget(number_);
  row->addStretch(1);
  row->addWidget(on_);
  connect(back_, &QPushButton::clicked, this, [this] { dlg_.OnKey(PreviewKey::kBack); });
  connect(on_, &QPushButton::clicked, this, [this] { dlg_.OnKey(PreviewKey::kOn); });
  connect(number_, &QSpinBox::valueChanged, this, [this](int value) {
    if (!settingNumber_) dlg_.OnGoTo(static_cast<uint32_t>(value));
  });
  return row;
}

void PreviewDialog::SetCaption(const std::string& text) {
  setWindowTitle(Local(text));
}

void PreviewDialog::ShowPage(const PageRaster& page) {
  // Each pixel of the page becomes a square of scale x scale; bit 1 of the picture is ink.
  const int shown = ShownSize();
  QImage picture(shown, shown, QImage::Format_Mono);
  picture.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  picture.fill(0);
  for (int y = 0; y < PageRaster::kSize; ++y) {
    for (int x = 0; x < PageRaster::kSize; ++x) {
      if (!page.Ink(x, y)) continue;
      for (int dy = 0; dy < scale_; ++dy) {
        uchar* row = picture.scanLine(y * scale_ + dy);
        for (int dx = 0; dx < scale_; ++dx) {
          const int px = x * scale_ + dx;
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

void PreviewDialog::SetPageNumber(uint32_t number, uint32_t count) {
  settingNumber_ = true;
  const int most = static_cast<int>(std::min<uint32_t>(count, INT_MAX));
  number_->setRange(most > 0 ? 1 : 0, most);
  number_->setValue(static_cast<int>(std::min<uint32_t>(number, INT_MAX)));
  number_->setEnabled(count > 1);
  settingNumber_ = false;
  back_->setEnabled(number > 1);
  on_->setEnabled(number < count);
}

void PreviewDialog::wheelEvent(QWheelEvent* event) {
  // A notch is 120; touchpads send parts of one, which add up.
  wheelRest_ += event->angleDelta().y();
  const int steps = wheelRest_ / 120;
  wheelRest_ -= steps * 120;
  if (steps != 0) dlg_.OnWheel(steps);
  event->accept();
}

bool PreviewDialog::TurnPage(int key) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      dlg_.OnKey(PreviewKey::kBack);
      return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
      dlg_.OnKey(PreviewKey::kOn);
      return true;
    case Qt::Key_PageUp:
      dlg_.OnKey(PreviewKey::kPageUp);
      return true;
    case Qt::Key_PageDown:
      dlg_.OnKey(PreviewKey::kPageDown);
      return true;
    case Qt::Key_Home:
      dlg_.OnKey(PreviewKey::kHome);
      return true;
    case Qt::Key_End:
      dlg_.OnKey(PreviewKey::kEnd);
      return true;
    default:
      return false;
  }
}

void PreviewDialog::keyPressEvent(QKeyEvent* event) {
  if (!TurnPage(event->key())) QDialog::keyPressEvent(event);
}

bool PreviewDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == number_) {
    // The spin box would step its number with these, and move its cursor with the others.
    if (event->type() == QEvent::KeyPress && TurnPage(static_cast<QKeyEvent*>(event)->key())) {
      return true;
    }
    if (event->type() == QEvent::Wheel) {
      wheelEvent(static_cast<QWheelEvent*>(event));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tavolin
