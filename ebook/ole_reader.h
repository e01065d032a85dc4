// Documents in an OLE compound file, which are not read but refused with what to do: an old
// binary Word document (.doc) and a DOCX encrypted with a password (whose package the compound
// file holds as its EncryptedPackage stream) look alike by their first bytes; the names in the
// file's directory tell them apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ebook/ebook_info.h"
#include "ebook/input_format.h"
#include "ebook/text_writer.h"

namespace tavolin {

// Whether the file starts with the compound file's signature (D0 CF 11 E0 A1 B1 1A E1).
bool IsOleFile(std::string_view head);
bool IsOleFile(const FormatProbe& probe);
// Whether the file at `path` starts so.
bool IsOleFileAt(const std::string& path);

// The names of the streams and storages in the compound file's directory (as ASCII; other
// characters are "?"); empty when the directory cannot be read.
std::vector<std::string> OleEntryNames(const std::string& path);

// Always false, with one line in *failure naming the file, what it is and what to do.
bool RefuseOleDocument(const std::string& path, std::string* failure);

// The reader of the format table's row: a refusal, for the text and for the title alike.
bool ReadOle(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
             EbookInfo& info, bool infoOnly, std::string* failure);

}  // namespace tavolin
