<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>tavolin::AboutBox</name>
    <message>
        <source>关于Tavolin</source>
        <translation>About Tavolin</translation>
    </message>
    <message>
        <source>Tavolin 2.50 版</source>
        <translation>Tavolin version 2.50</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>把文本文件转换为 QZ 掌上电脑的书籍，连同所需的字体一起下载到掌上电脑。</source>
        <translation>Turns text files into books for the QZ handheld and downloads them with the fonts they need.</translation>
    </message>
    <message>
        <source>问题请报告给：%1</source>
        <translation>Report problems to: %1</translation>
    </message>
    <message>
        <source>MIT 许可证。GB2312 字形文件取自 GNU Unifont（GPL-2+），详见 /usr/share/doc/tavolin/copyright。</source>
        <translation>MIT licence. The GB2312 glyph file comes from GNU Unifont (GPL-2+); see /usr/share/doc/tavolin/copyright.</translation>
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
        <source>编码：</source>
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
        <source>文本编码：</source>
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
