// The program's texts, looked up by resource id as the window and the workers name them.
#pragma once

#include <string>

namespace tavolin {

inline constexpr int kIdsAbout = 101;   // "关于Tavolin ..."
inline constexpr int kIdsLatin1 = 102;  // label of code page 0 and every unknown value
inline constexpr int kIdsCyrillic = 103;
inline constexpr int kIdsGb2312 = 104;
inline constexpr int kIdsLatin2 = 105;
inline constexpr int kIdsReady = 106;       // "就绪"
inline constexpr int kIdsConnecting = 107;  // "正在连接 ..."
inline constexpr int kIdsSelectPort = 108;  // "请选择通信口"
inline constexpr int kIdsStopping = 109;  // "正在停止 ...", while a close waits for the workers
inline constexpr int kIdsConnectionTimeOut = 110;  // "Connection time out!"
// The headings of the book list's columns.
inline constexpr int kIdsColumnName = 111;
inline constexpr int kIdsColumnFilePath = 112;
inline constexpr int kIdsColumnCodePage = 113;
inline constexpr int kIdsColumnFontFamily = 114;
inline constexpr int kIdsColumnFontName = 115;
// Why a port did not open, in the window's words (tvl says Wirelink's).
inline constexpr int kIdsOpenUnknownPort = 116;
inline constexpr int kIdsOpenBusy = 117;
inline constexpr int kIdsOpenNoDevice = 118;
inline constexpr int kIdsOpenNoPermission = 119;
inline constexpr int kIdsOpenNotATerminal = 120;
inline constexpr int kIdsOpenBadBaudRate = 121;
inline constexpr int kIdsOpenSetupFailed = 122;
inline constexpr int kIdsOpenFailed = 123;
// What the window says at the end of a download. %1, %2, ... stand for the values filled in.
inline constexpr int kIdsArrivedCount = 140;  // "已送到掌上电脑的书：%1 / %2"
inline constexpr int kIdsNotArrivedHeading = 141;
inline constexpr int kIdsNotArrivedLine = 142;  // %1 book name, %2 source path, %3 reason
inline constexpr int kIdsReasonMissingFile = 143;
inline constexpr int kIdsReasonLinkError = 144;
inline constexpr int kIdsReasonNameMismatch = 145;
inline constexpr int kIdsReasonRefused = 146;
inline constexpr int kIdsReasonOther = 147;        // %1 the transfer's result code
inline constexpr int kIdsReasonFontMissing = 148;  // %1 font name, %2 the font's reason
inline constexpr int kIdsReasonStopped = 149;
inline constexpr int kIdsCannotOpen = 150;  // %1 device path, %2 why, as Wirelink says it
inline constexpr int kIdsNoAnswer = 151;    // %1 seconds
inline constexpr int kIdsHungUp = 152;
// Items of the book list's context menu (besides the About item).
inline constexpr int kIdsReasonBuildFailed = 153;  // %1 why the build failed
// The preview of a book's pages.
inline constexpr int kIdsPreview = 160;          // "预览": its button, menu item and caption
inline constexpr int kIdsPreviewPage = 161;      // %1 the page shown, %2 the page count
inline constexpr int kIdsPreviewNoPages = 162;   // a book without pages
inline constexpr int kIdsPreviewCannot = 163;    // %1 why the book cannot be shown
inline constexpr int kIdsPreviewNotBuilt = 164;  // the book's build failed
// The settings dialog's 文本编码 list, and what a book's row says about its converted text.
inline constexpr int kIdsInputAuto = 170;       // "自动"
inline constexpr int kIdsInputAutoFound = 171;  // %1 what auto reads the text as
inline constexpr int kIdsInputRaw = 172;        // "原样"
inline constexpr int kIdsConvertedFrom = 173;   // %1 the encoding the text was converted from
inline constexpr int kIdsReplacedChars = 174;   // %1 characters the code page could not hold
inline constexpr int kIdsSimplifiedChars = 175;  // %1 characters made simplified
inline constexpr int kIdsNameInCodePage = 176;   // %1 the charset of the code page the name is in
// The settings dialog's check box that joins the lines of a hard-wrapped text, and its hint.
inline constexpr int kIdsReflow = 180;      // "合并折行"
inline constexpr int kIdsReflowHint = 181;  // %1 the width the text looks wrapped at
// The settings dialog's check box that makes a GB2312 book's traditional Chinese simplified.
inline constexpr int kIdsSimplified = 182;  // "繁体转简体"

// Items of the book list's context menu (besides 预览 and the About item).
inline constexpr int kIdsMenuEdit = 190;    // "编辑"
inline constexpr int kIdsMenuRemove = 191;  // "从清单删除"

// The text of a string resource (UTF-8); empty for an id the table does not hold.
const std::string& LoadResourceString(int id);

}  // namespace tavolin
