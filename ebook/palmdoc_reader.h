// The Palm databases that are not MOBI books: PalmDoc texts (type TEXt, creator REAd), read
// here, and the books of other handheld readers (eReader, Plucker, zTXT, iSilo, ...), refused
// by name rather than built as bytes.
//
// A PalmDoc's text has no declared encoding (Chinese PalmDoc books are GBK, Russian ones
// CP1251): ReadPalmDocText gives its decompressed bytes as they are, without a header, so that
// they are read as a text is, its encoding detected.
#pragma once

#include <string>

#include "ebook/ebook_info.h"
#include "ebook/input_format.h"
#include "ebook/text_writer.h"

namespace tavolin {

// A Palm database of type TEXt and creator REAd (without a MOBI header: IsMobi takes those).
bool IsPalmDoc(const FormatProbe& probe);
// A Palm database of another book format (eReader, Plucker, zTXT, iSilo, TealDoc), or one of
// any codes in a file named .pdb or .prc.
bool IsOtherPalmBook(const FormatProbe& probe);

// Reads the PalmDoc text at `path`: its name into info.title (decoded with the encoding that
// `options` names or that its text is found in), and unless `infoOnly` its text's bytes into
// `sink`. False with one line naming the file in *failure.
bool ReadPalmDocText(const std::string& path, const EbookReadOptions& options,
                     const TextPieceSink& sink, EbookInfo& info, bool infoOnly,
                     std::string* failure);

// The reader of the other databases: always false, *failure saying what kind of database the
// file is and that it is not read.
bool RefusePalmBook(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
                    EbookInfo& info, bool infoOnly, std::string* failure);

// The text of PalmDoc's compression of one record appended to `out`; false when the record is
// damaged (a copy from before its start, a literal run past its end) or when `out` would grow
// past `limit` bytes.
bool InflatePalmDocRecord(std::string_view record, uint64_t limit, std::string& out);

}  // namespace tavolin
