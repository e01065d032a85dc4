#include "ebook/palm_database.h"

#include <cstring>

namespace tavolin {
namespace {

constexpr size_t kTypeAt = 60;
constexpr size_t kCountAt = 76;
constexpr size_t kRecordEntryBytes = 8;

uint32_t Be32(std::string_view bytes, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint16_t Be16(std::string_view bytes, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

bool IsCode(std::string_view code) {
  for (char c : code)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

struct KnownKind {
  const char* codes;  // type then creator
  const char* phrase;
};

// The type and creator codes of the handheld book formats that people still have.
constexpr KnownKind kKnownKinds[] = {
    {"BOOKMOBI", "a MOBI book"},    {"TEXtREAd", "a PalmDoc text"}, {"PNRdPPrs", "an eReader PDB"},
    {"PNPdPPrs", "an eReader PDB"}, {"DataPlkr", "a Plucker PDB"},  {"zTXTGPlm", "a zTXT PDB"},
    {"ToGoToGo", "an iSilo PDB"},   {"SDocSilX", "an iSilo PDB"},   {"TEXtTlDc", "a TealDoc PDB"},
};

const KnownKind* FindKind(std::string_view codes) {
  for (const KnownKind& kind : kKnownKinds)
    if (codes == kind.codes) return &kind;
  return nullptr;
}

}  // namespace

std::string_view PalmDatabase::RecordBytes(std::string_view file, size_t index) const {
  if (index >= records.size()) return {};
  return file.substr(records[index].offset, records[index].size);
}

bool ReadPalmDatabase(std::string_view file, PalmDatabase& database, std::string* why) {
  auto fail = [&](const char* cause) {
    if (why) *why = cause;
    return false;
  };
  if (file.size() < kPalmHeaderBytes) return fail("the file is shorter than a PDB header");
  database = PalmDatabase();
  database.name.assign(file.data(), strnlen(file.data(), 32));
  database.type.assign(file.substr(kTypeAt, 4));
  database.creator.assign(file.substr(kTypeAt + 4, 4));
  const size_t count = Be16(file, kCountAt);
  if (count == 0) return fail("the PDB holds no record");
  const size_t listEnd = kPalmHeaderBytes + count * kRecordEntryBytes;
  if (listEnd > file.size()) return fail("the record list runs past the end of the file");
  database.records.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t offset = Be32(file, kPalmHeaderBytes + i * kRecordEntryBytes);
    if (offset < listEnd || offset > file.size()) return fail("a record lies outside the file");
    if (i > 0 && offset < database.records[i - 1].offset)
      return fail("the records are out of order");
    database.records[i].offset = offset;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint32_t end =
        i + 1 < count ? database.records[i + 1].offset : static_cast<uint32_t>(file.size());
    database.records[i].size = end - database.records[i].offset;
  }
  return true;
}

bool IsKnownPalmBook(std::string_view head) {
  return LooksLikePalmDatabase(head) && FindKind(head.substr(kTypeAt, 8)) != nullptr;
}

bool LooksLikePalmDatabase(std::string_view head) {
  if (head.size() < kPalmHeaderBytes + kRecordEntryBytes) return false;
  if (!IsCode(head.substr(kTypeAt, 8))) return false;
  const size_t count = Be16(head, kCountAt);
  return count > 0 && Be32(head, kPalmHeaderBytes) >= kPalmHeaderBytes + count * kRecordEntryBytes;
}

std::string PalmKindPhrase(const std::string& type, const std::string& creator) {
  if (const KnownKind* kind = FindKind(type + creator)) return kind->phrase;
  return "a PDB of type " + type + " and creator " + creator;
}

}  // namespace tavolin
