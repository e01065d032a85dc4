// FB2 books as sources: a FictionBook file (.fb2), or a zip that holds one (.fb2.zip, .fbz).
// The text is the title and authors of the description, then the bodies by fb2_book's rules.
#pragma once

#include <string>

#include "ebook/ebook_info.h"
#include "ebook/input_format.h"
#include "ebook/text_writer.h"

namespace tavolin {

// A document whose first element is <FictionBook (after white space, an XML declaration,
// comments and a doctype).
bool IsFb2(const FormatProbe& probe);
// A zip with an entry whose name ends in ".fb2" (not a Macintosh archiver's "._" companion).
bool IsFb2Zip(const FormatProbe& probe);

bool ReadFb2(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
             EbookInfo& info, bool infoOnly, std::string* failure);
// Every ".fb2" entry of the zip in its order, each later book after its title and authors;
// the first names the whole.
bool ReadFb2Zip(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
                EbookInfo& info, bool infoOnly, std::string* failure);

}  // namespace tavolin
