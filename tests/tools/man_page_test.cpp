// The manual pages made from tvl's command declarations: the roff they are written in, their
// sections, and what every real command must declare for its page (exit statuses, examples
// that its own parser accepts).
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/man_page.h"

namespace tavolin::tvl {
namespace {

int RunNothing(const Arguments&) {
  return kExitOk;
}

const Command kSample = {
    .name = "sample",
    .summary = "try the pages out",
    .synopsis =
        "usage: tvl sample FILE [-o OUT] [--level N]\n"
        "                  [--quiet] [FILE CODE]...\n"
        "       tvl sample --list\n",
    .description = "Reads FILE.\n\nThen says so.\n",
    .options =
        {
            {.label = "FILE", .help = "the file,\nread once"},
            {.name = "--output", .alias = "-o", .value = "OUT", .help = "where"},
            {.name = "--level", .value = "N"},
            {.name = "--quiet", .help = "say less at --level N"},
            {.name = "--list", .help = "list, as 'tvl build' does"},
        },
    .epilogue =
        "A note on FILE.\n"
        "Exit status: 0 done, 1 it failed (nothing written, see above),\n"
        "2 usage error, 128 + N stopped by signal N (130 Ctrl-C, 143 SIGTERM).\n",
    .examples = {{"tvl sample a.txt -o b", "Reads a.txt into b."}},
    .run = RunNothing,
};

size_t Find(const std::string& page, const std::string& text) {
  const size_t at = page.find(text);
  EXPECT_NE(at, std::string::npos) << "no\n" << text << "\nin\n" << page;
  return at;
}

TEST(ManPage, TextLinesInRoff) {
  const std::set<std::string> operands = {"INPUT", "OUT.png", "N"};
  const struct {
    const char* text;
    const char* roff;
  } cases[] = {
      {"see --codepage auto", "see \\fB\\-\\-codepage\\fR auto\n"},
      {"-o, --output-file", "\\fB\\-o\\fR, \\fB\\-\\-output\\-file\\fR\n"},
      // A hyphen between letters stays a hyphen; a dash elsewhere is typed as shown.
      {"byte-order mark in UTF-8", "byte-order mark in UTF\\-8\n"},
      {"a dash - alone, -notes.txt", "a dash \\- alone, \\-notes.txt\n"},
      {"INPUT. OUT.png, INPUTS", "\\fIINPUT\\fR. \\fIOUT.png\\fR, INPUTS\n"},
      {"page N of N.", "page \\fIN\\fR of \\fIN\\fR.\n"},
      {"shown as \\xNN", "shown as \\exNN\n"},
      {".hex files", "\\&.hex files\n"},
      {"'tvl build' builds", "\\&'tvl build' builds\n"},
      {"em \xE2\x80\x94 dash, \xE4\xB8\xAD", "em \\[u2014] dash, \\[u4E2D]\n"},
      {"one\ntwo", "one\ntwo\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RoffText(c.text, operands), c.roff);
  }
}

TEST(ManPage, ExitStatusesFromTheEpilogue) {
  const std::vector<ExitStatusEntry> entries = ExitStatusEntries(kSample);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].status, "0");
  EXPECT_EQ(entries[0].meaning, "done");
  EXPECT_EQ(entries[1].meaning, "it failed (nothing written, see above)");
  EXPECT_EQ(entries[2].status, "2");
  EXPECT_EQ(entries[3].status, "128 + N");
  EXPECT_EQ(entries[3].meaning, "stopped by signal N (130 Ctrl-C, 143 SIGTERM)");

  Command other = kSample;
  for (const char* epilogue : {"No statuses here.\n", "Exit status: whatever comes.\n"}) {
    other.epilogue = epilogue;
    EXPECT_TRUE(ExitStatusEntries(other).empty()) << epilogue;
  }
}

TEST(ManPage, ThePageOfACommand) {
  const std::string page = CommandManPage(kSample, {"9.9", "2001-02-03"});
  EXPECT_EQ(page.rfind(".TH TVL\\-SAMPLE 1 2001-02-03 \"Tavolin 9.9\" \"User Commands\"\n", 0), 0u);
  // The sections in their order.
  size_t at = 0;
  for (const char* section :
       {".SH NAME\ntvl\\-sample \\- try the pages out\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n",
        ".SH OPTIONS\n", ".SH EXIT STATUS\n", ".SH EXAMPLES\n", ".SH SEE ALSO\n"}) {
    const size_t next = Find(page, section);
    EXPECT_GT(next, at) << section;
    at = next;
  }
  // Each synopsis, its lines joined, a bracket's words kept on one line.
  Find(page,
       ".SY \"tvl sample\"\n\\fIFILE\\fR [\\fB\\-o\\fR\\ \\fIOUT\\fR] "
       "[\\fB\\-\\-level\\fR\\ \\fIN\\fR] [\\fB\\-\\-quiet\\fR] [\\fIFILE\\fR\\ \\fICODE\\fR]...\n"
       ".YS\n.SY \"tvl sample\"\n\\fB\\-\\-list\\fR\n.YS\n");
  // The description, then the epilogue without its exit statuses.
  Find(page,
       ".SH DESCRIPTION\nReads \\fIFILE\\fR.\n.PP\nThen says so.\n.PP\n"
       "A note on \\fIFILE\\fR.\n.SH OPTIONS\n");
  // Options with the help of their own or of the next one.
  Find(page, ".TP\n\\fIFILE\\fR\nthe file,\nread once\n");
  Find(page, ".TP\n\\fB\\-o\\fR, \\fB\\-\\-output\\fR \\fIOUT\\fR\nwhere\n");
  Find(page,
       ".TP\n\\fB\\-\\-level\\fR \\fIN\\fR, \\fB\\-\\-quiet\\fR\n"
       "say less at \\fB\\-\\-level\\fR \\fIN\\fR\n");
  Find(page, ".TP\n\\fB128 + N\\fR\nstopped by signal \\fIN\\fR (130 Ctrl-C, 143 SIGTERM)\n");
  Find(page, "Reads a.txt into b.\n.PP\n.RS 4\n.EX\ntvl sample a.txt \\-o b\n.EE\n.RE\n");
  // The pages of the commands its texts name.
  Find(page, ".SH SEE ALSO\n.BR tvl (1),\n.BR tvl\\-build (1)\n");
  EXPECT_EQ(page.find("\n\n"), std::string::npos) << "an empty line in roff";
}

TEST(ManPage, TheOverviewListsEveryCommand) {
  const std::string page = OverviewManPage(
      ".TH TVL 1\n.SH COMMANDS\n.\\\" TVL-COMMANDS\n.SH SEE ALSO\n"
      ".\\\" TVL-COMMAND-PAGES\n.BR tavolin (1)\n");
  EXPECT_EQ(page.find("TVL-COMMAND"), std::string::npos);
  for (const Command* command : Commands()) {
    const std::string name =
        std::regex_replace(std::string("tvl-") + command->name, std::regex("-"), "\\-");
    Find(page, ".TP\n.BR " + name + " (1)\n");
    Find(page, ".BR " + name + " (1),\n");
  }
  Find(page, ".BR tavolin (1)\n");
}

TEST(ManPage, ShellWords) {
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"tvl build a.txt  -o b.tvl", {"tvl", "build", "a.txt", "-o", "b.tvl"}},
      {"tvl build --name \"My notes\" 'x y'", {"tvl", "build", "--name", "My notes", "x y"}},
      {"a\\ b \"q\\\"\" ''", {"a b", "q\"", ""}},
      {"tvl info b.tvl   # the fields, \"#\" kept: a#b", {"tvl", "info", "b.tvl"}},
      {"echo a#b '#'", {"echo", "a#b", "#"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellWords(c.line), c.words) << c.line;
  const std::vector<std::vector<std::string>> commands = {
      {"mkdir", "-p", "d"}, {"tvl", "a"}, {"b"}, {"x"}, {"y"}, {}, {"z"}};
  EXPECT_EQ(SimpleCommands("mkdir -p d && tvl a | b\nx ; y &\nz"), commands);
}

// What each command's page is made of: exit statuses its epilogue lists from 0, and examples
// whose tvl lines are commands its parser takes.
TEST(ManPage, EveryCommandDeclaresItsPage) {
  for (const Command* command : Commands()) {
    SCOPED_TRACE(command->name);
    const std::vector<ExitStatusEntry> exits = ExitStatusEntries(*command);
    ASSERT_FALSE(exits.empty()) << "no \"Exit status: 0 ..., 1 ...\" line in the epilogue";
    EXPECT_EQ(exits[0].status, "0");
    EXPECT_FALSE(command->examples.empty()) << "no examples";
    for (const Example& example : command->examples) {
      SCOPED_TRACE(example.command);
      EXPECT_NE(*example.explanation, '\0');
      int commandLines = 0;
      for (std::vector<std::string> words : SimpleCommands(example.command)) {
        // The tvl command may come after a variable's assignment.
        while (!words.empty() && words[0].find('=') != std::string::npos)
          words.erase(words.begin());
        if (words.size() < 2 || words[0] != "tvl") continue;
        EXPECT_EQ(words[1], command->name);
        std::vector<char*> argv;
        for (size_t i = 1; i < words.size(); ++i) argv.push_back(words[i].data());
        const Arguments args = ParseArguments(static_cast<int>(argv.size()), argv.data(), *command);
        EXPECT_EQ(args.error, "");
        EXPECT_FALSE(args.help);
        ++commandLines;
      }
      EXPECT_GT(commandLines, 0) << "an example without a tvl " << command->name << " line";
    }
  }
}

}  // namespace
}  // namespace tavolin::tvl
