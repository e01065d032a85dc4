// Turns one book of the list into a complete book file: its source text through the conversion
// chain (book/text_chain.h) as its input encoding says, then WriteBookHead with a CPageCutter
// that lays the pages out as the text is read, then the cutter's Finish.
#pragma once

#include <optional>
#include <string>

#include "book/text_chain.h"
#include "book/typeset_stage.h"
#include "font/code_page.h"
#include "model/book_entry.h"
#include "model/name_charset.h"
#include "model/progress_reporter.h"

namespace tavolin {

// What a build found besides the book, for whoever reports it.
struct BookBuildReport {
  std::string failure;      // why the build failed, one line; empty when it did not
  SourceTextResult source;  // how the source text was taken
  HandheldBookName name;    // the book's name as it crossed to the handheld
  // A complete book may still leave out the end of its text: from this page on, when a
  // character there fits no empty page.
  std::optional<unsigned> firstLeftOutPage;
  // The byte offset of a GB2312 lead byte that ends the text with no byte to pair with (which
  // the layout leaves out), in the text as it was built: the source's, when taken as it is.
  std::optional<uint64_t> loneLeadByte;
  TypesetReport typeset;  // what typesetting did, for a book with `typeset`
};

// Builds the book file for one book. `builtPath` receives the path of the new file in the
// temporary directory (empty when no file could be created). Returns true when the page index
// was completed (status 0). The reporter shows "NAME: Creating pages..." and the progress.
// When the build fails and `failure` is given, it receives a one-line reason for the user.
// The text is read from `sourcePath` as it is, in the code page. The name crosses in the
// name charset (BookNameForHandheld, made simplified as `names` says).
bool BuildBookFile(const std::string& sourcePath, std::string& builtPath,
                   const std::string& bookName, CodePage codePage, const std::string& fontFamily,
                   const std::string& fontName, ProgressReporter& reporter,
                   std::string* failure = nullptr,
                   SimplifiedChinese names = SimplifiedChinese::kAuto);

// Builds the book file for `book` (its builtPath is not read): its source, examined where it
// entered (book.source; examined again when that is missing or the file changed since), goes
// through the conversion chain into a TextStore, which the build then reads; a raw text without
// stages is read where it lies. A text that fails the chain (not valid in its encoding) gives a
// book file with the failed status and no text, as an unreadable source does.
bool BuildBook(const CBookEntry& book, std::string& builtPath, ProgressReporter& reporter,
               BookBuildReport* report = nullptr);

}  // namespace tavolin
