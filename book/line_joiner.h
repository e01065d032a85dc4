// Joins the lines of a hard-wrapped text into paragraphs, so that the handheld breaks the lines
// itself at its screen width. Works on the text in the book's code page, as a stream: it holds
// back only the line end and the spaces and tabs at the end of the line it is in.
//
// The text is read as lines, split at CR LF, LF or a lone CR. A line is blank when it holds only
// spaces and tabs (in GB2312 also the ideographic space A1 A1), and indented when it starts with
// one of them. A paragraph is a run of non-blank lines; one starts after a blank line and at
// every indented line. Blank lines are written as they are, each with its own line end. The
// lines of a paragraph are joined: the spaces and tabs that end the earlier line are dropped,
// then nothing goes between the two lines when the earlier one ends with "-" or when (GB2312)
// the characters on both sides are double-byte ones, and one space otherwise. A paragraph ends
// with the text's line end: CR LF when the first line end of the text is CR LF, LF otherwise. A
// text that ends without a line end still ends without one.
#pragma once

#include <string>
#include <string_view>

#include "book/text_chain.h"
#include "font/code_page.h"

namespace tavolin {

class CLineJoiner {
 public:
  explicit CLineJoiner(CodePage codePage);

  // Appends to `out` what the next bytes of the text give. Pieces may end anywhere, also inside
  // a GB2312 pair or between the CR and the LF of a line end.
  void Feed(std::string_view bytes, std::string& out);
  // The end of the text: appends whatever is held back.
  void Finish(std::string& out);

 private:
  enum class Line { kStart, kLeading, kContent };  // nothing yet, only blanks, text
  enum class FirstEnd { kUnknown, kCrLf, kOther };

  void LineEnd(std::string_view end, std::string& out);
  void Blank(std::string_view blank, std::string& out);
  void Content(std::string_view character, bool doubleByte, std::string& out);
  void CloseParagraph(std::string& out);

  CharFramer framer_;
  int heldLead_ = -1;  // a lead byte whose trail byte has not come yet
  bool heldCr_ = false;
  FirstEnd firstEnd_ = FirstEnd::kUnknown;
  Line line_ = Line::kStart;
  // A paragraph line has ended; its line end is not written yet, its trailing spaces and tabs
  // are in trailing_.
  bool paragraphOpen_ = false;
  std::string trailing_;
  bool lastHyphen_ = false;  // the last character of the paragraph's text so far
  bool lastDouble_ = false;
};

// The joiner as a stage of the source text's pass: it passes the joined text on to `next` in
// pieces of up to about 64 KiB.
class CLineJoinStage final : public TextSink {
 public:
  CLineJoinStage(TextSink& next, CodePage codePage) : next_(next), joiner_(codePage) {}
  bool Write(std::string_view bytes) override;
  bool Finish() override;

 private:
  TextSink& next_;
  CLineJoiner joiner_;
  std::string joined_;
};

}  // namespace tavolin
