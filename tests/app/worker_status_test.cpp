#include "app/worker_status.h"

#include <gtest/gtest.h>

#include "model/string_table.h"

namespace tavolin {
namespace {

TEST(WorkerStatusTextTest, TheWorkersFixedLinesGetTheWindowsWords) {
  const auto table = [](int id) { return LoadResourceString(id); };
  const auto unchanged = [](const std::string& line) { return "[" + line + "]"; };
  const std::pair<const char*, const char*> cases[] = {
      {"说明书: Creating pages...", "说明书：正在生成页面 ..."},
      {": Creating pages...", "：正在生成页面 ..."},
      {"Sending file ./story.tvl ...", "正在发送 ./story.tvl ..."},
      {"Sending file /system/font/a b.fnt ...", "正在发送字体 a b.fnt ..."},
      {"Sending file /system/font/ ...", "正在发送 /system/font/ ..."},  // no font named
      {"Sending file ...", "[Sending file ...]"},                        // no file named
      {"就绪", "[就绪]"},
      {"Creating pages...", "[Creating pages...]"},
  };
  for (const auto& [line, shown] : cases)
    EXPECT_EQ(WorkerStatusText(line, table, unchanged), shown);
}

}  // namespace
}  // namespace tavolin
