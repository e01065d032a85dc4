// The program's texts, looked up by resource id as the window and the workers name them.
#pragma once

#include <string>

namespace tavolin {

inline constexpr int kIdsAbout = 101;   // "关于 Tavolin ..."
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
inline constexpr int kIdsOpenNotADevice = 124;  // a plain file or a folder named as the port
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
// One more reason of the not-arrived list, numbered after the texts above.
inline constexpr int kIdsReasonBuildFailed = 153;  // %1 why the build failed
// The preview of a book's pages.
inline constexpr int kIdsPreview = 160;          // "预览": its button, menu item and caption
inline constexpr int kIdsPreviewPage = 161;      // %1 the page shown, %2 the page count
inline constexpr int kIdsPreviewNoPages = 162;   // a book without pages
inline constexpr int kIdsPreviewCannot = 163;    // %1 why the book cannot be shown
inline constexpr int kIdsPreviewNotBuilt = 164;  // the book's build failed
// The settings dialog's 文本编码 list, and what a book's row says about its converted text.
inline constexpr int kIdsInputAuto = 170;        // "自动"
inline constexpr int kIdsInputAutoFound = 171;   // %1 what auto reads the text as
inline constexpr int kIdsInputRaw = 172;         // "原样"
inline constexpr int kIdsConvertedFrom = 173;    // %1 the encoding the text was converted from
inline constexpr int kIdsReplacedChars = 174;    // %1 characters the code page could not hold
inline constexpr int kIdsSimplifiedChars = 175;  // %1 characters made simplified
inline constexpr int kIdsNameInCodePage = 176;   // %1 the charset of the code page the name is in
// The settings dialog's check box that joins the lines of a hard-wrapped text, and its hint.
inline constexpr int kIdsReflow = 180;      // "合并折行"
inline constexpr int kIdsReflowHint = 181;  // %1 the width the text looks wrapped at
// The settings dialog's check box that makes a GB2312 book's traditional Chinese simplified.
inline constexpr int kIdsSimplified = 182;  // "繁体转简体"
// The settings dialog's check box that typesets a book's pages.
inline constexpr int kIdsTypeset = 183;  // "优化排版"

// Items of the book list's context menu (besides 预览 and the About item).
inline constexpr int kIdsMenuEdit = 190;    // "编辑"
inline constexpr int kIdsMenuRemove = 191;  // "从清单删除"

// The question before the window closes while a book is built or a download runs.
inline constexpr int kIdsAskCloseWhileBusy = 200;
// While connecting: %1 why the port did not open (kIdsCannotOpen), %2 seconds left.
inline constexpr int kIdsConnectRetry = 201;
inline constexpr int kIdsConnectWaiting = 202;  // %1 seconds left
inline constexpr int kIdsStop = 203;            // "停止"
inline constexpr int kIdsStoppedCount = 204;    // %1 arrived, %2 books
// What to do when the handheld was not reached.
inline constexpr int kIdsAdviceCable = 205;
inline constexpr int kIdsAdviceDialout = 206;
inline constexpr int kIdsAdviceBusy = 207;
inline constexpr int kIdsAdviceHandheld = 208;
inline constexpr int kIdsNotArrivedSummary = 209;  // %1 books that did not arrive
// The settings dialog without a font for the chosen encoding.
inline constexpr int kIdsNoGb2312Font = 210;  // %1 where the glyph file was looked for
inline constexpr int kIdsMakeFontHint = 211;
inline constexpr int kIdsInstallUnifont = 212;
inline constexpr int kIdsMakeFont = 213;        // the button
inline constexpr int kIdsFontMade = 214;        // %1 the file written
inline constexpr int kIdsFontMakeFailed = 215;  // %1 why
inline constexpr int kIdsNoFontForEncoding = 216;
inline constexpr int kIdsFileCount = 217;  // %1 the files the settings dialog is for
inline constexpr int kIdsNameLimit = 218;  // beside the name edit
// Files that could not be added, and why.
inline constexpr int kIdsCannotAdd = 219;
inline constexpr int kIdsNoSuchFile = 220;
inline constexpr int kIdsIsFolder = 221;
inline constexpr int kIdsNoReadPermission = 222;
inline constexpr int kIdsNotATextFile = 223;
// The book list's outcome column, and the questions and counts of the list and a download.
inline constexpr int kIdsColumnOutcome = 224;
inline constexpr int kIdsOutcomeArrived = 225;
// The question before a download when the handheld holds books of the list already.
inline constexpr int kIdsAskExisting = 226;     // %1 how many, %2 their lines (kIdsExistingLine)
inline constexpr int kIdsSendingBook = 227;     // %1 the book being sent, %2 books sent
inline constexpr int kIdsBookCount = 228;       // %1 books in the list
inline constexpr int kIdsAskRemoveBooks = 229;  // %1 selected books
// The workers' status lines: %1 the book's name, the file sent.
inline constexpr int kIdsCreatingPages = 230;
inline constexpr int kIdsSendingFile = 231;
// The question about the books already on the handheld, its buttons, and what comes of it.
inline constexpr int kIdsExistingLine = 233;    // %1 book name, %2 its file on the handheld
inline constexpr int kIdsMoreBooks = 234;       // %1 books not listed
inline constexpr int kIdsButtonSkip = 235;      // "跳过"
inline constexpr int kIdsButtonCopy = 236;      // "另存为新名字"
inline constexpr int kIdsButtonCancel = 237;    // "取消"
inline constexpr int kIdsOutcomeSkipped = 238;  // the 结果 of a book left out: there already
inline constexpr int kIdsSkippedCount = 239;    // %1 arrived, %2 books, %3 skipped
inline constexpr int kIdsCancelled = 240;       // the download sent nothing
inline constexpr int kIdsSendingFont = 241;     // %1 the font file sent before its book
// Books that a settings dialog's choice left without a font, and why.
inline constexpr int kIdsNotAdded = 242;
inline constexpr int kIdsNeedsGlyphFile = 243;
inline constexpr int kIdsNoFontFor = 244;  // %1 the code page's label
inline constexpr int kIdsCannotRead = 245;
inline constexpr int kIdsButtonClose = 246;  // "关闭"
// Why a build failed, in the window's words, and where the list says it.
inline constexpr int kIdsFailCannotRead = 247;      // %1 the file, %2 why
inline constexpr int kIdsFailNotValid = 248;        // %1 the file, %2 its encoding, %3 byte offset
inline constexpr int kIdsFailCutCharacter = 249;    // the same, the text ending in a character
inline constexpr int kIdsOutcomeBuildFailed = 250;  // %1 why (kIdsFail...)
inline constexpr int kIdsPreviewBuildFailed = 251;  // %1 why
// The files a settings dialog is for: %1 their names, %2 how many.
inline constexpr int kIdsFilesListed = 252;  // all of them named
inline constexpr int kIdsFilesMore = 253;    // the first ones named
// A transfer that nothing answered the port's way: the handheld may be on the other kind.
inline constexpr int kIdsReasonNoUsbAnswer = 254;
inline constexpr int kIdsReasonNoSerialAnswer = 255;
// The 结果 of a book whose name on the handheld other books of the list share.
inline constexpr int kIdsSameName = 256;   // %1 the other books
inline constexpr int kIdsBooksGone = 257;  // the kept list's books whose files are gone

// The text of a string resource (UTF-8); empty for an id the table does not hold.
const std::string& LoadResourceString(int id);

}  // namespace tavolin
