// The manual pages of tvl's commands, tvl-NAME(1), made at build time from the same entries as
// their --help, so that a page cannot tell another story than the program: the synopsis, the
// description and the epilogue, the options, the exit statuses (the epilogue's line that begins
// "Exit status:") and the command's examples.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tools/tvl/commands.h"

namespace tavolin::tvl {

// What the title line of every page names.
struct ManPageTitle {
  std::string version;  // the project's, "2.5.0.0"
  std::string date;     // "2027-01-05"
};

// Plain text of a help (UTF-8, lines ending in "\n") as roff text lines: backslashes, dashes
// outside words and line-leading dots escaped, other characters than ASCII as \[uXXXX],
// options in bold and the words of `operands` in italics.
std::string RoffText(const std::string& text, const std::set<std::string>& operands);

// One exit status of a command and what it means, as its epilogue lists them: "0 built, 1 the
// build failed, 2 usage error." gives {"0", "built"}, {"1", "the build failed"}, ...
struct ExitStatusEntry {
  std::string status;
  std::string meaning;
};
std::vector<ExitStatusEntry> ExitStatusEntries(const Command& command);

// The page tvl-NAME(1).
std::string CommandManPage(const Command& command, const ManPageTitle& title);

// "tvl-NAME", the name of the command's page.
std::string ManPageName(const Command& command);

// tvl(1) from its hand-written source: the comment line `.\" TVL-COMMANDS` becomes the list
// of the commands, each with its page and summary, and `.\" TVL-COMMAND-PAGES` the references
// to the pages (for SEE ALSO).
std::string OverviewManPage(const std::string& source);

// The words of a shell command line as a shell splits them (quotes '' and "" and backslashes,
// a comment from an unquoted "#" that starts a word; no expansions): how an example's tvl
// command is checked against the declarations.
std::vector<std::string> ShellWords(const std::string& line);

// The simple commands of a shell snippet, each as its words: its lines, cut at pipes, "&&",
// "||", ";" and "&" that stand as words of their own.
std::vector<std::vector<std::string>> SimpleCommands(const std::string& snippet);

}  // namespace tavolin::tvl
