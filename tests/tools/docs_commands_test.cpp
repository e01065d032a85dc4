// The tvl commands that the documents (every Markdown file of the tree) show in their code
// blocks are commands tvl takes: the command exists and its options are declared, spelled as the
// documents spell them, with a value where one is needed. A renamed or removed option fails here,
// naming the document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/man_page.h"

namespace tavolin::tvl {
namespace {

namespace fs = std::filesystem;

struct ShownCommand {
  std::string where;  // "docs/guide.md:41"
  std::vector<std::string> words;
};

// The tvl commands of the fenced code blocks of a Markdown file: lines, after a "$ " prompt and
// variables set in front of the command.
std::vector<ShownCommand> CommandsOf(const fs::path& file, const std::string& name) {
  std::ifstream in(file);
  std::vector<ShownCommand> shown;
  bool inBlock = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      continue;
    }
    if (!inBlock) continue;
    if (line.rfind("$ ", 0) == 0) line.erase(0, 2);
    for (std::vector<std::string> words : SimpleCommands(line)) {
      while (!words.empty() && words[0].find('=') != std::string::npos && words[0][0] != '-')
        words.erase(words.begin());
      if (words.size() < 2 || words[0] != "tvl") continue;
      shown.push_back({name + ":" + std::to_string(number), words});
    }
  }
  return shown;
}

const Command* FindCommand(const std::string& name) {
  for (const Command* command : Commands()) {
    if (name == command->name) return command;
  }
  return nullptr;
}

TEST(DocsCommands, EveryTvlCommandShownParses) {
  const fs::path source = TAVOLIN_SOURCE_DIR;
  // Every Markdown file of the tree, outside the build folders and hidden ones.
  std::vector<std::string> documents;
  for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() &&
        (name[0] == '.' || (it.depth() == 0 && name.rfind("build", 0) == 0))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->path().extension() == ".md")
      documents.push_back(fs::relative(it->path(), source).string());
  }
  int checked = 0;
  for (const std::string& document : documents) {
    for (ShownCommand& shown : CommandsOf(source / document, document)) {
      SCOPED_TRACE(shown.where);
      const std::string& name = shown.words[1];
      // "tvl COMMAND --help" and "tvl --version" name no command; "tvl build: ..." is what a
      // command said.
      if (name[0] == '-' || std::isupper(static_cast<unsigned char>(name[0])) || name.back() == ':')
        continue;
      const Command* command = FindCommand(name);
      if (!command) {
        ADD_FAILURE() << "no command tvl " << name;
        continue;
      }
      std::vector<char*> argv;
      for (size_t i = 1; i < shown.words.size(); ++i) argv.push_back(shown.words[i].data());
      const Arguments args = ParseArguments(static_cast<int>(argv.size()), argv.data(), *command);
      EXPECT_EQ(args.error, "");
      ++checked;
    }
  }
  EXPECT_GT(checked, 0) << "no tvl command found in the documents";
}

}  // namespace
}  // namespace tavolin::tvl
