#include "model/string_table.h"

#include <array>
#include <utility>

namespace tavolin {

namespace {
struct StringResource {
  int id;
  const char* text;
};

constexpr std::array<StringResource, 15> kStrings = {{
    {kIdsAbout, "关于Tavolin ..."},
    {kIdsLatin1, "西欧及英文（拉丁1）"},
    {kIdsCyrillic, "俄文（西里尔）"},
    {kIdsGb2312, "中文简体（GB2312）"},
    {kIdsLatin2, "中欧（拉丁2）"},
    {kIdsReady, "就绪"},
    {kIdsConnecting, "正在连接 ..."},
    {kIdsSelectPort, "请选择通信口"},
    {kIdsStopping, "正在停止 ..."},
    {kIdsConnectionTimeOut, "Connection time out!"},
    {kIdsColumnName, "Name"},
    {kIdsColumnFilePath, "File path"},
    {kIdsColumnCodePage, "Code page"},
    {kIdsColumnFontFamily, "Font family"},
    {kIdsColumnFontName, "Font name"},
}};
}  // namespace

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
