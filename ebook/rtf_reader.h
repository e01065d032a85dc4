// RTF documents read into the e-book text by a reader of our own (no library of the system
// reads RTF into text). The file is read as a stream, its groups kept on a stack of their
// states rather than by recursion, so that a large file or a deep one costs no more than its
// bytes: paragraphs, line breaks, headings (an outline level, or a style named "heading N" or
// Title), list markers as the writer rendered them, table rows with their cells joined by
// " | ", the results of fields, footnotes and endnotes after the text; the font table, the
// colours, the style sheet, pictures, headers, footers, hidden and deleted text and every
// destination marked as ignorable left out. Characters are \uN (with \ucN's fallback skipped)
// or bytes in the code page of the current font's charset, else of \ansicpg (or in the encoding
// the user named, for a file that names the wrong one). The title and authors come from the
// \info group.
#pragma once

#include <string>
#include <string_view>

#include "ebook/ebook_info.h"
#include "ebook/input_format.h"
#include "ebook/text_writer.h"

namespace tavolin {

// Groups may nest this deep; a deeper file is refused as damaged.
inline constexpr size_t kRtfMaxDepth = 10000;

// Whether the file starts as an RTF document does ("{\rtf").
bool IsRtf(std::string_view head);
bool IsRtf(const FormatProbe& probe);

// Reads the RTF at `path`: its title and authors into `info`, and unless `infoOnly` its header
// and text into `writer`. False with one line naming the file and the cause in *failure when
// it cannot be read, is no RTF, or nests its groups deeper than kRtfMaxDepth.
bool ReadRtf(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
             EbookInfo& info, bool infoOnly, std::string* failure);

}  // namespace tavolin
