// The plain text an e-book becomes: one line per paragraph, built from the pieces of text and
// the block boundaries that a document walker reports, with the white-space rules applied as
// the text goes (runs of white space are one space, lines are trimmed, empty lines are asked
// for and written only before the next line, so that two never follow each other and none ends
// the text). The text is UTF-8 and goes to a sink in pieces.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavolin {

// What a book's text begins with.
struct BookTitle {
  std::string title;
  std::vector<std::string> authors;
};

// Takes the next bytes of the text; false stops the writer (a write failed).
using TextPieceSink = std::function<bool(std::string_view)>;

class CTextWriter {
 public:
  explicit CTextWriter(TextPieceSink sink);

  // The title line and the authors line (joined by ", "), then one empty line. Either is left
  // out when empty.
  void Header(const BookTitle& book);

  // Text of the document: white space collapses, except that with `preformatted` line breaks
  // end lines.
  void Text(std::string_view utf8, bool preformatted = false);
  // Text that goes in as it is (a list marker, a cell separator), after any pending space.
  void Literal(std::string_view utf8);
  // A block boundary: ends the line when it holds text.
  void EndBlock();
  // <br>: ends the line; on a line without text, an empty line.
  void LineBreak();
  // One empty line before the next line (hr, a heading, a stanza); never two, none at the top.
  void EmptyLine();
  // Text that starts the next line of text (a list item's marker); EndBlock keeps it for the
  // line after it when the line is still empty, ClearMarker drops it.
  void Marker(std::string utf8) { marker_ = std::move(utf8); }
  void ClearMarker() { marker_.clear(); }
  // Whether the current line holds text yet.
  bool LineEmpty() const { return line_.empty(); }

  // Writes what is held back. False when the sink failed at some point.
  bool Finish();
  bool Failed() const { return failed_; }
  // Lines of text written after the header.
  uint64_t BodyLines() const { return bodyLines_; }

 private:
  void Char(char32_t c, bool preformatted);
  void PutChar(char32_t c);
  void EmitLine();
  void Flush();

  TextPieceSink sink_;
  std::string out_;
  std::string line_;
  std::string marker_;
  bool anyLine_ = false;       // a line (of any kind) was written
  bool blankPending_ = false;  // an empty line goes before the next line
  bool spacePending_ = false;  // white space since the last character on this line
  bool breakInSpace_ = false;  // that white space held a line break
  char32_t lastChar_ = 0;      // the last character put on this line
  bool inHeader_ = false;
  uint64_t bodyLines_ = 0;
  bool failed_ = false;
};

}  // namespace tavolin
