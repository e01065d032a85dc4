// One book of the list, and the rule that completes a new entry.
#pragma once

#include <cstdint>
#include <string>

#include "font/code_page.h"
#include "font/han_simplifier.h"
#include "model/name_charset.h"
#include "model/source_text.h"
#include "platform/text_codec.h"  // kInputEncodingAuto, kInputEncodingRaw

namespace tavolin {

class CFontCatalog;

// What the last build made of a book's source text, kept for the window to show.
struct SourceConversionNote {
  std::string convertedFrom;  // the encoding it was converted from; empty when taken as it is
  uint64_t replaced = 0;      // characters the code page could not hold (stand-ins put in)
  uint64_t simplified = 0;    // traditional Chinese characters made simplified
  // The charset of the book's code page when the name went in it, the locale's charset not
  // holding it; empty otherwise.
  std::string nameCharset{};

  bool operator==(const SourceConversionNote&) const = default;
};

// Strings are byte strings in the locale's charset. An empty builtPath means the book is still
// to be built.
struct CBookEntry {
  std::string sourcePath;
  CodePage codePage = 0;
  std::string bookName;
  std::string fontFamily;
  std::string fontName;
  std::string builtPath;
  // Why the last build of the book failed, in one line ("cannot read a.txt: No such file or
  // directory"); empty when it succeeded or has not run. A failed book keeps its built file
  // (status 0xFFFF) but is never sent; emptied with builtPath. The braces keep entries written
  // with their first six fields free of missing-initialiser warnings.
  std::string buildFailure{};
  std::string inputEncoding = kInputEncodingAuto;
  // Set by the build that made builtPath, and emptied with it.
  SourceConversionNote conversion{};
  // Join the lines of a hard-wrapped text into paragraphs before the book is built (off: the
  // text is built as it is).
  bool reflow{};
  // Whether a GB2312 book's converted text and name are made simplified (auto: when they hold
  // a Han character that GB2312 lacks).
  SimplifiedChinese simplified{};
  // Set the pages as a typesetter would before they are laid out: no wrapped space at a line
  // start, the GB2312 line rules for marks, long words hyphenated (off: the text as it is).
  bool typeset{};
  // The language words are hyphenated in ("de", "pt_BR"); empty: found from the text.
  std::string language{};
  // What the examination where the file entered found of sourcePath (book/source_examination.h).
  SourceText source{};

  // Fills in the name (from the file name, or an e-book's title, cut to what fits the handheld in
  // the name charset of the environment) and the default fonts of the catalogue; true when the
  // entry can join the list. A name is only derived from a source that was examined and is a
  // regular file that can be read.
  bool CompleteEntry(const CFontCatalog& catalog);

  // Two entries are one book when all but `source` agree: what an examination found of the
  // file is no setting of the book, and a later one may find the same file anew.
  bool operator==(const CBookEntry& other) const;
};

// The book name derived from a path: the part after the last "\\", "/" or ":", cut before its
// last "." when that dot is not the first byte, then cut to the longest start whose handheld
// form fits the name field's 18 bytes (with raw names: the first 18 bytes).
std::string BookNameFromPath(const std::string& path, const CNameCharset& names);

// The book name of an examined source read as `inputEncoding` says: an e-book's title ("/", "\",
// "*", "?", ":", "<", ">" and "|" becoming "-", as the handheld's file name is made from it; cut
// at a space when that leaves 12 bytes or more, and never ending in one), else its file name
// without its format's extension (".fb2.zip" whole); a text's name, and any file's under raw,
// from BookNameFromPath, cut as it cuts.
std::string BookNameOfSource(const SourceText& source, const std::string& inputEncoding,
                             const CNameCharset& names);

}  // namespace tavolin
