<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The logic's texts (the string table of model/ and the workers' messages), which the views
     translate at their boundary under this context. lupdate does not see them: add each new
     Chinese text of the string table here by hand (the Qt tests check that none is missing). -->
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>tavolin::Texts</name>
    <message>
        <source>关于 Tavolin ...</source>
        <translation>About Tavolin ...</translation>
    </message>
    <message>
        <source>西欧及英文（拉丁1）</source>
        <translation>Western European and English (Latin 1)</translation>
    </message>
    <message>
        <source>俄文（西里尔）</source>
        <translation>Russian (Cyrillic)</translation>
    </message>
    <message>
        <source>中文简体（GB2312）</source>
        <translation>Simplified Chinese (GB2312)</translation>
    </message>
    <message>
        <source>中欧（拉丁2）</source>
        <translation>Central European (Latin 2)</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>正在连接 ...</source>
        <translation>Connecting ...</translation>
    </message>
    <message>
        <source>请选择通信口</source>
        <translation>Please select a port</translation>
    </message>
    <message>
        <source>正在停止 ...</source>
        <translation>Stopping ...</translation>
    </message>
    <message>
        <source>已送到掌上电脑的书：%1 / %2</source>
        <translation>Books that arrived on the handheld: %1 of %2</translation>
    </message>
    <message>
        <source>没有送到的书：</source>
        <translation>Books that did not arrive:</translation>
    </message>
    <message>
        <source>%1（%2）：%3</source>
        <translation>%1 (%2): %3</translation>
    </message>
    <message>
        <source>找不到生成的书籍文件</source>
        <translation>the built book file is missing</translation>
    </message>
    <message>
        <source>传输途中通信中断</source>
        <translation>the link failed during the transfer</translation>
    </message>
    <message>
        <source>掌上电脑回报的文件名不符</source>
        <translation>the handheld echoed a different file name</translation>
    </message>
    <message>
        <source>掌上电脑拒绝接收</source>
        <translation>the handheld refused the file</translation>
    </message>
    <message>
        <source>传输失败（%1）</source>
        <translation>the transfer failed (%1)</translation>
    </message>
    <message>
        <source>书已送到，但字体 %1 没有送到：%2</source>
        <translation>the book arrived, but its font %1 did not: %2</translation>
    </message>
    <message>
        <source>下载已停止，没有发送</source>
        <translation>not sent: the download was stopped</translation>
    </message>
    <message>
        <source>未知的通信口名称</source>
        <translation>unknown port name</translation>
    </message>
    <message>
        <source>通信口正被其他程序占用</source>
        <translation>port busy</translation>
    </message>
    <message>
        <source>没有这个设备</source>
        <translation>no such device</translation>
    </message>
    <message>
        <source>没有使用权限</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>不是串行通信口</source>
        <translation>not a terminal</translation>
    </message>
    <message>
        <source>不是设备，而是普通文件或文件夹</source>
        <translation>not a device but a plain file or a folder</translation>
    </message>
    <message>
        <source>不支持的波特率</source>
        <translation>unsupported baud rate</translation>
    </message>
    <message>
        <source>无法设置通信口</source>
        <translation>cannot set up the port</translation>
    </message>
    <message>
        <source>无法打开通信口</source>
        <translation>cannot open the port</translation>
    </message>
    <message>
        <source>无法打开 %1：%2</source>
        <translation>cannot open %1: %2</translation>
    </message>
    <message>
        <source>掌上电脑在 %1 秒内没有应答</source>
        <translation>the handheld did not answer within %1 s</translation>
    </message>
    <message>
        <source>线路在掌上电脑应答之前断开</source>
        <translation>the line hung up before the handheld answered</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>从清单删除</source>
        <translation>Remove from list</translation>
    </message>
    <message>
        <source>书籍生成失败，没有发送：%1</source>
        <translation>not sent: the book failed to build: %1</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>第 %1 页，共 %2 页</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>这本书没有页</source>
        <translation>This book has no pages</translation>
    </message>
    <message>
        <source>无法预览：%1</source>
        <translation>Cannot preview: %1</translation>
    </message>
    <message>
        <source>这本书没有生成成功，无法预览</source>
        <translation>The book could not be built; there is nothing to preview</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>auto</translation>
    </message>
    <message>
        <source>自动 (%1)</source>
        <translation>auto (%1)</translation>
    </message>
    <message>
        <source>原样</source>
        <translation>raw</translation>
    </message>
    <message>
        <source>文本从 %1 转换</source>
        <translation>text converted from %1</translation>
    </message>
    <message>
        <source>书的编码里没有其中 %1 个字符，已换成相近的字符或“?”。</source>
        <translation>The book's code page lacks %1 of the characters; they were replaced by similar ones or "?".</translation>
    </message>
    <message>
        <source>%1 个繁体字已转为简体</source>
        <translation>%1 traditional Chinese characters made simplified</translation>
    </message>
    <message>
        <source>书籍名称用书的编码 %1 写入</source>
        <translation>book name written in %1, the book's code page</translation>
    </message>
    <message>
        <source>合并折行</source>
        <translation>Join lines</translation>
    </message>
    <message>
        <source>（似每行 %1 字折行）</source>
        <translation>(looks wrapped at %1 characters)</translation>
    </message>
    <message>
        <source>正在生成或下载书籍。现在关闭会停止它。仍要关闭吗？</source>
        <translation>Books are being built or downloaded. Closing now stops that. Close anyway?</translation>
    </message>
    <message>
        <source>%1，再试 … 还有 %2 秒</source>
        <translation>%1, trying again … %2 s left</translation>
    </message>
    <message>
        <source>正在连接 ... 还有 %1 秒</source>
        <translation>Connecting ... %1 s left</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>下载已停止。已送到掌上电脑的书：%1 / %2</source>
        <translation>Download stopped. Arrived: %1 of %2</translation>
    </message>
    <message>
        <source>请检查数据线是否接好，或选择另一个通信口。</source>
        <translation>Check that the cable is plugged in, or choose another port.</translation>
    </message>
    <message>
        <source>请把自己加入 dialout 组（sudo adduser $USER dialout），重新登录后再试。</source>
        <translation>Join the dialout group (sudo adduser $USER dialout), log in again and retry.</translation>
    </message>
    <message>
        <source>请关闭占用这个通信口的程序，或选择另一个通信口。</source>
        <translation>Close the program that holds the port, or choose another port.</translation>
    </message>
    <message>
        <source>请确认掌上电脑已开机并在等待接收，数据线已接好。</source>
        <translation>Check that the handheld is on and waiting to receive, and that the cable is plugged in.</translation>
    </message>
    <message>
        <source>%1 本书没有送到，每本的原因见详细信息。</source>
        <translation>%1 books did not arrive; the details say why for each.</translation>
    </message>
    <message>
        <source>找不到 GB2312 字形文件 GB2312X16.fft（找过：%1）。</source>
        <translation>The GB2312 glyph file GB2312X16.fft is missing (looked for in: %1).</translation>
    </message>
    <message>
        <source>点“生成字形文件”用已安装的 Unifont 生成它（如同 tvl gb2312-font）。</source>
        <translation>Click “Make glyph file” to make it from the installed Unifont (as tvl gb2312-font does).</translation>
    </message>
    <message>
        <source>生成字形文件</source>
        <translation>Make glyph file</translation>
    </message>
    <message>
        <source>已生成 %1。</source>
        <translation>Made %1.</translation>
    </message>
    <message>
        <source>无法生成字形文件：%1</source>
        <translation>Cannot make the glyph file: %1</translation>
    </message>
    <message>
        <source>没有这个编码的字体。</source>
        <translation>There is no font for this encoding.</translation>
    </message>
    <message>
        <source>最多 18 字节</source>
        <translation>at most 18 bytes</translation>
    </message>
    <message>
        <source>这些文件无法加入清单：</source>
        <translation>These files could not be added:</translation>
    </message>
    <message>
        <source>没有这个文件</source>
        <translation>no such file</translation>
    </message>
    <message>
        <source>是文件夹</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>没有读取权限</source>
        <translation>no permission to read it</translation>
    </message>
    <message>
        <source>不是文本文件或电子书</source>
        <translation>neither a text file nor an e-book</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Outcome</translation>
    </message>
    <message>
        <source>已送到</source>
        <translation>arrived</translation>
    </message>
    <message>
        <source>第 %1 本，共 %2 本</source>
        <translation>book %1 of %2</translation>
    </message>
    <message>
        <source>共 %1 本书</source>
        <translation>%1 books</translation>
    </message>
    <message>
        <source>从清单删除这 %1 本书吗？</source>
        <translation>Remove these %1 books from the list?</translation>
    </message>
    <message>
        <source>书名</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>文本文件</source>
        <translation>Text file</translation>
    </message>
    <message>
        <source>书的编码</source>
        <translation>Code page</translation>
    </message>
    <message>
        <source>字体类别</source>
        <translation>Font family</translation>
    </message>
    <message>
        <source>字体名称</source>
        <translation>Font name</translation>
    </message>
    <message>
        <source>%1：正在生成页面 ...</source>
        <translation>%1: Creating pages...</translation>
    </message>
    <message>
        <source>正在发送 %1 ...</source>
        <translation>Sending file %1 ...</translation>
    </message>
    <message>
        <source>繁体转简体</source>
        <translation>Traditional to simplified</translation>
    </message>
    <message>
        <source>掌上电脑上已有 %1 本书的同名文件：
%2
跳过这些书，还是另存为新名字？</source>
        <translation>The handheld holds files under the names of %1 books:
%2
Skip these books, or save them under new names?</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>等 %1 本</source>
        <translation>and %1 more</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>另存为新名字</source>
        <translation>Save under new names</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>已在掌上电脑，跳过</source>
        <translation>on the handheld already, skipped</translation>
    </message>
    <message>
        <source>已送到掌上电脑的书：%1 / %2，已有的 %3 本跳过</source>
        <translation>Books that arrived on the handheld: %1 of %2; %3 already there skipped</translation>
    </message>
    <message>
        <source>下载已取消，没有发送任何书</source>
        <translation>Download cancelled: no book was sent</translation>
    </message>
    <message>
        <source>正在发送字体 %1 ...</source>
        <translation>Sending the font %1 ...</translation>
    </message>
    <message>
        <source>请先安装 Unifont（sudo apt install unifont），再用“生成字形文件”或 tvl gb2312-font 生成它。</source>
        <translation>Install Unifont first (sudo apt install unifont), then make it with Make glyph file or tvl gb2312-font.</translation>
    </message>
    <message>
        <source>这些文件没有加入清单：</source>
        <translation>These files were not added to the list:</translation>
    </message>
    <message>
        <source>中文简体（GB2312）的书需要 GB2312 字形文件 GB2312X16.fft，现在还没有</source>
        <translation>a Simplified Chinese (GB2312) book needs the GB2312 glyph file GB2312X16.fft, which is not there yet</translation>
    </message>
    <message>
        <source>没有%1的字体</source>
        <translation>no font for %1</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>cannot be read</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>无法读取 %1：%2</source>
        <translation>cannot read %1: %2</translation>
    </message>
    <message>
        <source>%1 不是 %2 编码的文本：第 %3 字节起的字节不合 %2 的规则（请把文件编码选为“自动”或另一种编码）</source>
        <translation>%1 is not a text in %2: the bytes at byte offset %3 are not valid %2 (choose Auto or another encoding for the file)</translation>
    </message>
    <message>
        <source>%1 不是 %2 编码的文本：文件在一个字符的中间结束（第 %3 字节）</source>
        <translation>%1 is not a text in %2: the file ends inside a character (byte offset %3)</translation>
    </message>
    <message>
        <source>生成失败：%1</source>
        <translation>build failed: %1</translation>
    </message>
    <message>
        <source>这本书没有生成成功，无法预览：%1</source>
        <translation>This book was not built, so it cannot be shown: %1</translation>
    </message>
    <message>
        <source>用于 %1：改动的设置用于全部文件，没改动的按各自的文本猜测。</source>
        <translation>For %1: what you change applies to all of them; the rest follows each file's own guess.</translation>
    </message>
    <message>
        <source>%1 这 %2 个文件</source>
        <translation>these %2 files: %1</translation>
    </message>
    <message>
        <source>%1 等 %2 个文件</source>
        <translation>%2 files: %1 and more</translation>
    </message>
    <message>
        <source>传送时没有按 USB 方式应答：掌上电脑可能接在串行通信口上，请选那个通信口（COMn 或设备路径）</source>
        <translation>nothing answered the transfer the USB way: the handheld may be on a serial port; choose that port (COMn or its device path)</translation>
    </message>
    <message>
        <source>传送时没有按串行方式应答：掌上电脑可能接在 USB 口上，请选 USB</source>
        <translation>nothing answered the transfer the serial way: the handheld may be on its USB port; choose USB</translation>
    </message>
    <message>
        <source>与另外 %1 本书同名，将加上数字另存</source>
        <translation>same name as %1 other books: saved with a number added</translation>
    </message>
    <message>
        <source>上次清单里的这些书找不到了，没有列出：</source>
        <translation>These books of the last list were not found and are not listed:</translation>
    </message>
    <message>
        <source>优化排版</source>
        <translation>Typeset pages</translation>
    </message>
</context>
</TS>
