#include "app/qt/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tavolin {

namespace {

// A palmtop seen from the front in a square of `size` pixels: a dark case, a greenish screen
// with lines of text, and two keys.
QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size / 32.0;
  QRectF body(5 * s, 1 * s, 22 * s, 30 * s);
  QLinearGradient shade(body.topLeft(), body.bottomRight());
  shade.setColorAt(0, QColor(0x5a, 0x62, 0x70));
  shade.setColorAt(1, QColor(0x2c, 0x31, 0x3a));
  p.setPen(QPen(QColor(0x1c, 0x1f, 0x25), s));
  p.setBrush(shade);
  p.drawRoundedRect(body, 3 * s, 3 * s);
  QRectF screen(8 * s, 4 * s, 16 * s, 16 * s);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xc8, 0xd8, 0xa8));
  p.drawRect(screen);
  p.setBrush(QColor(0x3a, 0x44, 0x30));
  for (int line = 0; line < 5; ++line) {
    const qreal width = (line == 4 ? 8 : 13) * s;
    p.drawRect(QRectF(9.5 * s, (6 + 3 * line) * s, width, 1.2 * s));
  }
  p.setBrush(QColor(0xd0, 0x8a, 0x2a));
  p.drawEllipse(QRectF(10 * s, 23 * s, 4 * s, 4 * s));
  p.drawEllipse(QRectF(18 * s, 23 * s, 4 * s, 4 * s));
  return pixmap;
}

}  // namespace

QPixmap TavolinIconPixmap(int size) {
  return DrawIcon(size);
}

QIcon TavolinIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(DrawIcon(size));
  return icon;
}

QPixmap HandheldPicture() {
  QPixmap pixmap(77, 48);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // A cable from the computer's side to the handheld, lying on its side.
  QPainterPath cable;
  cable.moveTo(2, 40);
  cable.cubicTo(14, 46, 18, 28, 30, 30);
  p.setPen(QPen(QColor(0x55, 0x55, 0x55), 2));
  p.drawPath(cable);
  p.drawPixmap(27, 0, DrawIcon(48));
  // A book on the desk beside it.
  p.setPen(QPen(QColor(0x6b, 0x2a, 0x1a), 1));
  p.setBrush(QColor(0xa8, 0x3c, 0x26));
  p.drawRect(QRectF(3.5, 22.5, 20, 13));
  p.setBrush(QColor(0xf2, 0xec, 0xd8));
  p.drawRect(QRectF(6.5, 24.5, 15, 9));
  return pixmap;
}

}  // namespace tavolin
