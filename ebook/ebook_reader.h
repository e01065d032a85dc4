// Reading a source through its row of the format table (input_format.h). A reader of the book's
// text gives it in UTF-8:
//
//   TITLE
//   AUTHOR, AUTHOR
//
//   one line per paragraph ...
//
// a reader of a text's raw bytes gives those. The text goes to a sink piece by piece; an EPUB is
// read one document at a time, so memory stays bounded by the largest zip entry read.
#pragma once

#include <string>

#include "ebook/ebook_info.h"
#include "ebook/input_format.h"
#include "ebook/text_writer.h"

namespace tavolin {

// Reads the file at `path`, which is of `format` (a row with a reader), and writes its text to
// `sink`. False with one line naming the file and the cause in *failure when it cannot be read,
// passes a limit, has an empty spine or holds no text, or when the sink fails; what was written
// then must be thrown away.
bool ReadEbook(const std::string& path, const InputFormat& format, const EbookReadOptions& options,
               const TextPieceSink& sink, EbookInfo& info, std::string* failure);

// The title and authors only (for an EPUB, without reading its documents).
bool ReadEbookInfo(const std::string& path, const InputFormat& format, EbookInfo& info,
                   std::string* failure);

}  // namespace tavolin
