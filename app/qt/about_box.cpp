/*
 * Builds a fixed-size box whose positions are dialog units converted through the font, while the
 * icon stays 32 pixels square; OK accepts it.
 */
#include "app/qt/about_box.h"

#include <QLabel>
#include <QPushButton>

#include "app/qt/artwork.h"
#include "app/qt/dialog_units.h"

namespace tavolin {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("关于Tavolin"));
  const DialogUnits du(font());
  setFixedSize(du.X(235), du.Y(55));

  const QString details =
      QStringLiteral("%1\n%2 %3")
          .arg(QString::fromLatin1(kProductName), QString::fromLatin1(kFileDescription),
               QString::fromLatin1(kFileVersion));
  auto* icon = new QLabel(this);
  icon->setPixmap(TavolinIcon().pixmap(32, 32));
  icon->move(du.X(11), du.Y(17));
  icon->resize(32, 32);
  icon->setToolTip(details);
  auto* text = new QLabel(tr("Tavolin 2.50 版"), this);
  du.Place(text, 40, 10, 119, 8);
  text->setToolTip(details);
  auto* ok = new QPushButton(tr("确认"), this);
  du.Place(ok, 178, 7, 50, 14);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // Escape closes it as QDialog does.
}

}  // namespace tavolin
