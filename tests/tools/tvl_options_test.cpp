// tvl's option declarations: the parser and the help read them, and the bash completion must
// know every option that takes a value, or it offers the value's words as operands.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/usage_text.h"

namespace tavolin::tvl {
namespace {

int RunNothing(const Arguments&) {
  return kExitOk;
}

const Command kSample = {
    .name = "sample",
    .summary = "a command to parse by",
    .synopsis = "usage: tvl sample [-o OUT] [--level N] [--quiet] FILE\n",
    .description = "Does nothing.\n",
    .options =
        {
            {.label = "FILE", .help = "the file"},
            {.name = "--output", .alias = "-o", .value = "OUT", .help = "where", .once = true},
            {.name = "--level", .value = "N", .help = "how much,\nat most 9"},
            {.name = "--quiet", .help = "say less"},
        },
    .run = RunNothing,
};

Command SendLike() {
  Command command = kSample;
  command.dashOperands = true;
  return command;
}

Arguments Parse(const Command& command, std::vector<std::string> words) {
  std::vector<char*> argv = {const_cast<char*>("sample")};
  for (std::string& word : words) argv.push_back(word.data());
  return ParseArguments(static_cast<int>(argv.size()), argv.data(), command);
}

struct ParseCase {
  const char* title;
  std::vector<std::string> words;
  std::vector<std::string> operands;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  std::string error;
};

TEST(TvlOptions, TheParserReadsTheDeclarations) {
  const ParseCase cases[] = {
      {"an alias is kept under the name", {"-o", "x", "f"}, {"f"}, {{"--output", "x"}}, {}, ""},
      {"an inline value", {"--output=a=b"}, {}, {{"--output", "a=b"}}, {}, ""},
      {"an empty inline value", {"--level="}, {}, {{"--level", ""}}, {}, ""},
      {"options after the operands", {"f", "--quiet"}, {"f"}, {}, {"--quiet"}, ""},
      {"a value that starts with a dash", {"--level", "-3"}, {}, {{"--level", "-3"}}, {}, ""},
      {"an option given once twice, by both spellings",
       {"-o", "a", "--output", "b"},
       {},
       {{"--output", "b"}},
       {},
       "more than one -o/--output given"},
      // Only options declared once refuse a second one; the last one counts.
      {"another option twice", {"--level", "1", "--level", "2"}, {}, {{"--level", "2"}}, {}, ""},
      {"a value missing at the end", {"f", "--level"}, {"f"}, {}, {}, "--level needs a value"},
      {"a value for a flag", {"--quiet=yes"}, {}, {}, {}, "unknown option --quiet=yes"},
      {"an unknown option", {"--loud", "f"}, {"f"}, {}, {}, "unknown option --loud"},
      {"the alias is no long option", {"--o", "x"}, {"x"}, {}, {}, "unknown option --o"},
      {"the first error is told", {"--loud", "--level"}, {}, {}, {}, "unknown option --loud"},
      {"after -- everything is an operand", {"--", "-o", "--quiet"}, {"-o", "--quiet"}, {}, {}, ""},
      {"a lone dash is an operand", {"-"}, {"-"}, {}, {}, ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.title);
    const Arguments args = Parse(kSample, c.words);
    EXPECT_EQ(args.operands, c.operands);
    EXPECT_EQ(args.values, c.values);
    EXPECT_EQ(args.flags, c.flags);
    EXPECT_EQ(args.error, c.error);
    EXPECT_FALSE(args.help);
  }
}

TEST(TvlOptions, OperandsThatStartWithOneDash) {
  const Command command = SendLike();
  const Arguments args = Parse(command, {"-o", "--level", "2", "-h", "--", "--quiet"});
  EXPECT_EQ(args.operands, (std::vector<std::string>{"-o", "-h", "--quiet"}));
  EXPECT_EQ(args.values, (std::map<std::string, std::string>{{"--level", "2"}}));
  EXPECT_TRUE(args.flags.empty());
  EXPECT_EQ(args.firstLiteral, 2u);
  EXPECT_FALSE(args.help);
  EXPECT_TRUE(Parse(command, {"--help"}).help);
  EXPECT_TRUE(Parse(kSample, {"f", "-h"}).help);
}

TEST(TvlOptions, TheHelpIsLaidOutFromTheDeclarations) {
  // The column is two after the longest label, at most 23; a label too long for it has its
  // help below; options without help share the next one's entry.
  const std::vector<Option> options = {
      {.name = "--output", .alias = "-o", .value = "OUT", .help = "where"},
      {.name = "--input-encoding", .value = "ENC", .help = "how,\nread"},
      {.name = "--family", .value = "F"},
      {.name = "--font", .value = "NAME", .help = "the font"},
      {.label = "PAGES", .help = "which"},
      {.name = "--json"},
  };
  EXPECT_EQ(OptionList(options),
            "  -o, --output OUT     where\n"
            "  --input-encoding ENC how,\n"
            "                       read\n"
            "  --family F, --font NAME\n"
            "                       the font\n"
            "  PAGES                which\n"
            "  --json\n");
  EXPECT_EQ(OptionList({{.name = "--json", .help = "one object"}, {.name = "--x", .help = "x"}}),
            "  --json  one object\n"
            "  --x     x\n");
}

TEST(TvlOptions, TheSampleHelp) {
  EXPECT_EQ(UsageText(kSample),
            "usage: tvl sample [-o OUT] [--level N] [--quiet] FILE\n"
            "\n"
            "Does nothing.\n"
            "\n"
            "  FILE              the file\n"
            "  -o, --output OUT  where\n"
            "  --level N         how much,\n"
            "                    at most 9\n"
            "  --quiet           say less\n");
  Command withEnd = kSample;
  withEnd.epilogue = "Exit status: 0.\n";
  EXPECT_EQ(UsageText(withEnd).substr(UsageText(kSample).size()), "\nExit status: 0.\n");
}

// Every option of every command is spelled once, shown in its synopsis, and named as the
// parser expects.
TEST(TvlOptions, EveryCommandDeclaresItsOptionsSoundly) {
  for (const Command* command : Commands()) {
    SCOPED_TRACE(command->name);
    std::set<std::string> spellings;
    for (const Option& option : command->options) {
      if (!option.name) {
        EXPECT_NE(option.label, nullptr) << "an entry with neither a name nor a label";
        continue;
      }
      EXPECT_TRUE(std::string(option.name).rfind("--", 0) == 0) << option.name;
      EXPECT_TRUE(spellings.insert(option.name).second) << option.name << " twice";
      if (option.alias) {
        EXPECT_TRUE(spellings.insert(option.alias).second) << option.alias << " twice";
        EXPECT_EQ(FindOption(*command, option.alias), &option);
      }
      EXPECT_EQ(FindOption(*command, option.name), &option);
      // In the synopsis as a word of its own, by either spelling.
      const std::string synopsis = command->synopsis;
      bool shown = false;
      for (const char* spelling : {option.name, option.alias}) {
        if (!spelling) continue;
        const std::regex word("(^|[ \\[(|])" + std::string(spelling) + "($|[ \\]|)\n=])");
        shown = shown || std::regex_search(synopsis, word);
      }
      EXPECT_TRUE(shown) << option.name << " is not in the synopsis";
    }
    EXPECT_EQ(UsageText(*command).rfind(std::string("usage: tvl ") + command->name, 0), 0u);
  }
}

std::vector<std::string> CompletionLines() {
  std::ifstream in(std::string(TAVOLIN_SOURCE_DIR) + "/packaging/completion/tvl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The words of "-a | --bee)" before its ")".
void AddArmWords(const std::string& arm, std::set<std::string>& options) {
  std::istringstream words(arm.substr(0, arm.find(')')));
  for (std::string word; words >> word;) {
    if (word != "|" && word != "\\") options.insert(word);
  }
}

// The options whose value the completion must step over: those in the "case $word in" list.
std::set<std::string> CompletionValueOptions() {
  std::string list;
  bool inList = false;
  for (const std::string& line : CompletionLines()) {
    if (line.find("case $word in") != std::string::npos) {
      inList = true;
      continue;
    }
    if (!inList) continue;
    list += line;
    if (line.find(')') != std::string::npos) break;
  }
  std::set<std::string> options;
  AddArmWords(list, options);
  return options;
}

// The options whose value the completion completes: the arms of "case $prev in".
std::set<std::string> CompletedValueOptions() {
  std::set<std::string> options;
  bool inCase = false;
  static const std::regex kArm("^ +-[^ ()]*( \\| -[^ ()]*)*\\)$");
  for (const std::string& line : CompletionLines()) {
    if (line.find("case $prev in") != std::string::npos) inCase = true;
    if (inCase && line == "  esac") break;
    if (inCase && std::regex_match(line, kArm)) AddArmWords(line, options);
  }
  return options;
}

TEST(TvlOptions, TheCompletionKnowsEveryOptionThatTakesAValue) {
  std::set<std::string> declared;
  for (const Command* command : Commands()) {
    for (const Option& option : command->options) {
      if (!option.name || !option.value) continue;
      declared.insert(option.name);
      if (option.alias) declared.insert(option.alias);
    }
  }
  const std::set<std::string> listed = CompletionValueOptions();
  ASSERT_FALSE(listed.empty()) << "no list of options with values in the completion";
  EXPECT_EQ(listed, declared);
  // A value is offered only after an option that takes one.
  const std::set<std::string> completed = CompletedValueOptions();
  ASSERT_FALSE(completed.empty()) << "no values completed in the completion";
  for (const std::string& option : completed) EXPECT_EQ(declared.count(option), 1u) << option;
}

}  // namespace
}  // namespace tavolin::tvl
