// A Palm database (PDB, PRC): the container that MOBI books, PalmDoc texts and the books of
// other handheld readers come in. A 78-byte header (the database's name, its type and creator
// codes) and a list of record offsets; each record runs to the next one's offset, the last to
// the end of the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavolin {

inline constexpr size_t kPalmHeaderBytes = 78;

struct PalmDatabase {
  std::string name;     // up to its first NUL, in the database's own bytes
  std::string type;     // four characters: "BOOK", "TEXt", "PNRd", ...
  std::string creator;  // four characters: "MOBI", "REAd", "PPrs", ...
  struct Record {
    uint32_t offset = 0;
    uint32_t size = 0;
  };
  std::vector<Record> records;

  // The bytes of record `index` inside `file` (the whole database); empty past the last.
  std::string_view RecordBytes(std::string_view file, size_t index) const;
};

// Reads the header and the record list of `file`, checking that every record lies inside the
// file, after the list and in order, so that no record read can leave the file. False with the
// cause in *why ("the record list runs past the end of the file").
bool ReadPalmDatabase(std::string_view file, PalmDatabase& database, std::string* why);

// Whether `head` (the first bytes of a file) is a Palm database's header whose type and
// creator codes are those of a book format known here (MOBI, PalmDoc and the refused ones).
bool IsKnownPalmBook(std::string_view head);

// Whether `head` looks like a Palm database header of any type: printable type and creator
// codes, at least one record, its first record after the record list.
bool LooksLikePalmDatabase(std::string_view head);

// What a database of these codes is, for the user: "a MOBI book", "a PalmDoc text", "an
// eReader PDB", "a Plucker PDB", ..., "a PDB of type XXXX and creator YYYY".
std::string PalmKindPhrase(const std::string& type, const std::string& creator);

}  // namespace tavolin
