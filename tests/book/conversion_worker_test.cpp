#include "book/conversion_worker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/support/recording_host.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::RecordingHost;
using Calls = std::vector<std::string>;

class ConversionWorkerTest : public ::testing::Test {
 protected:
  CBookEntry Entry(const std::string& name, const std::string& text) {
    return {dir_.Write(name + ".txt", text), 0, name, "QZInternal", "normal", ""};
  }
  // Starts the worker on a thread of its own, as the window does, and waits for it.
  std::vector<ConversionOutcome> Run(bool thenDownload) {
    std::vector<ConversionOutcome> outcomes;
    auto request = std::make_unique<ConversionRequest>();
    request->host = &host_;
    request->thenDownload = thenDownload ? 1 : 0;
    request->outcomes = &outcomes;
    host_.conversionMarker = true;  // recorded before the worker's first refresh
    std::thread worker(ConversionWorker, std::move(request));
    worker.join();
    return outcomes;
  }
  Calls HostCalls() const { return host_.CallsWithout({"SetRange", "SetPosition", "Advance"}); }
  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  test::TempDir dir_;
  RecordingHost host_;
};

TEST_F(ConversionWorkerTest, NothingToBuild) {
  // Empty list, with the download asked for: it starts all the same.
  Run(true);
  EXPECT_EQ(HostCalls(), (Calls{"RefreshControls converting", "Books", "StartDownload",
                                "ClearConversionMarker", "RefreshControls"}));

  // Every entry built already, without download: nothing is built, nothing started.
  host_.ClearCalls();
  CBookEntry built = Entry("a", "text");
  built.builtPath = "/keep/this";
  host_.books.Append(built);
  EXPECT_TRUE(Run(false).empty());
  EXPECT_EQ(HostCalls(), (Calls{"RefreshControls converting", "Books", "ClearConversionMarker",
                                "RefreshControls"}));
  EXPECT_EQ(host_.books.At(0).builtPath, "/keep/this");
}

TEST_F(ConversionWorkerTest, BuildsEachUnbuiltEntryAndKeepsFailedPaths) {
  host_.books.Append(Entry("a", "Some text.\r\n"));
  CBookEntry missing = Entry("gone", "");
  std::filesystem::remove(missing.sourcePath);
  host_.books.Append(missing);
  host_.books.Append(Entry("a", "Some text.\r\n"));  // the same file twice

  const std::vector<ConversionOutcome> outcomes = Run(true);
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_TRUE(outcomes[0].ok);
  EXPECT_FALSE(outcomes[1].ok);
  EXPECT_NE(outcomes[1].failure.find("cannot read"), std::string::npos) << outcomes[1].failure;
  EXPECT_TRUE(outcomes[2].ok);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Exists(host_.books.At(i).builtPath)) << i;  // the failed one too
  }
  EXPECT_NE(host_.books.At(0).builtPath, host_.books.At(2).builtPath);
  // The entry keeps why it failed, so that the download leaves it out and says so.
  EXPECT_EQ(host_.books.At(0).buildFailure, "");
  EXPECT_EQ(host_.books.At(1).buildFailure, outcomes[1].failure);
  EXPECT_EQ(host_.books.At(1).buildFailure,
            "cannot read " + missing.sourcePath + ": No such file or directory");
  EXPECT_EQ(host_.books.At(2).buildFailure, "");
  // An edit empties it with the built file: the book is built again.
  CBookEntry edited = host_.books.At(1);
  edited.bookName = "back";
  ASSERT_TRUE(host_.books.ApplyEdit(1, edited));
  EXPECT_EQ(host_.books.At(1).buildFailure, "");

  // Each book shows its own task and ends with the ready status; the download comes last.
  const Calls calls = HostCalls();
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls.front(), "RefreshControls converting");
  EXPECT_EQ(Calls(calls.end() - 3, calls.end()),
            (Calls{"StartDownload", "ClearConversionMarker", "RefreshControls"}));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "BeginTask 100 a: Creating pages..."), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Finish"), 3);
  host_.books.DeleteBuiltFiles();
}

TEST_F(ConversionWorkerTest, AnEditedEntryIsBuiltAgainIntoANewFile) {
  host_.books.Append(Entry("a", "First version."));
  host_.books.Append(Entry("b", "Other book."));
  Run(false);
  const std::string firstA = host_.books.At(0).builtPath;
  const std::string firstB = host_.books.At(1).builtPath;

  CBookEntry edited = host_.books.At(0);
  edited.bookName = "renamed";
  ASSERT_TRUE(host_.books.ApplyEdit(0, edited));
  EXPECT_FALSE(Exists(firstA));
  host_.ClearCalls();
  const std::vector<ConversionOutcome> outcomes = Run(false);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].bookIndex, 0);
  EXPECT_TRUE(Exists(host_.books.At(0).builtPath));
  EXPECT_EQ(host_.books.At(1).builtPath, firstB);  // left alone
  const Calls calls = HostCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "BeginTask 100 renamed: Creating pages..."), 1);
  host_.books.DeleteBuiltFiles();
}

TEST_F(ConversionWorkerTest, CountIsReadAnewAndStopEndsTheRun) {
  host_.books.Append(Entry("a", "one"));
  host_.books.Append(Entry("b", "two"));
  // An entry that joins while the first book is built is built in the same run; a stop asked
  // for during the second book ends the run after it, without a download.
  int finishes = 0;
  host_.onCall = [&](const std::string& call) {
    if (call != "Finish") return;
    if (++finishes == 1) host_.books.Append(Entry("late", "three"));
    if (finishes == 2) host_.stop = true;
  };
  Run(true);
  host_.onCall = nullptr;
  ASSERT_EQ(host_.books.Count(), 3);
  EXPECT_FALSE(host_.books.At(1).builtPath.empty());
  EXPECT_TRUE(host_.books.At(2).builtPath.empty());
  const Calls calls = HostCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "StartDownload"), 0);
  EXPECT_EQ(Calls(calls.end() - 2, calls.end()),
            (Calls{"ClearConversionMarker", "RefreshControls"}));

  // Without the stop the late entry is built too.
  host_.stop = false;
  Run(false);
  EXPECT_FALSE(host_.books.At(2).builtPath.empty());
  host_.books.DeleteBuiltFiles();
}

}  // namespace
}  // namespace tavolin
