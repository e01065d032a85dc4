#include "model/string_table.h"

#include <array>
#include <utility>

namespace tavolin {

namespace {
struct StringResource {
  int id;
  const char* text;
};

constexpr std::array kStrings = std::to_array<StringResource>({
    {kIdsAbout, "关于 Tavolin ..."},
    {kIdsLatin1, "西欧及英文（拉丁1）"},
    {kIdsCyrillic, "俄文（西里尔）"},
    {kIdsGb2312, "中文简体（GB2312）"},
    {kIdsLatin2, "中欧（拉丁2）"},
    {kIdsReady, "就绪"},
    {kIdsConnecting, "正在连接 ..."},
    {kIdsSelectPort, "请选择通信口"},
    {kIdsStopping, "正在停止 ..."},
    {kIdsConnectionTimeOut, "Connection time out!"},
    {kIdsColumnName, "书名"},
    {kIdsColumnFilePath, "文本文件"},
    {kIdsColumnCodePage, "书的编码"},
    {kIdsColumnFontFamily, "字体类别"},
    {kIdsColumnFontName, "字体名称"},
    {kIdsOpenUnknownPort, "未知的通信口名称"},
    {kIdsOpenBusy, "通信口正被其他程序占用"},
    {kIdsOpenNoDevice, "没有这个设备"},
    {kIdsOpenNoPermission, "没有使用权限"},
    {kIdsOpenNotATerminal, "不是串行通信口"},
    {kIdsOpenBadBaudRate, "不支持的波特率"},
    {kIdsOpenSetupFailed, "无法设置通信口"},
    {kIdsOpenFailed, "无法打开通信口"},
    {kIdsOpenNotADevice, "不是设备，而是普通文件或文件夹"},
    {kIdsArrivedCount, "已送到掌上电脑的书：%1 / %2"},
    {kIdsNotArrivedHeading, "没有送到的书："},
    {kIdsNotArrivedLine, "%1（%2）：%3"},
    {kIdsReasonMissingFile, "找不到生成的书籍文件"},
    {kIdsReasonLinkError, "传输途中通信中断"},
    {kIdsReasonNameMismatch, "掌上电脑回报的文件名不符"},
    {kIdsReasonRefused, "掌上电脑拒绝接收"},
    {kIdsReasonOther, "传输失败（%1）"},
    {kIdsReasonFontMissing, "书已送到，但字体 %1 没有送到：%2"},
    {kIdsReasonStopped, "下载已停止，没有发送"},
    {kIdsCannotOpen, "无法打开 %1：%2"},
    {kIdsNoAnswer, "掌上电脑在 %1 秒内没有应答"},
    {kIdsHungUp, "线路在掌上电脑应答之前断开"},
    {kIdsReasonBuildFailed, "书籍生成失败，没有发送：%1"},
    {kIdsPreview, "预览"},
    {kIdsPreviewPage, "第 %1 页，共 %2 页"},
    {kIdsPreviewNoPages, "这本书没有页"},
    {kIdsPreviewCannot, "无法预览：%1"},
    {kIdsPreviewNotBuilt, "这本书没有生成成功，无法预览"},
    {kIdsInputAuto, "自动"},
    {kIdsInputAutoFound, "自动 (%1)"},
    {kIdsInputRaw, "原样"},
    {kIdsConvertedFrom, "文本从 %1 转换"},
    {kIdsReplacedChars, "书的编码里没有其中 %1 个字符，已换成相近的字符或“?”。"},
    {kIdsSimplifiedChars, "%1 个繁体字已转为简体"},
    {kIdsNameInCodePage, "书籍名称用书的编码 %1 写入"},
    {kIdsReflow, "合并折行"},
    {kIdsReflowHint, "（似每行 %1 字折行）"},
    {kIdsSimplified, "繁体转简体"},
    {kIdsTypeset, "优化排版"},
    {kIdsMenuEdit, "编辑"},
    {kIdsMenuRemove, "从清单删除"},
    {kIdsConnectRetry, "%1，再试 … 还有 %2 秒"},
    {kIdsConnectWaiting, "正在连接 ... 还有 %1 秒"},
    {kIdsStop, "停止"},
    {kIdsStoppedCount, "下载已停止。已送到掌上电脑的书：%1 / %2"},
    {kIdsAdviceCable, "请检查数据线是否接好，或选择另一个通信口。"},
    {kIdsAdviceDialout, "请把自己加入 dialout 组（sudo adduser $USER dialout），重新登录后再试。"},
    {kIdsAdviceBusy, "请关闭占用这个通信口的程序，或选择另一个通信口。"},
    {kIdsAdviceHandheld, "请确认掌上电脑已开机并在等待接收，数据线已接好。"},
    {kIdsNotArrivedSummary, "%1 本书没有送到，每本的原因见详细信息。"},
    {kIdsNoGb2312Font, "找不到 GB2312 字形文件 GB2312X16.fft（找过：%1）。"},
    {kIdsMakeFontHint, "点“生成字形文件”用已安装的 Unifont 生成它（如同 tvl gb2312-font）。"},
    {kIdsInstallUnifont,
     "请先安装 Unifont（sudo apt install unifont），再用“生成字形文件”或 tvl gb2312-font 生成它。"},
    {kIdsMakeFont, "生成字形文件"},
    {kIdsFontMade, "已生成 %1。"},
    {kIdsFontMakeFailed, "无法生成字形文件：%1"},
    {kIdsNoFontForEncoding, "没有这个编码的字体。"},
    {kIdsFileCount, "用于 %1：改动的设置用于全部文件，没改动的按各自的文本猜测。"},
    {kIdsNameLimit, "最多 18 字节"},
    {kIdsCannotAdd, "这些文件无法加入清单："},
    {kIdsNoSuchFile, "没有这个文件"},
    {kIdsIsFolder, "是文件夹"},
    {kIdsNoReadPermission, "没有读取权限"},
    {kIdsNotATextFile, "不是文本文件或电子书"},
    {kIdsColumnOutcome, "结果"},
    {kIdsOutcomeArrived, "已送到"},
    {kIdsAskExisting, "掌上电脑上已有 %1 本书的同名文件：\n%2\n跳过这些书，还是另存为新名字？"},
    {kIdsSendingBook, "第 %1 本，共 %2 本"},
    {kIdsBookCount, "共 %1 本书"},
    {kIdsAskRemoveBooks, "从清单删除这 %1 本书吗？"},
    {kIdsCreatingPages, "%1：正在生成页面 ..."},
    {kIdsSendingFile, "正在发送 %1 ..."},
    {kIdsExistingLine, "%1（%2）"},
    {kIdsMoreBooks, "等 %1 本"},
    {kIdsButtonSkip, "跳过"},
    {kIdsButtonCopy, "另存为新名字"},
    {kIdsButtonCancel, "取消"},
    {kIdsOutcomeSkipped, "已在掌上电脑，跳过"},
    {kIdsSkippedCount, "已送到掌上电脑的书：%1 / %2，已有的 %3 本跳过"},
    {kIdsCancelled, "下载已取消，没有发送任何书"},
    {kIdsSendingFont, "正在发送字体 %1 ..."},
    {kIdsNotAdded, "这些文件没有加入清单："},
    {kIdsNeedsGlyphFile, "中文简体（GB2312）的书需要 GB2312 字形文件 GB2312X16.fft，现在还没有"},
    {kIdsNoFontFor, "没有%1的字体"},
    {kIdsCannotRead, "无法读取"},
    {kIdsButtonClose, "关闭"},
    {kIdsFailCannotRead, "无法读取 %1：%2"},
    {kIdsFailNotValid,
     "%1 不是 %2 编码的文本：第 %3 字节起的字节不合 %2 "
     "的规则（请把文件编码选为“自动”或另一种编码）"},
    {kIdsFailCutCharacter, "%1 不是 %2 编码的文本：文件在一个字符的中间结束（第 %3 字节）"},
    {kIdsOutcomeBuildFailed, "生成失败：%1"},
    {kIdsPreviewBuildFailed, "这本书没有生成成功，无法预览：%1"},
    {kIdsFilesListed, "%1 这 %2 个文件"},
    {kIdsFilesMore, "%1 等 %2 个文件"},
    {kIdsReasonNoUsbAnswer,
     "传送时没有按 USB 方式应答：掌上电脑可能接在串行通信口上，请选那个通信口（COMn 或设备路径）"},
    {kIdsReasonNoSerialAnswer, "传送时没有按串行方式应答：掌上电脑可能接在 USB 口上，请选 USB"},
    {kIdsSameName, "与另外 %1 本书同名，将加上数字另存"},
    {kIdsBooksGone, "上次清单里的这些书找不到了，没有列出："},
    {kIdsAskCloseWhileBusy, "正在生成或下载书籍。现在关闭会停止它。仍要关闭吗？"},
});

// Two texts under one id would leave the second unreachable; ids are chosen by hand.
constexpr bool IdsAreDistinct() {
  for (size_t i = 0; i < kStrings.size(); ++i) {
    // Starting at i + 1 compares each pair of rows once and keeps a row from matching itself.
    for (size_t j = i + 1; j < kStrings.size(); ++j) {
      if (kStrings[i].id == kStrings[j].id) return false;
    }
  }
  return true;
}
static_assert(IdsAreDistinct(), "two texts of the string table share a resource id");
}  // namespace

// The returned reference points into static storage, so callers may keep it while the program
// runs. An id without a row gets the shared empty string, not an error.
const std::string& LoadResourceString(int id) {
  // Built once, on first use; read-only afterwards (function-local statics are thread-safe).
  static const std::array<std::string, kStrings.size()> texts = [] {
    std::array<std::string, kStrings.size()> out;
    for (size_t i = 0; i < kStrings.size(); ++i) out[i] = kStrings[i].text;
    return out;
  }();
  static const std::string empty;
  for (size_t i = 0; i < kStrings.size(); ++i) {
    if (kStrings[i].id == id) return texts[i];
  }
  return empty;
}

}  // namespace tavolin
