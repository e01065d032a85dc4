// Turns one book of the list into a complete book file: its source text taken as its input
// encoding says, then WriteBookHead, then BuildPages.
#pragma once

#include <string>
#include <vector>

#include "book/source_text.h"
#include "book/typeset_stage.h"
#include "font/code_page.h"
#include "model/book_entry.h"
#include "model/progress_reporter.h"

namespace tavolin {

// Builds the book file for one book. `builtPath` receives the path of the new file in the
// temporary directory (empty when no file could be created). Returns true when the page index
// was completed (status 0). The reporter shows "NAME: Creating pages..." and the progress.
// When the build fails and `failure` is given, it receives a one-line reason for the user.
// The text is read from `sourcePath` as it is, in the code page. The name crosses in the
// name charset (BookNameForHandheld, made simplified as `names` says). `knownPages`: the page
// lengths of the text when they were found already (typesetting lays the text out), which then
// is not laid out again.
bool BuildBookFile(const std::string& sourcePath, std::string& builtPath,
                   const std::string& bookName, CodePage codePage, const std::string& fontFamily,
                   const std::string& fontName, ProgressReporter& reporter,
                   std::string* failure = nullptr,
                   SimplifiedChinese names = SimplifiedChinese::kAuto,
                   const std::vector<uint32_t>* knownPages = nullptr);

struct BookBuildReport {
  std::string failure;      // why the build failed, one line; empty when it did not
  SourceTextResult source;  // how the source text was taken
  TypesetReport typeset;    // what typesetting did, for a book with `typeset`
};

// The text `book` holds, in its code page: its source through the conversion pass with the
// book's stages (line joining, typesetting), as CSourceTextPass::Run leaves it in `textPath`.
SourceTextResult BookText(const CBookEntry& book, std::string& textPath,
                          TypesetReport* typeset = nullptr);

// Builds the book file for `book` (its builtPath is not read): a source text that is not raw
// goes through the conversion pass into a temporary text file first, which BuildBookFile then
// reads; that file is deleted again. A text that fails the pass (not valid in its encoding)
// gives a book file with the failed status and no text, as an unreadable source does.
bool BuildBook(const CBookEntry& book, std::string& builtPath, ProgressReporter& reporter,
               BookBuildReport* report = nullptr);

}  // namespace tavolin
