#include "book/book_builder.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "book/book_format.h"
#include "book/line_joiner.h"
#include "book/page_builder.h"
#include "book/page_cutter.h"
#include "model/name_charset.h"
#include "platform/binary_file.h"
#include "platform/temp_file.h"

namespace tavolin {

bool BuildBookFile(const std::string& sourcePath, std::string& builtPath,
                   const std::string& bookName, CodePage codePage, const std::string& fontFamily,
                   const std::string& fontName, ProgressReporter& reporter, std::string* failure,
                   SimplifiedChinese names) {
  using Status = BookHeadResult::Status;
  // The name crosses to the handheld here: the field holds it in the name charset, cut to its
  // 18 bytes without splitting a character. The status line shows it as the field holds it.
  const std::string handheldName = BookNameForHandheld(bookName, codePage, names).bytes;
  // The pages are laid out as the text is read.
  CPageCutter cutter(codePage, fontFamily, fontName,
                     BookNameToUtf8(NameFieldText(handheldName), codePage), reporter);
  BookHeadResult head =
      WriteBookHead(sourcePath, builtPath, handheldName, fontFamily, fontName, &cutter);
  std::optional<std::string> forced;
  switch (head.status) {
    case Status::kOk:
      break;
    case Status::kNoTempFile:
      if (failure)
        *failure =
            "cannot create a temporary file in " + TempDirectory() + ": " + ErrorText(head.error);
      return false;
    case Status::kSourceUnreadable:
      forced = "cannot read " + sourcePath + ": " +
               (head.error ? ErrorText(head.error) : "it changed while it was read");
      break;
    case Status::kTextTooLarge:
      // Each byte of text takes at least one bit of the stream; the head is at least that of a
      // version-1 file.
      forced = sourcePath + " holds " + std::to_string(head.sourceBytes) + " bytes of text; " +
               BookTooLargeReason(kVersion1SectionOffset + kCodeTableSize +
                                  (head.sourceBytes + 7) / 8 + kBookmarkBlockSize + 4);
      break;
    case Status::kFontNameTooLong:
      forced = "the font family or font name is longer than " + std::to_string(kMaxFontNameLength) +
               " bytes";
      break;
    case Status::kWriteFailed:
      // The file is temporary and deleted with the failed book: its directory says where.
      forced = "cannot write the book file in " + TempDirectory() + ": " +
               ErrorText(head.error ? head.error : EIO);
      break;
  }
  // A head written only in part still gets the failed block, so the file says what it is.
  if (forced) return FailPages(builtPath, codePage, reporter, *forced, failure);
  return cutter.Finish(builtPath, failure);
}

namespace {

// The stages that the book's text goes through between the conversion and the temporary
// text file; a book with a stage is passed through even when its text is raw. An e-book's text
// is one line per paragraph already, with no blank line between paragraphs: joining its lines
// would run every paragraph of a chapter into one.
void AddStages(const CBookEntry& book, CSourceTextPass& pass) {
  if (book.reflow &&
      SourceFormatOf(book.sourcePath, book.inputEncoding).output != FormatOutput::kBookText) {
    const CodePage codePage = book.codePage;
    pass.AddStage([codePage](TextSink& next) -> std::unique_ptr<TextSink> {
      return std::make_unique<CLineJoinStage>(next, codePage);
    });
  }
}

// A failure that names the converted text's temporary file names the source instead: that is
// the file the user knows.
void NameTheSource(std::string& failure, const std::string& textPath,
                   const std::string& sourcePath) {
  for (size_t at = failure.find(textPath); at != std::string::npos;
       at = failure.find(textPath, at + sourcePath.size())) {
    failure.replace(at, textPath.size(), sourcePath);
  }
}

}  // namespace

bool BuildBook(const CBookEntry& book, std::string& builtPath, ProgressReporter& reporter,
               BookBuildReport* report) {
  CSourceTextPass pass(book.sourcePath, book.inputEncoding, book.codePage);
  pass.SetSimplified(book.simplified);
  AddStages(book, pass);
  std::string textPath;
  SourceTextResult source = pass.Run(textPath);
  std::string failure;
  bool ok = false;
  if (source.status == SourceTextResult::Status::kFailed) {
    // The book file still comes into being, with no text and the failed status, as after an
    // unreadable source, so that the entry owns a file as after any failed build.
    failure = source.failure;
    builtPath.clear();
    TempFile empty = CreateTempFile();
    if (!empty.path.empty()) {
      WriteBookHead(empty.path, builtPath,
                    BookNameForHandheld(book.bookName, book.codePage, book.simplified).bytes,
                    book.fontFamily, book.fontName);
      RemoveTempFile(empty.path);
      if (!builtPath.empty()) FailPages(builtPath, book.codePage, reporter, failure);
    }
  } else {
    ok = BuildBookFile(textPath, builtPath, book.bookName, book.codePage, book.fontFamily,
                       book.fontName, reporter, &failure, book.simplified);
    if (textPath != book.sourcePath) {
      RemoveTempFile(textPath);
      NameTheSource(failure, textPath, book.sourcePath);
    }
  }
  if (report) {
    report->failure = ok ? std::string() : failure;
    report->source = std::move(source);
  }
  return ok;
}

}  // namespace tavolin
