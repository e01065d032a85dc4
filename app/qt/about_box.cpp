#include "app/qt/about_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/documentation.h"
#include "app/qt/artwork.h"

namespace tavolin {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("关于 Tavolin"));
  const QString details =
      QStringLiteral("%1\n%2 %3")
          .arg(QString::fromLatin1(kProductName), QString::fromLatin1(kFileDescription),
               QString::fromLatin1(kFileVersion));
  auto* icon = new QLabel(this);
  icon->setPixmap(TavolinIcon().pixmap(32, 32));
  icon->setToolTip(details);
  auto* text = new QLabel(tr("Tavolin %1 版").arg(QString::fromLatin1(kFileVersion)), this);
  text->setToolTip(details);
  auto* what = new QLabel(
      tr("把文本文件转换为 QZ 掌上电脑的书籍，连同所需的字体一起下载到掌上电脑。"), this);
  what->setWordWrap(true);
  auto* licence = new QLabel(tr("MIT 许可证。GB2312 字形文件取自 GNU Unifont（GPL-2+），详见 "
                                "/usr/share/doc/tavolin/copyright。"),
                             this);
  licence->setWordWrap(true);
  // The documentation this program can reach: installed beside it, or the source's.
  const std::string folder = DocumentationFolder();
  auto* report = new QLabel(
      folder.empty()
          ? tr("说明文档是源代码的 README.md 和 docs/ 文件夹，安装后在 /usr/share/doc/tavolin。")
          : tr("说明文档在 %1：README.md 和 docs/ 文件夹（本窗口的说明是 docs/window.md）。")
                .arg(QString::fromLocal8Bit(folder.c_str())),
      this);
  report->setWordWrap(true);
  report->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* ok = new QPushButton(tr("确认"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // Escape closes it as QDialog does.

  auto* words = new QVBoxLayout;
  for (QLabel* label : {text, what, licence, report}) words->addWidget(label);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(words, 1);
  top->addWidget(ok, 0, Qt::AlignTop);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  what->setMinimumWidth(QFontMetrics(font()).averageCharWidth() * 40);
}

}  // namespace tavolin
