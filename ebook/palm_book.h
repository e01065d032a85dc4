// The Palm databases that are not MOBI books: PalmDoc texts (type TEXt, creator REAd), read
// here, and the books of other handheld readers (eReader, Plucker, zTXT, iSilo, ...), refused
// by name rather than built as bytes.
//
// A PalmDoc's text has no declared encoding (Chinese PalmDoc books are GBK, Russian ones
// CP1251): ReadPalmDocText gives its decompressed bytes as they are, through CTextWriter::Raw,
// without a header, so that they are read as a text is, its encoding detected.
#pragma once

#include <string>

#include "ebook/ebook_reader.h"

namespace tavolin {

// Reads the PalmDoc text at `path`: its name into info.title (decoded with the encoding that
// `options` names or that its text is found in), and unless `infoOnly` its text's bytes into
// `writer`. False with one line naming the file in *failure.
bool ReadPalmDocText(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
                     EbookInfo& info, bool infoOnly, std::string* failure);

// Always false: *failure says what kind of database the file is and that it is not read.
bool RefusePalmBook(const std::string& path, std::string* failure);

// The text of PalmDoc's compression of one record appended to `out`; false when the record is
// damaged (a copy from before its start, a literal run past its end) or when `out` would grow
// past `limit` bytes.
bool InflatePalmDocRecord(std::string_view record, uint64_t limit, std::string& out);

}  // namespace tavolin
