// Documents in an OLE compound file, which are not read but refused with what to do: an old
// binary Word document (.doc) and a DOCX encrypted with a password (whose package the compound
// file holds as its EncryptedPackage stream) look alike by their first bytes; the names in the
// file's directory tell them apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavolin {

// Whether the file starts with the compound file's signature (D0 CF 11 E0 A1 B1 1A E1).
bool IsOleFile(std::string_view head);

// The names of the streams and storages in the compound file's directory (as ASCII; other
// characters are "?"); empty when the directory cannot be read.
std::vector<std::string> OleEntryNames(const std::string& path);

// Always false, with one line in *failure naming the file, what it is and what to do.
bool RefuseOleDocument(const std::string& path, std::string* failure);

}  // namespace tavolin
