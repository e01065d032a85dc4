// The one conversion chain of a book's source text, from its file to what the book holds. Each
// stage does one job and hands its output on:
//
//   read (the file, or its format's reader) -> decode (iconv, into characters) -> compose
//   (NFC) -> simplify (OpenCC t2s, GB2312 books) -> encode (into the code page, counting and
//   placing what it cannot hold) -> stages (the line joiner) -> destination
//
// Each book has an input encoding beside its code page: "auto", "raw" (the bytes are in the
// book's code page already) or a name that iconv knows. A raw text skips decode to encode, and
// without stages it is its own text: nothing is copied. The book builder's destination is a
// TextStore (book/text_store.h); `tvl text` taps the same chain, ending in UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "font/code_page.h"
#include "font/han_simplifier.h"
#include "model/source_text.h"
#include "platform/text_codec.h"  // kInputEncodingAuto, kInputEncodingRaw

namespace tavolin {

class CCodePageCharset;

// Whether iconv can read texts in the encoding `name` (any name iconv knows, any letter case).
bool IsKnownInputEncoding(const std::string& name);

// A stage that takes bytes: a stage after the encoder, or the destination. Pieces may end
// anywhere, also inside a GB2312 pair or between the CR and the LF of a line end.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // Takes the next bytes of the text; false when the text cannot go on (a write failed).
  virtual bool Write(std::string_view bytes) = 0;
  // The end of the text: passes on whatever is held back. False as for Write.
  virtual bool Finish() = 0;
};

// The end of the chain, which may be told to start again from nothing: a GB2312 book's text is
// read again, made simplified, once the chain meets a Han character that GB2312 lacks.
class TextDestination : public TextSink {
 public:
  virtual bool Clear() = 0;
  // After a failed Write: its errno, and where the text was going ("a temporary file in /tmp").
  virtual int Error() const = 0;
  virtual std::string Where() const = 0;
};

// Makes a stage that passes its text on to `next`.
using TextStageFactory = std::function<std::unique_ptr<TextSink>(TextSink& next)>;

struct SourceTextResult {
  enum class Status {
    kRaw,        // the source is the text; nothing was converted
    kConverted,  // converted from `encoding` into the code page
    kFailed,     // see `failure`
  };
  Status status = Status::kRaw;
  std::string encoding;  // what the text was read as, with kConverted ("EPUB" for an e-book)
  // Characters the code page cannot hold, transliterated or replaced by "?", and the place of
  // the first (line and column from 1, counted in characters).
  uint64_t replaced = 0;
  uint64_t firstLine = 0;
  uint64_t firstColumn = 0;
  char32_t firstChar = 0;
  // Characters that were made simplified (GB2312 books of traditional Chinese).
  uint64_t simplified = 0;
  std::string failure;  // one line, with kFailed
  // Lines for the user on an e-book read past a fault or with a document skipped.
  std::vector<std::string> warnings;
};

// One line on what was replaced, for the user ("3 characters that Latin1 (CP1252) cannot hold
// became stand-ins, the first at line 2, column 7: U+0142"); empty when nothing was.
std::string ReplacedSummary(const SourceTextResult& result, CodePage codePage);

// One line on the characters that were made simplified ("1520 traditional Chinese characters
// were made simplified (OpenCC t2s)"); empty when none was.
std::string SimplifiedSummary(const SourceTextResult& result);

// The chain for one book's text.
class TextChain {
 public:
  // Into `codePage`, reading `source` (examined) as `inputEncoding`.
  TextChain(const SourceText& source, std::string inputEncoding, CodePage codePage);
  // The text as it is read, before any code page: decoded into UTF-8 and neither composed nor
  // made simplified; a raw text stays its bytes.
  static TextChain AsRead(const SourceText& source, std::string inputEncoding);

  // Adds a stage after the encoder; stages run in the order they were added.
  void AddStage(TextStageFactory stage);
  // When a converted text of a GB2312 book is made simplified first (default: auto, when it
  // holds a Han character that GB2312 lacks). Texts taken raw are never changed.
  void SetSimplified(SimplifiedChinese mode) { simplified_ = mode; }

  // Whether the text is taken as its bytes (no decoding), with or without stages.
  bool IsRaw() const { return encoding_.empty(); }
  // Whether the source file is the text as it stands: raw, and no stage to run.
  bool SourceIsTheText() const {
    return IsRaw() && stages_.empty() && !source_.FormatFor(inputEncoding_).IsRead();
  }

  // Runs the chain into `destination` (not touched when SourceIsTheText()). After a failure
  // the destination holds part of the text, which the caller throws away.
  SourceTextResult Run(TextDestination& destination);

 private:
  TextChain(const SourceText& source, std::string inputEncoding, std::optional<CodePage> codePage);

  const SourceText& source_;
  std::string inputEncoding_;
  std::optional<CodePage> codePage_;  // none: UTF-8 as read
  std::string encoding_;              // what to decode from; empty: raw
  uint64_t start_ = 0;                // the bytes of a byte-order mark that "auto" skips
  std::string setupFailure_;          // why the chain cannot run at all
  std::vector<TextStageFactory> stages_;
  SimplifiedChinese simplified_ = SimplifiedChinese::kAuto;
};

// The code page's bytes as UTF-8, as a stage (what `tvl text` shows of a book's text): a lead
// byte takes its trail byte with it, and a byte the set leaves undefined becomes U+FFFD.
class CodePageUtf8Stage final : public TextSink {
 public:
  CodePageUtf8Stage(TextSink& next, CodePage codePage);
  ~CodePageUtf8Stage() override;
  bool Write(std::string_view bytes) override;
  bool Finish() override;

 private:
  TextSink& next_;
  CharFramer framer_;
  std::unique_ptr<CCodePageCharset> charset_;
  int heldLead_ = -1;
  std::string out_;
};

}  // namespace tavolin
