// Dialog templates give positions in dialog units: a quarter of the dialog font's average
// character width across, an eighth of its height down.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QWidget>

namespace tavolin {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    baseX_ = (metrics.horizontalAdvance(sample) / 26 + 1) / 2;
    baseY_ = metrics.height();
  }
  int X(int units) const { return units * baseX_ / 4; }
  int Y(int units) const { return units * baseY_ / 8; }
  QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }
  void Place(QWidget* widget, int x, int y, int w, int h) const {
    widget->setGeometry(Rect(x, y, w, h));
  }

 private:
  int baseX_;
  int baseY_;
};

}  // namespace tavolin
