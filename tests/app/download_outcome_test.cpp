#include "app/download_outcome.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "link/link_session.h"
#include "model/string_table.h"

namespace tavolin {
namespace {

using State = DownloadReport::BookState;
using namespace std::chrono_literals;

std::string Table(int id) {
  return LoadResourceString(id);
}

// The result is a plain int so that a case can pass a code with no named value, such as 42. The
// source path is derived from the name: "b" gives "/texts/b.txt".
DownloadReport::Book Book(int index, const std::string& name, State state, int result = 0) {
  DownloadReport::Book book;
  book.bookIndex = index;
  book.name = name;
  book.sourcePath = "/texts/" + name + ".txt";
  book.state = state;
  book.result = static_cast<TransferResult>(result);
  return book;
}

TEST(FillTextTest, ReplacesNumberedPlaceholdersOnce) {
  // The numbers choose the values, so a translation may reorder them: here %2 comes first and
  // takes "b".
  EXPECT_EQ(FillText("%2 / %1", {"a", "b"}), "b / a");
  EXPECT_EQ(FillText("%1!", {"%2"}), "%2!");  // a value is not filled in again
  // With one value given, %3 has nothing to take and stays as written. "%%" is not an escape and
  // stays doubled.
  EXPECT_EQ(FillText("%1 %3 %%", {"x"}), "x %3 %%");
  EXPECT_EQ(FillText("100%", {"x"}), "100%");
}

struct OutcomeCase {
  const char* what;
  DownloadReport report;
  std::string status;
  std::string message;
  std::string details;
};

void ExpectOutcomes(const std::vector<OutcomeCase>& cases) {
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DownloadOutcomeText text = DescribeDownload(c.report, 1500ms, Table);
    EXPECT_EQ(text.status, c.status);
    EXPECT_EQ(text.message, c.message);
    EXPECT_EQ(text.details, c.details);
  }
}

TEST(DescribeDownloadTest, StatusLineAlwaysAndABoxWhenSomethingDidNotArrive) {
  DownloadReport allArrived;
  allArrived.books = {Book(0, "a", State::kArrived), Book(1, "b", State::kArrived)};
  DownloadReport someFailed;
  someFailed.books = {Book(0, "a", State::kArrived),
                      Book(1, "b", State::kFailed, TransferLinkError),
                      Book(2, "c", State::kFailed, TransferRefused),
                      Book(3, "d", State::kFontMissing, TransferNoLocalFile),
                      Book(4, "e", State::kFailed, 42),
                      Book(5, "f", State::kNotSent)};
  someFailed.books[3].fontName = "big.fnt";
  DownloadReport buildFailed;
  buildFailed.books = {Book(0, "a", State::kArrived), Book(1, "g", State::kBuildFailed)};
  buildFailed.books[1].failure = "cannot read /texts/g.txt: No such file or directory";
  DownloadReport stopped;
  stopped.stopped = true;
  stopped.books = {Book(0, "a", State::kArrived), Book(1, "b", State::kNotSent)};
  DownloadReport noPort;
  noPort.noPort = true;
  noPort.books = {Book(0, "a", State::kNotSent)};
  DownloadReport skipped;
  skipped.books = {Book(0, "a", State::kSkipped), Book(1, "b", State::kArrived),
                   Book(2, "c", State::kSkipped)};
  DownloadReport skippedAndFailed = skipped;
  skippedAndFailed.books[1] = Book(1, "b", State::kFailed, TransferRefused);
  DownloadReport otherKind;
  otherKind.usbPort = true;
  otherKind.books = {Book(0, "a", State::kFailed, TransferLinkError)};
  otherKind.books[0].unanswered = true;
  DownloadReport cancelled;
  cancelled.cancelled = true;
  cancelled.books = {Book(0, "a", State::kNotSent)};

  ExpectOutcomes({
      {"every book arrived", allArrived, "已送到掌上电脑的书：2 / 2", "", ""},
      {"some did not", someFailed, "已送到掌上电脑的书：1 / 6",
       "已送到掌上电脑的书：1 / 6\n\n5 本书没有送到，每本的原因见详细信息。",
       "没有送到的书：\n"
       "b（/texts/b.txt）：传输途中通信中断\n"
       "c（/texts/c.txt）：掌上电脑拒绝接收\n"
       "d（/texts/d.txt）：书已送到，但字体 big.fnt 没有送到：找不到生成的书籍文件\n"
       "e（/texts/e.txt）：传输失败（42）\n"
       "f（/texts/f.txt）：下载已停止，没有发送"},
      {"a book failed to build and was not sent", buildFailed, "已送到掌上电脑的书：1 / 2",
       "已送到掌上电脑的书：1 / 2\n\n1 本书没有送到，每本的原因见详细信息。",
       "没有送到的书：\n"
       "g（/texts/g.txt）：书籍生成失败，没有发送：无法读取 /texts/g.txt：No such file or "
       "directory"},
      {"stopped by the user", stopped, "下载已停止。已送到掌上电脑的书：1 / 2", "", ""},
      {"no port: the job said so already", noPort, "就绪", "", ""},
      {"books on the handheld skipped", skipped, "已送到掌上电脑的书：1 / 3，已有的 2 本跳过", "",
       ""},
      {"skipped books are no failures", skippedAndFailed,
       "已送到掌上电脑的书：0 / 3，已有的 2 本跳过",
       "已送到掌上电脑的书：0 / 3，已有的 2 本跳过\n\n1 本书没有送到，每本的原因见详细信息。",
       "没有送到的书：\nb（/texts/b.txt）：掌上电脑拒绝接收"},
      {"cancelled at the question", cancelled, "下载已取消，没有发送任何书", "", ""},
      {"USB to a serial handheld", otherKind, "已送到掌上电脑的书：0 / 1",
       "已送到掌上电脑的书：0 / 1\n\n1 本书没有送到，每本的原因见详细信息。",
       "没有送到的书：\na（/texts/a.txt）：传送时没有按 USB 方式应答：掌上电脑可能接在串行通信口"
       "上，请选那个通信口（COMn 或设备路径）"},
      {"an empty list", DownloadReport{}, "就绪", "", ""},
  });
}

// The handheld not reached: one box with the reason and what to do about it.
TEST(DescribeDownloadTest, NotReachedSaysWhyAndWhatToDo) {
  DownloadReport busy;
  busy.notConnected = true;
  busy.devicePath = "/dev/ttyS4";
  busy.openFailure = "port busy";
  busy.openStatus = wirelink::OpenStatus::kBusy;
  busy.books = {Book(0, "a", State::kNotSent)};
  DownloadReport hungUp = busy;
  hungUp.openFailure.clear();
  hungUp.hungUp = true;
  DownloadReport silent = busy;
  silent.openFailure.clear();
  DownloadReport noPermission = busy;
  noPermission.openFailure = "permission denied";
  noPermission.openStatus = wirelink::OpenStatus::kNoPermission;
  DownloadReport noDevice = busy;
  noDevice.openFailure = "no such device";
  noDevice.openStatus = wirelink::OpenStatus::kNoDevice;

  const std::string none = "已送到掌上电脑的书：0 / 1";
  const std::string handheld = "请确认掌上电脑已开机并在等待接收，数据线已接好。";
  ExpectOutcomes({
      {"the port did not open", busy, none,
       none + "\n\n无法打开 /dev/ttyS4：通信口正被其他程序占用\n"
              "请关闭占用这个通信口的程序，或选择另一个通信口。",
       ""},
      {"no permission for the port", noPermission, none,
       none + "\n\n无法打开 /dev/ttyS4：没有使用权限\n"
              "请把自己加入 dialout 组（sudo adduser $USER dialout），重新登录后再试。",
       ""},
      {"no such device", noDevice, none,
       none + "\n\n无法打开 /dev/ttyS4：没有这个设备\n请检查数据线是否接好，或选择另一个通信口。",
       ""},
      {"the line hung up", hungUp, none, none + "\n\n线路在掌上电脑应答之前断开\n" + handheld, ""},
      {"no answer", silent, none, none + "\n\n掌上电脑在 1.5 秒内没有应答\n" + handheld, ""},
  });
  // Each book's own line says the same reason.
  EXPECT_EQ(BookOutcomeReason(noDevice, noDevice.books[0], 1500ms, Table),
            "无法打开 /dev/ttyS4：没有这个设备");
}

// A failed download of many books keeps its box short: the books go to the details.
TEST(DescribeDownloadTest, ManyFailedBooksStayOutOfTheBoxText) {
  DownloadReport report;
  for (int i = 0; i < 192; ++i)
    report.books.push_back(Book(i, "story" + std::to_string(i), State::kFailed, TransferLinkError));
  const DownloadOutcomeText text = DescribeDownload(report, 30s, Table);
  EXPECT_EQ(std::count(text.message.begin(), text.message.end(), '\n'), 2);
  EXPECT_EQ(std::count(text.details.begin(), text.details.end(), '\n'), 192);
  EXPECT_NE(text.details.find("story191（/texts/story191.txt）：传输途中通信中断"),
            std::string::npos);
}

TEST(DescribeConnectWaitTest, ReasonAndSecondsLeftRoundedUp) {
  const struct {
    wirelink::OpenStatus status;
    bool bounded;
    std::chrono::milliseconds left;
    const char* expected;
  } cases[] = {
      {wirelink::OpenStatus::kNoDevice, true, 23001ms,
       "无法打开 /dev/ttyUSB0：没有这个设备，再试 … 还有 24 秒"},
      {wirelink::OpenStatus::kBusy, true, 1ms,
       "无法打开 /dev/ttyUSB0：通信口正被其他程序占用，再试 … 还有 1 秒"},
      {wirelink::OpenStatus::kNoPermission, true, -5ms,
       "无法打开 /dev/ttyUSB0：没有使用权限，再试 … 还有 0 秒"},
      {wirelink::OpenStatus::kOk, true, 12000ms, "正在连接 ... 还有 12 秒"},
      // No deadline: nothing to count down.
      {wirelink::OpenStatus::kNoDevice, false, 0ms, "无法打开 /dev/ttyUSB0：没有这个设备"},
      {wirelink::OpenStatus::kOk, false, 0ms, "正在连接 ..."},
  };
  for (const auto& c : cases) {
    ConnectWait wait;
    wait.openStatus = c.status;
    wait.devicePath = "/dev/ttyUSB0";
    wait.bounded = c.bounded;
    wait.left = c.left;
    EXPECT_EQ(DescribeConnectWait(wait, Table), c.expected);
  }
}

TEST(DescribeDownloadTest, WordsComeFromTheGivenTranslation) {
  DownloadReport report;
  report.books = {Book(0, "a", State::kFailed, TransferRefused)};
  const auto english = [](int id) -> std::string {
    switch (id) {
      case kIdsArrivedCount:
        return "Books that arrived: %1 of %2";
      case kIdsNotArrivedHeading:
        return "Not arrived:";
      case kIdsNotArrivedLine:
        return "%1 (%2): %3";
      case kIdsReasonRefused:
        return "refused";
    }
    return "?";
  };
  const DownloadOutcomeText text = DescribeDownload(report, 30s, english);
  EXPECT_EQ(text.status, "Books that arrived: 0 of 1");
  EXPECT_EQ(text.details, "Not arrived:\na (/texts/a.txt): refused");
}

}  // namespace
}  // namespace tavolin

namespace tavolin {
namespace {

// The question names the first ten books with their files there, and how many more.
TEST(ExistingBooksQuestionTest, NamesTheFirstTenAndCountsTheRest) {
  const auto text = [](int id) { return LoadResourceString(id); };
  EXPECT_EQ(ExistingBooksQuestion({{0, "战争与和平", "战争与和平.tvl"}}, text),
            "掌上电脑上已有 1 本书的同名文件：\n战争与和平（战争与和平.tvl）\n"
            "跳过这些书，还是另存为新名字？");
  std::vector<ExistingBook> many;
  for (int i = 0; i < 12; ++i)
    many.push_back({i, "b" + std::to_string(i), "b" + std::to_string(i) + ".tvl"});
  const std::string asked = ExistingBooksQuestion(many, text);
  EXPECT_NE(asked.find("掌上电脑上已有 12 本书"), std::string::npos);
  EXPECT_NE(asked.find("b9（b9.tvl）\n等 2 本\n"), std::string::npos) << asked;
  EXPECT_EQ(asked.find("b10"), std::string::npos);
}

}  // namespace
}  // namespace tavolin

namespace tavolin {
namespace {

// The builder's lines of the two common failures in the window's words; others as they are.
TEST(BuildFailureTextTest, TheCommonFailuresInTheWindowsWords) {
  const auto text = [](int id) { return LoadResourceString(id); };
  const std::pair<const char*, const char*> cases[] = {
      {"cannot read /t/a: b.txt: No such file or directory",
       "无法读取 /t/a: b.txt：No such file or directory"},
      {"/t/a.txt is not valid UTF-8: an invalid byte sequence at byte offset 3",
       "/t/a.txt 不是 UTF-8 编码的文本：第 3 字节起的字节不合 UTF-8 的规则（请把文件编码选为“自动”"
       "或另一种编码）"},
      {"/t/a.txt is not valid UTF-16LE: the text ends inside a character at byte offset 9",
       "/t/a.txt 不是 UTF-16LE 编码的文本：文件在一个字符的中间结束（第 9 字节）"},
      {"the book has more than 65535 pages", "the book has more than 65535 pages"},
      {"cannot read", "cannot read"},
  };
  for (const auto& [line, shown] : cases) EXPECT_EQ(BuildFailureText(line, text), shown) << line;
}

}  // namespace
}  // namespace tavolin
