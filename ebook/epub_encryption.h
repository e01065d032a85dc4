// Whether an EPUB is protected by DRM. Its META-INF/encryption.xml lists the resources that are
// encrypted: fonts only (an obfuscation that readers undo, the text untouched), or the text's
// own documents, which are then ciphertext that no reader without the key can read.
#pragma once

#include <string>
#include <vector>

#include "ebook/epub_package.h"
#include "ebook/zip_archive.h"

namespace tavolin {

// The first document of `spine` that the container's META-INF/encryption.xml names as
// encrypted; empty when there is none, or no such file.
std::string EncryptedSpineDocument(CZipArchive& zip, const std::vector<EpubDocument>& spine);

}  // namespace tavolin
