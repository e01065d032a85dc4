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
  // Files to add once the window shows, as a drop of them adds them (no port, no books).
  std::vector<std::string> filesToAdd;
};

// One entry of the file dialog's filter: the rows of the format table that share a filter
// word, with their extensions as patterns ("*.epub *.fb2"). The text row's entry comes first,
// as the dialog opens on it; the others follow in the table's order. The words are the
// window's Chinese, for the views to translate.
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
  // since it starts an absolute path here).
  void ParseParam(const std::string& token);
  // Takes every token of argv after the program name.
  void ParseArgs(int argc, char** argv);
  const StartupRequest& Request() const { return request_; }
  StartupRequest& Request() { return request_; }

  // The family and font every new entry starts with before it is completed (tvl send's
  // --family/--font); empty, as for the window, unless set.
  void SetFonts(const std::string& fontFamily, const std::string& fontName);
  // The input encoding of the entries made from here on (tvl send's --input-encoding, and
  // what its code page "auto" asks for one book); "auto", as for the window, unless set.
  void SetInputEncoding(const std::string& inputEncoding);
  // The entries that CompleteEntry refused, as they stood after it, in command-line order.
  const std::vector<CBookEntry>& Rejected() const { return rejected_; }
  // A last path still waiting for its code page ("" when none).
  std::string DanglingPath() const { return pending_.empty() ? std::string() : pending_[0]; }

 private:
  const CFontCatalog& catalog_;
  StartupRequest request_;
  std::vector<CBookEntry> rejected_;
  std::string fontFamily_;
  std::string fontName_;
  std::string inputEncoding_ = kInputEncodingAuto;
  std::vector<std::string> pending_;
  int count_ = 0;
};

}  // namespace tavolin
