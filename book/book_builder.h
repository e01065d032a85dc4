// Turns one book of the list into a complete book file: WriteBookHead, then BuildPages.
#pragma once

#include <string>

#include "font/code_page.h"
#include "model/progress_reporter.h"

namespace tavolin {

// Builds the book file for one book. `builtPath` receives the path of the new file in the
// temporary directory (empty when no file could be created). Returns true when the page index
// was completed (status 0). The reporter shows "NAME: Creating pages..." and the progress.
// When the build fails and `failure` is given, it receives a one-line reason for the user.
bool BuildBookFile(const std::string& sourcePath, std::string& builtPath,
                   const std::string& bookName, CodePage codePage, const std::string& fontFamily,
                   const std::string& fontName, ProgressReporter& reporter,
                   std::string* failure = nullptr);

}  // namespace tavolin
