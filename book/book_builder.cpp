#include "book/book_builder.h"

#include <fcntl.h>
#include <sched.h>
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
    if (framer_.HasPairs() && size > 0) {
      // A lead held from the last piece takes this one's first byte.
      const bool lone = framer_.EndsInLoneLead(
          std::string_view(reinterpret_cast<const char*>(text), size), lead_ ? 1 : 0);
      lead_.reset();
      if (lone) lead_ = offset_ + size - 1;
      offset_ += size;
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

// The page cutter of a book, behind the watch for a lone lead byte: what sees its text.
struct BookLayout {
  BookLayout(const BookShape& book, ProgressReporter& reporter)
      // The status line shows the name as the field holds it.
      : cutter(book.codePage, book.fontFamily, book.fontName,
               BookNameToUtf8(NameFieldText(book.name.bytes), book.codePage), reporter),
        watch(cutter, FramerFor(book.codePage)) {}
  CPageCutter cutter;
  LoneLeadWatch watch;
  bool pagesGiven = false;  // the cutter takes pages found already: it lays nothing out
};

// The processors this process may run on.
int OurProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

// The book of the text in `text` (`shownAs` names it in messages), laid out by `layout` as it
// is read (or as it was made), or taking the pages it was given.
bool BuildFromText(SectionText text, const std::string& shownAs, std::string& builtPath,
                   const BookShape& book, BookLayout& layout, ProgressReporter& reporter,
                   BookBuildReport& report) {
  // A second thread encodes where a processor is free for it: beside this one and the layout's.
  text.encoders = OurProcessors() > (layout.pagesGiven ? 1 : 2) ? 2 : 1;
  const BookHeadResult head = WriteBookHead(text, builtPath, book.name.bytes, book.fontFamily,
                                            book.fontName, &layout.watch);
  if (head.status == BookHeadResult::Status::kNoTempFile) {
    report.failure =
        "cannot create a temporary file in " + TempDirectory() + ": " + ErrorText(head.error);
    return false;
  }
  // A head written only in part still gets the failed block, so the file says what it is.
  if (const std::optional<std::string> why = HeadFailure(head, shownAs))
    return FailPages(builtPath, book.codePage, reporter, *why, &report.failure);
  if (!layout.cutter.Finish(builtPath, &report.failure)) return false;
  report.loneLeadByte = layout.watch.LoneLead();
  std::string error;
  const std::optional<CBookFile> built = CBookFile::Open(builtPath, &error);
  if (built && !built->PagesHoldWholeText()) report.firstLeftOutPage = built->Info().pageCount + 1u;
  return true;
}

// The chain's destination in a build: the text kept in a TextStore, and its first reading done
// as it comes, counted and, unless typesetting will give the pages, laid out on the cutter's
// thread meanwhile, so that the build reads the text once more only, to encode it.
class StagedText final : public TextDestination {
 public:
  StagedText(const BookShape& book, ProgressReporter& reporter, bool layOut,
             uint64_t expectedLength)
      : book_(book), reporter_(reporter), layOut_(layOut), expected_(expectedLength) {}
  bool Write(std::string_view bytes) override {
    if (!store_.Write(bytes)) return false;
    if (!counted_) Begin();
    counted_->Take(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
  }
  bool Finish() override { return store_.Finish(); }
  bool Clear() override {
    // The chain starts again: so do the counting and the layout.
    counted_.reset();
    layout_.reset();
    return store_.Clear();
  }
  int Error() const override { return store_.Error(); }
  std::string Where() const override { return store_.Where(); }

  // Once the chain has run: the text, and the layout that saw it or, when none did, a new one
  // that takes the pages typesetting found (or lays the text out as the build reads it).
  SectionText Text() {
    if (!counted_) counted_ = std::make_unique<CountedText>();
    return SectionText{-1, 0, &store_, counted_.get()};
  }
  BookLayout& Layout(const std::vector<uint32_t>* knownPages) {
    if (!layout_) {
      layout_ = std::make_unique<BookLayout>(book_, reporter_);
      if (knownPages) {
        layout_->cutter.UsePages(*knownPages);
        layout_->pagesGiven = true;
      }
    }
    return *layout_;
  }

 private:
  // The first bytes of the text have come.
  void Begin() {
    if (layOut_) layout_ = std::make_unique<BookLayout>(book_, reporter_);
    counted_ = std::make_unique<CountedText>(layout_ ? &layout_->watch : nullptr, expected_);
  }

  const BookShape& book_;
  ProgressReporter& reporter_;
  const bool layOut_;
  const uint64_t expected_;
  TextStore store_;
  std::unique_ptr<BookLayout> layout_;
  std::unique_ptr<CountedText> counted_;
};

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
  const BookShape shape{name, codePage, fontFamily, fontName};
  BookLayout layout(shape, reporter);
  const bool ok = BuildFromText(text, sourcePath, builtPath, shape, layout, reporter, report);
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
  const BookShape shape{out.name, book.codePage, book.fontFamily, book.fontName};
  // Typesetting finds the pages itself: the cutter then takes them once the text is made.
  StagedText staged(shape, reporter, !book.typeset, source.stamp.size);
  out.source = chain.Run(staged);
  if (out.source.status == SourceTextResult::Status::kFailed) {
    out.failure = out.source.failure;
    BuildFailedBook(book, out.name, builtPath, reporter, out.failure);
    return false;
  }
  bool ok = false;
  if (chain.SourceIsTheText()) {
    SectionText text;
    const UniqueFd file = OpenRegularFileForReading(book.sourcePath, text.openError);
    text.fd = file.Get();
    BookLayout layout(shape, reporter);
    ok = BuildFromText(text, book.sourcePath, builtPath, shape, layout, reporter, out);
  } else {
    BookLayout& layout = staged.Layout(out.typeset.pages ? &*out.typeset.pages : nullptr);
    ok = BuildFromText(staged.Text(), book.sourcePath, builtPath, shape, layout, reporter, out);
  }
  if (ok) out.failure.clear();
  return ok;
}

}  // namespace tavolin
