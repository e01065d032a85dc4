// What the readers of word-processor documents (DOCX, ODT, RTF) share on top of CTextWriter:
// paragraphs that may be headings or list items, table rows whose cells are joined with " | "
// (the paragraphs of a cell stay on the row's line), notes numbered "[N]" where the text
// refers to them and written after the text under their own heading, and the reading of the
// XML parts of a zipped document.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

#include "ebook/markup_document.h"
#include "ebook/text_writer.h"
#include "ebook/xml_events.h"
#include "ebook/zip_archive.h"

namespace tavolin {

enum class NoteKind { kFootnote, kEndnote };

class OfficeText {
 public:
  explicit OfficeText(CTextWriter& writer) : writer_(writer) {}

  CTextWriter& Writer() { return writer_; }

  // A paragraph. A heading follows an empty line; a list item begins with its marker ("- ",
  // "3. "; empty for none). Inside a table cell it only continues the cell's line. A paragraph
  // whose end is not `ended` (its mark was deleted) runs on into the next one.
  void BeginParagraph(bool heading, std::string marker);
  void EndParagraph(bool ended = true);
  // A line break inside a paragraph (a space inside a cell); a page or column break.
  void LineBreak();
  void PageBreak();

  void BeginRow();
  void EndRow();
  void BeginCell();
  void EndCell();
  bool InCell() const { return cellDepth_ > 0; }

  // A reference to a note: writes "[N]" and returns N, which counts the notes of either kind
  // in the order the text refers to them.
  int NoteReference();
  // The notes after the text: the first note of a kind follows its heading ("Footnotes",
  // "Endnotes"); a note's first line begins with "[N] " (none when `number` is 0: a note
  // whose mark is text of its own).
  void BeginNote(NoteKind kind, int number);
  void EndNote();
  // A whole note whose text was kept as lines (see NoteCapture).
  void WriteNote(NoteKind kind, int number, std::string_view lines);

 private:
  CTextWriter& writer_;
  std::vector<int> cells_;     // the cells seen in each open row
  std::vector<bool> markers_;  // whether each open paragraph set a list marker
  int cellDepth_ = 0;          // inside a table cell
  bool runOn_ = false;         // the last paragraph's end was deleted
  int notesReferred_ = 0;
  bool headed_[2] = {false, false};  // the heading of footnotes, of endnotes, is written
};

// A note's text, written while the document is read by a writer of its own with the same rules,
// and kept as lines until the notes follow the text.
class NoteCapture {
 public:
  NoteCapture();
  NoteCapture(const NoteCapture&) = delete;
  NoteCapture& operator=(const NoteCapture&) = delete;
  OfficeText& Text() { return text_; }
  // The lines written, one each; the capture is spent.
  std::string Finish();

 private:
  std::string lines_;
  CTextWriter writer_;
  OfficeText text_;
};

// Reads the XML part `entry` of a zipped document as events (see xml_events). False, with one
// line in *failure, when the book fails: a required part missing or holding no XML, a part that
// cannot be read (damage, a limit). A part that is not well-formed is read on with a warning.
bool ReadPartEvents(CZipArchive& zip, const std::string& path, const std::string& entry,
                    bool required, XmlEvents& events, std::vector<std::string>& warnings,
                    std::string* failure);

// An XML part of a zipped document (DOCX, ODT), parsed as ParseXml does. Null when the entry
// is missing (with *failure set when `required`) or holds no document; a read that fails
// (damage, a limit) fails the book: `failed` is then set with *failure. A part that is not
// well-formed is read on with a warning in `warnings`.
XmlDocPtr ReadXmlPart(CZipArchive& zip, const std::string& path, const std::string& entry,
                      bool required, std::vector<std::string>& warnings, bool& failed,
                      std::string* failure);

// The warning for a part that is not well-formed and was read on past its first fault.
std::string PartFaultWarning(const std::string& path, const std::string& entry,
                             const MarkupFault& fault);

// The element's local name as written (XML names keep their case), and whether the node is an
// element in the namespace `uri`.
std::string_view ElementName(const xmlNode* node);
bool IsElementIn(const xmlNode* node, std::string_view uri);
// The first child element in the namespace `uri` named `name`.
const xmlNode* ChildIn(const xmlNode* node, std::string_view uri, std::string_view name);

// The authors that one metadata field holds: "A; B" names two.
std::vector<std::string> SplitAuthors(const std::string& field);

// A number in an attribute's value (decimal, within a million either way), or `otherwise`
// when it holds none.
int NumberIn(std::string_view text, int otherwise);

}  // namespace tavolin
