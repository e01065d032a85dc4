// The command line: a port name, then pairs of a text file path and a code page number.
#pragma once

#include <string>
#include <vector>

#include "app/book_entry.h"

namespace tavolin {

class CFontCatalog;

struct StartupRequest {
  std::string portName;
  std::vector<CBookEntry> books;  // completed entries, in command-line order
};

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

 private:
  const CFontCatalog& catalog_;
  StartupRequest request_;
  std::vector<std::string> pending_;
  int count_ = 0;
};

}  // namespace tavolin
