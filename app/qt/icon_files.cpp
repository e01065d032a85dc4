// tavolin-icons OUTDIR SIZE...: writes the program's icon as OUTDIR/SIZE/tavolin.png for each
// size, for installing into the hicolor icon theme. Run at build time on the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QString>
#include <cstdio>
#include <vector>

#include "app/qt/artwork.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: tavolin-icons OUTDIR SIZE...\n", stderr);
    return 2;
  }
  // No display is needed to draw into a pixmap.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    bool ok = false;
    const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
    if (!ok || size <= 0 || size > 1024) {
      std::fprintf(stderr, "tavolin-icons: bad size %s\n", argv[i]);
      return 2;
    }
    const QString dir = out + "/" + QString::number(size);
    if (!QDir().mkpath(dir) || !tavolin::TavolinIconPixmap(size).save(dir + "/tavolin.png")) {
      std::fprintf(stderr, "tavolin-icons: cannot write %s/tavolin.png\n",
                   dir.toLocal8Bit().data());
      return 1;
    }
  }
  return 0;
}
