// Whether an EPUB is protected by DRM. Its META-INF/encryption.xml lists the resources that are
// encrypted: fonts only (an obfuscation that readers undo, the text untouched), or the text's
// own documents, which are then ciphertext that no reader without the key can read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ebook/epub_package.h"
#include "ebook/zip_archive.h"

namespace tavolin {

struct EncryptedDocument {
  std::string listing;   // the zip entry that lists it: META-INF/encryption.xml, maybe in a folder
  std::string document;  // the spine's document, a zip entry
};

// The first document of `spine` that an encryption.xml of the container names as encrypted
// (that of the zip's root, or of a folder the book was zipped in, whose paths start there).
std::optional<EncryptedDocument> EncryptedSpineDocument(CZipArchive& zip,
                                                        const std::vector<EpubDocument>& spine);

}  // namespace tavolin
