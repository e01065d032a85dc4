<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>tavolin::AboutBox</name>
    <message>
        <source>确认</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>把文本文件转换为 QZ 掌上电脑的书籍，连同所需的字体一起下载到掌上电脑。</source>
        <translation>Turns text files into books for the QZ handheld and downloads them with the fonts they need.</translation>
    </message>
    <message>
        <source>MIT 许可证。GB2312 字形文件取自 GNU Unifont（GPL-2+），详见 /usr/share/doc/tavolin/copyright。</source>
        <translation>MIT licence. The GB2312 glyph file comes from GNU Unifont (GPL-2+); see /usr/share/doc/tavolin/copyright.</translation>
    </message>
    <message>
        <source>关于 Tavolin</source>
        <translation>About Tavolin</translation>
    </message>
    <message>
        <source>Tavolin %1 版</source>
        <translation>Tavolin version %1</translation>
    </message>
    <message>
        <source>说明文档是源代码的 README.md 和 docs/ 文件夹，安装后在 /usr/share/doc/tavolin。</source>
        <translation>The documentation is the source&apos;s README.md and docs/ folder; once installed, it is in /usr/share/doc/tavolin.</translation>
    </message>
    <message>
        <source>说明文档在 %1：README.md 和 docs/ 文件夹（本窗口的说明是 docs/window.md）。</source>
        <translation>The documentation is in %1: README.md and the docs/ folder (this window: docs/window.md).</translation>
    </message>
</context>
<context>
    <name>tavolin::BookSettingsDialog</name>
    <message>
        <source>书籍设置</source>
        <translation>Book settings</translation>
    </message>
    <message>
        <source>文本文件</source>
        <translation>Text file</translation>
    </message>
    <message>
        <source>浏览 ...</source>
        <translation>Browse ...</translation>
    </message>
    <message>
        <source>书籍名称：</source>
        <translation>Book name:</translation>
    </message>
    <message>
        <source>书的编码：</source>
        <translation>Code page:</translation>
    </message>
    <message>
        <source>字体类别：</source>
        <translation>Family:</translation>
    </message>
    <message>
        <source>字体名称：</source>
        <translation>Font name:</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>文件编码：</source>
        <translation>Encoding:</translation>
    </message>
</context>
<context>
    <name>tavolin::FileDialog</name>
    <message>
        <source>文本文件</source>
        <translation>Text file</translation>
    </message>
    <message>
        <source>电子书</source>
        <translation>E-book</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>所有书籍</source>
        <translation>All books</translation>
    </message>
</context>
<context>
    <name>tavolin::MainWindow</name>
    <message>
        <source>通信设置</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>通信口选择</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>书籍清单</source>
        <translation>Books</translation>
    </message>
    <message>
        <source>加入清单</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>从清单删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>下载到 QZ 掌上电脑</source>
        <translation>Download to QZ</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>关于 Tavolin</source>
        <translation>About Tavolin</translation>
    </message>
    <message>
        <source>版本、许可证和说明文档（F1）</source>
        <translation>Version, licence and documentation (F1)</translation>
    </message>
    <message>
        <source>当前的书或文件</source>
        <translation>The current book or file</translation>
    </message>
    <message>
        <source>这次下载的全部书籍</source>
        <translation>All the books of this download</translation>
    </message>
    <message>
        <source>选择要加入清单的文件（%1）</source>
        <translation>Choose files to add to the list (%1)</translation>
    </message>
    <message>
        <source>从清单删除选中的书（%1）</source>
        <translation>Remove the selected books from the list (%1)</translation>
    </message>
    <message>
        <source>生成清单里的书，并下载到掌上电脑（%1）</source>
        <translation>Build the books of the list and download them to the handheld (%1)</translation>
    </message>
</context>
<context>
    <name>tavolin::PreviewDialog</name>
    <message>
        <source>上一页</source>
        <translation>Previous page</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Next page</translation>
    </message>
    <message>
        <source>转到页</source>
        <translation>Go to page</translation>
    </message>
</context>
</TS>
