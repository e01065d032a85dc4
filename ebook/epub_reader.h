// EPUB books as sources (.epub): the package's title and authors, then the documents of the
// spine in reading order, each through html_walker. One document is held at a time.
#pragma once

#include <string>

#include "ebook/ebook_info.h"
#include "ebook/input_format.h"
#include "ebook/text_writer.h"

namespace tavolin {

// A zip whose mimetype entry says application/epub+zip, or that holds META-INF/container.xml.
bool IsEpub(const FormatProbe& probe);

// With `infoOnly`, the container and the package file only.
bool ReadEpub(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
              EbookInfo& info, bool infoOnly, std::string* failure);

}  // namespace tavolin
