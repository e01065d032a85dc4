#include "book/book_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "book/book_file.h"
#include "book/book_format.h"
#include "book/line_joiner.h"
#include "book/page_builder.h"
#include "book/page_cutter.h"
#include "book/section_writer.h"
#include "book/source_examination.h"
#include "book/text_store.h"
#include "model/name_charset.h"
#include "platform/binary_file.h"
#include "platform/temp_file.h"

namespace tavolin {
namespace {

// What the book is built as, beside its text.
struct BookShape {
  const HandheldBookName& name;
  CodePage codePage;
  const std::string& fontFamily;
  const std::string& fontName;
};

// Sees the first reading of the text on its way to the cutter, and keeps the offset of a lead
// byte that no trail byte follows: the layout leaves such half a character out.
class LoneLeadWatch final : public EncodedTextObserver {
 public:
  LoneLeadWatch(EncodedTextObserver& next, CharFramer framer) : next_(next), framer_(framer) {}
  void Start(uint64_t textLength) override { next_.Start(textLength); }
  void Text(const uint8_t* text, size_t size) override {
    if (framer_.HasPairs()) {
      for (size_t i = 0; i < size; ++i, ++offset_) {
        if (lead_)
          lead_.reset();
        else if (framer_.TakesNext(text[i]))
          lead_ = offset_;
      }
    }
    next_.Text(text, size);
  }
  void Begin(const CHuffmanEncoder& codes, uint32_t sectionOffset,
             uint32_t sectionLength) override {
    next_.Begin(codes, sectionOffset, sectionLength);
  }
  void Encoded(const uint8_t* text, size_t size) override { next_.Encoded(text, size); }
  std::optional<uint64_t> LoneLead() const { return lead_; }

 private:
  EncodedTextObserver& next_;
  CharFramer framer_;
  uint64_t offset_ = 0;
  std::optional<uint64_t> lead_;
};

// Why a book whose head was written with `status` has no pages; none when it was written.
std::optional<std::string> HeadFailure(const BookHeadResult& head, const std::string& shownAs) {
  using Status = BookHeadResult::Status;
  switch (head.status) {
    case Status::kOk:
    case Status::kNoTempFile:
      break;
    case Status::kSourceUnreadable:
      return "cannot read " + shownAs + ": " +
             (head.error ? ErrorText(head.error) : "it changed while it was read");
    case Status::kTextTooLarge:
      // Each byte of text takes at least one bit of the stream; the head is at least that of a
      // version-1 file.
      return shownAs + " holds " + std::to_string(head.sourceBytes) + " bytes of text; " +
             BookTooLargeReason(kVersion1SectionOffset + kCodeTableSize +
                                (head.sourceBytes + 7) / 8 + kBookmarkBlockSize + 4);
    case Status::kFontNameTooLong:
      return "the font family or font name is longer than " + std::to_string(kMaxFontNameLength) +
             " bytes";
    case Status::kWriteFailed:
      // The file is temporary and deleted with the failed book: its directory says where.
      return "cannot write the book file in " + TempDirectory() + ": " +
             ErrorText(head.error ? head.error : EIO);
  }
  return std::nullopt;
}

// The book of the text in `text` (`shownAs` names it in messages), laid out as it is read, or
// with the page lengths `knownPages` when typesetting found them already.
bool BuildFromText(SectionText text, const std::string& shownAs, std::string& builtPath,
                   const BookShape& book, ProgressReporter& reporter, BookBuildReport& report,
                   const std::vector<uint32_t>* knownPages = nullptr) {
  // The status line shows the name as the field holds it.
  CPageCutter cutter(book.codePage, book.fontFamily, book.fontName,
                     BookNameToUtf8(NameFieldText(book.name.bytes), book.codePage), reporter);
  if (knownPages) cutter.UsePages(*knownPages);
  LoneLeadWatch watch(cutter, FramerFor(book.codePage));
  const BookHeadResult head =
      WriteBookHead(text, builtPath, book.name.bytes, book.fontFamily, book.fontName, &watch);
  if (head.status == BookHeadResult::Status::kNoTempFile) {
    report.failure =
        "cannot create a temporary file in " + TempDirectory() + ": " + ErrorText(head.error);
    return false;
  }
  // A head written only in part still gets the failed block, so the file says what it is.
  if (const std::optional<std::string> why = HeadFailure(head, shownAs))
    return FailPages(builtPath, book.codePage, reporter, *why, &report.failure);
  if (!cutter.Finish(builtPath, &report.failure)) return false;
  report.loneLeadByte = watch.LoneLead();
  std::string error;
  const std::optional<CBookFile> built = CBookFile::Open(builtPath, &error);
  if (built && !built->PagesHoldWholeText()) report.firstLeftOutPage = built->Info().pageCount + 1u;
  return true;
}

// The stages that the book's text goes through after its conversion: an e-book's text is one
// line per paragraph already, with no blank line between paragraphs, and joining its lines
// would run every paragraph of a chapter into one. The typesetter comes last: it lays the text
// out as the book will hold it.
void AddStages(const CBookEntry& book, const SourceText& source, TextChain& chain,
               TypesetReport* report) {
  if (book.reflow && source.FormatFor(book.inputEncoding).output != FormatOutput::kBookText) {
    const CodePage codePage = book.codePage;
    chain.AddStage([codePage](TextSink& next) -> std::unique_ptr<TextSink> {
      return std::make_unique<CLineJoinStage>(next, codePage);
    });
  }
  if (book.typeset) {
    chain.AddStage([&book, report](TextSink& next) -> std::unique_ptr<TextSink> {
      return std::make_unique<TypesetStage>(next, book.codePage, book.fontFamily, book.fontName,
                                            book.language, report);
    });
  }
}

// A book whose text failed still comes into being, with no text and the failed status, as after
// an unreadable source, so that the entry owns a file as after any failed build.
void BuildFailedBook(const CBookEntry& book, const HandheldBookName& name, std::string& builtPath,
                     ProgressReporter& reporter, const std::string& failure) {
  builtPath.clear();
  int error = 0;
  const UniqueFd empty = OpenFile("/dev/null", O_RDONLY, error);
  WriteBookHead(SectionText{empty.Get(), error}, builtPath, name.bytes, book.fontFamily,
                book.fontName);
  if (!builtPath.empty()) FailPages(builtPath, book.codePage, reporter, failure);
}

}  // namespace

bool BuildBookFile(const std::string& sourcePath, std::string& builtPath,
                   const std::string& bookName, CodePage codePage, const std::string& fontFamily,
                   const std::string& fontName, ProgressReporter& reporter, std::string* failure,
                   SimplifiedChinese names) {
  // The name crosses to the handheld here: the field holds it in the name charset, cut to its
  // 18 bytes without splitting a character.
  const HandheldBookName name = BookNameForHandheld(bookName, codePage, names);
  SectionText text;
  const UniqueFd source = OpenRegularFileForReading(sourcePath, text.openError);
  text.fd = source.Get();
  BookBuildReport report;
  const bool ok = BuildFromText(text, sourcePath, builtPath,
                                BookShape{name, codePage, fontFamily, fontName}, reporter, report);
  if (!ok && failure) *failure = report.failure;
  return ok;
}

bool BuildBook(const CBookEntry& book, std::string& builtPath, ProgressReporter& reporter,
               BookBuildReport* report) {
  BookBuildReport own;
  BookBuildReport& out = report ? *report : own;
  out = BookBuildReport{};
  out.name = BookNameForHandheld(book.bookName, book.codePage, book.simplified);
  const SourceText source = IsCurrent(book.source, book.inputEncoding)
                                ? book.source
                                : ExamineSource(book.sourcePath, book.inputEncoding);
  TextChain chain(source, book.inputEncoding, book.codePage);
  chain.SetSimplified(book.simplified);
  AddStages(book, source, chain, &out.typeset);
  TextStore store;
  out.source = chain.Run(store);
  if (out.source.status == SourceTextResult::Status::kFailed) {
    out.failure = out.source.failure;
    BuildFailedBook(book, out.name, builtPath, reporter, out.failure);
    return false;
  }
  const BookShape shape{out.name, book.codePage, book.fontFamily, book.fontName};
  bool ok = false;
  if (chain.SourceIsTheText()) {
    SectionText text;
    const UniqueFd file = OpenRegularFileForReading(book.sourcePath, text.openError);
    text.fd = file.Get();
    ok = BuildFromText(text, book.sourcePath, builtPath, shape, reporter, out);
  } else {
    ok = BuildFromText(SectionText{store.Descriptor(), 0}, book.sourcePath, builtPath, shape,
                       reporter, out, out.typeset.pages ? &*out.typeset.pages : nullptr);
  }
  if (ok) out.failure.clear();
  return ok;
}

}  // namespace tavolin
