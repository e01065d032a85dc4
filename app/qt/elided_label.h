// A one-line label that never grows with its text: a text too long for it is drawn cut with
// "…", and the whole of it is the tooltip. text() stays the whole text.
#pragma once

#include <QLabel>

namespace tavolin {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void SetFullText(const QString& text);
  // As wide as the layout makes it; one line high.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tavolin
