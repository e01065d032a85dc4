// The command line: a port name, then pairs of a text file path and a code page number; or,
// as the desktop's "Open with" gives it, text files only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/book_entry.h"

namespace tavolin {

class CFontCatalog;

struct StartupRequest {
  std::string portName;
  std::vector<CBookEntry> books;  // completed entries, in command-line order
  // The FILE CODEPAGE pairs CompleteEntry refused (a file that cannot be read, a code page
  // without a font), as they stood after it: the window names them once it shows.
  std::vector<CBookEntry> leftOut;
  // Files to add once the window shows, as a drop of them adds them (no port, no books).
  std::vector<std::string> filesToAdd;
};

// One entry of the file dialog's filter: the rows of the format table that share a filter
// word, with their extensions as patterns ("*.epub *.fb2"). First, and what the dialog opens
// on, 所有书籍: every row's extensions, texts and e-books alike; then the text row's entry and
// the others in the table's order. The words are the window's Chinese, for the views to
// translate.
inline constexpr const char* kAllBooksWord = "所有书籍";
struct SourceFileFilter {
  std::string word;
  std::string patterns;
};
std::vector<SourceFileFilter> SourceFileFilters();

// Whether a command line whose first argument is `first` lists files to add rather than a port
// and books: `first` names something that exists and is no device (a plain file, whatever its
// name, or a folder), which is never a port (link/port_name.h).
bool ListsFilesToAdd(const std::string& first);

// What `tavolin --help` (or -h) and `tavolin --version` print on stdout, as the only argument;
// nothing for any other command line, which opens the window.
std::optional<std::string> InformationRequested(const std::vector<std::string>& args,
                                                const std::string& version);

class CTavolinCommandLineInfo {
 public:
  explicit CTavolinCommandLineInfo(const CFontCatalog& catalog) : catalog_(catalog) {}
  // Takes one token as the user wrote it; a leading "-" is removed (a leading "/" is kept,
  // since it starts an absolute path here). A CODEPAGE takes the words of tvl's
  // (ParseCodePageArgument: latin1 ... latin2, 0 to 3, and auto, which guesses it from the
  // FILE); anything else is a usage error.
  void ParseParam(const std::string& token);
  // Takes every token of argv after the program name.
  void ParseArgs(int argc, char** argv);
  const StartupRequest& Request() const { return request_; }
  StartupRequest& Request() { return request_; }

  // The entries that CompleteEntry refused, as they stood after it, in command-line order.
  const std::vector<CBookEntry>& Rejected() const { return request_.leftOut; }
  // A last path still waiting for its code page ("" when none).
  std::string DanglingPath() const { return pending_.empty() ? std::string() : pending_[0]; }
  // The first usage error, in one line ("unknown code page x for a.txt (latin1, ...)"); "" for
  // none.
  const std::string& Error() const { return error_; }

 private:
  const CFontCatalog& catalog_;
  StartupRequest request_;
  std::vector<std::string> pending_;
  int count_ = 0;
  std::string error_;
};

}  // namespace tavolin
