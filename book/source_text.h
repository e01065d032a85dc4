// Taking a book's source text as the user has it. Each book has an input encoding beside its
// code page: "auto", "raw" (the bytes are in the book's code page already) or a name that
// iconv knows. A text that is not raw goes through a pass that converts it into the code page
// and writes it to a "TAV" temporary file, which the build then reads as it reads a raw text:
//
//   source file -> decoder (iconv, into UTF-32) -> composer (NFC) -> simplifier (OpenCC t2s,
//   GB2312 books) -> encoder (CCodePageCharset) -> stages -> file
//
// The stages see the text in the book's code page and may change it before it is written. With
// a stage, a raw text goes through the pass too (copied as it is into the stages).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "book/source_sniff.h"
#include "font/code_page.h"
#include "font/han_simplifier.h"
#include "platform/text_codec.h"  // kInputEncodingAuto, kInputEncodingRaw

namespace tavolin {

// Whether iconv can read texts in the encoding `name` (any name iconv knows, any letter case).
bool IsKnownInputEncoding(const std::string& name);

// Where the converted text goes next: the temporary file, or a stage in front of it. Pieces
// may end anywhere, also inside a GB2312 pair or between the CR and the LF of a line end.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // Takes the next bytes of the text; false when the text cannot go on (a write failed).
  virtual bool Write(std::string_view bytes) = 0;
  // The end of the text: passes on whatever is held back. False as for Write.
  virtual bool Finish() = 0;
};

// Makes a stage that passes its text on to `next`.
using TextStageFactory = std::function<std::unique_ptr<TextSink>(TextSink& next)>;

struct SourceTextResult {
  enum class Status {
    kRaw,        // the source is the text; nothing was converted
    kConverted,  // converted from `encoding` into the code page
    kFailed,     // see `failure`; no temporary text is left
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

// The pass for one book's text.
class CSourceTextPass {
 public:
  CSourceTextPass(std::string sourcePath, std::string inputEncoding, CodePage codePage);

  // Adds a stage after the conversion; stages run in the order they were added.
  void AddStage(TextStageFactory stage);
  // When a converted text of a GB2312 book is made simplified first (default: auto, when it
  // holds a Han character that GB2312 lacks). Texts taken raw are never changed.
  void SetSimplified(SimplifiedChinese mode) { simplified_ = mode; }

  // Runs the pass. A raw text without stages is left where it is and `textPath` is the source
  // path. Otherwise `textPath` names a new temporary file holding the text in the code page,
  // which the caller deletes; after a failure it is empty and no file is left.
  SourceTextResult Run(std::string& textPath);

 private:
  std::string sourcePath_;
  std::string inputEncoding_;
  CodePage codePage_;
  std::vector<TextStageFactory> stages_;
  SimplifiedChinese simplified_ = SimplifiedChinese::kAuto;
};

}  // namespace tavolin
