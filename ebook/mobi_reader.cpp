#include "ebook/mobi_reader.h"

#include <mobi.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "ebook/html_reader.h"
#include "ebook/html_walker.h"
#include "ebook/palm_database.h"
#include "ebook/style_sheet.h"
#include "ebook/whole_file.h"
#include "platform/binary_file.h"
#include "platform/failure.h"
#include "platform/text_codec.h"

namespace tavolin {
namespace {

struct MobiDataDeleter {
  void operator()(MOBIData* m) const { mobi_free(m); }
};
struct MobiRawmlDeleter {
  void operator()(MOBIRawml* rawml) const { mobi_free_rawml(rawml); }
};
struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

// libmobi makes room for this many bytes of text per declared text record, at most.
constexpr uint64_t kLargestTextRecord = 8192;

std::string MobiError(MOBI_RET ret) {
  switch (ret) {
    case MOBI_DATA_CORRUPT:
    case MOBI_BUFFER_END:
      return "its records are damaged";
    case MOBI_FILE_UNSUPPORTED:
      return "libmobi does not read this kind of document";
    case MOBI_FILE_ENCRYPTED:
      return "it is protected by DRM";
    case MOBI_MALLOC_FAILED:
      return "there is not enough memory";
    default:
      return "libmobi failed (error " + std::to_string(static_cast<int>(ret)) + ")";
  }
}

bool IsCp1252(const MOBIData* m) {
  return m->mh && m->mh->text_encoding && *m->mh->text_encoding == MOBI_CP1252;
}

// A name from the book's headers as UTF-8: in the book's code page, and taken as CP1252 when
// it is no UTF-8 (old books write their names so whatever the text's encoding).
std::string HeaderText(std::string_view bytes, bool cp1252) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::string utf8(bytes);
  if (cp1252 || !IsValidUtf8(bytes)) {
    TextCodec codec("UTF-8", "CP1252");
    if (codec.IsOpen()) utf8 = codec.ConvertReplacing(bytes, "\xEF\xBF\xBD");
  }
  return CollapseSpace(utf8);
}

BookTitle MobiTitle(const MOBIData* m) {
  BookTitle book;
  const bool cp1252 = IsCp1252(m);
  for (const MOBIExthHeader* record = m->eh; record; record = record->next) {
    if (!record->data) continue;
    const std::string_view value(static_cast<const char*>(record->data), record->size);
    if (record->tag == EXTH_UPDATEDTITLE && book.title.empty())
      book.title = HeaderText(value, cp1252);
    if (record->tag == EXTH_AUTHOR) {
      std::string author = HeaderText(value, cp1252);
      if (!author.empty()) book.authors.push_back(std::move(author));
    }
  }
  if (book.title.empty() && m->mh && m->mh->full_name)
    book.title = HeaderText(m->mh->full_name, cp1252);
  if (book.title.empty() && m->ph) book.title = HeaderText(m->ph->name, true);
  return book;
}

// The checks that libmobi leaves to its caller: DRM, and the room that the text records'
// declared count and size make it take, against the book's records and the limits.
bool CheckTextRecords(const MOBIData* m, const std::string& path, const ZipLimits& limits,
                      size_t records, std::string* failure) {
  if (!m->rh) return Fail(failure, path + " is not a MOBI book: its first record is damaged");
  if (m->rh->encryption_type != MOBI_ENCRYPTION_NONE)
    return Fail(failure, path + " is protected by DRM (encryption type " +
                             std::to_string(m->rh->encryption_type) +
                             "), which cannot be read; only books without DRM are");
  const uint64_t count = m->rh->text_record_count;
  if (count == 0 || count >= records)
    return Fail(failure, path + " is damaged: it declares " + std::to_string(count) +
                             " text records of its " + std::to_string(records));
  const uint64_t room = std::max<uint64_t>(
      count * std::max<uint64_t>(m->rh->text_record_size, kLargestTextRecord), m->rh->text_length);
  if (room > limits.entryBytes)
    return Fail(failure, path + " declares more than " + std::to_string(limits.entryBytes >> 20) +
                             " MB of text, more than an e-book may be");
  return true;
}

uint32_t Be32At(const MOBIPdbRecord* record, size_t at) {
  const unsigned char* p = record->data + at;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool IsIndexRecord(const MOBIPdbRecord* record, size_t least) {
  return record && record->data && record->size >= least &&
         std::memcmp(record->data, "INDX", 4) == 0;
}

// The checks of a KF8 index (its skeleton's, its fragments') that libmobi leaves out: it sizes
// its array of entries by the total that the first record declares, fills it by the counts of
// the records that follow, and reads the fragments up to that total. Every count must fit the
// records that hold it, and the counts must add up to the total.
bool IndexIsSound(const MOBIData* m, const uint32_t* index) {
  if (!index || *index == MOBI_NOTSET) return true;
  const size_t first = *index + mobi_get_kf8offset(m);
  const MOBIPdbRecord* meta = mobi_get_record_by_seqnumber(m, first);
  if (!IsIndexRecord(meta, 56)) return false;
  const uint32_t records = Be32At(meta, 24);
  const uint32_t total = Be32At(meta, 36);
  const uint32_t header = Be32At(meta, 4);
  if (header > meta->size || records > 0xFFFF) return false;
  // The tag table after the header, whose declared length libmobi allocates by.
  if (meta->size >= header + 8 && std::memcmp(meta->data + header, "TAGX", 4) == 0 &&
      Be32At(meta, header + 4) > meta->size - header)
    return false;
  uint64_t entries = 0;
  const MOBIPdbRecord* record = meta;
  for (uint32_t i = 0; i < records; ++i) {
    record = record->next;
    if (!IsIndexRecord(record, 28)) return false;
    const uint64_t idxt = Be32At(record, 20);
    const uint64_t count = Be32At(record, 24);
    if (idxt + 4 + 2 * count > record->size) return false;
    entries += count;
  }
  return entries == total;
}

// libmobi's reading of the file's bytes, which ReadPalmDatabase has checked.
bool LoadMobi(std::string& bytes, const std::string& path, const ZipLimits& limits,
              std::unique_ptr<MOBIData, MobiDataDeleter>& m, std::string* failure) {
  PalmDatabase database;
  std::string why;
  if (!ReadPalmDatabase(bytes, database, &why))
    return Fail(failure, path + " is not a MOBI book: " + why);
  const std::string_view first = database.RecordBytes(bytes, 0);
  if (first.size() < 20 || first.substr(16, 4) != "MOBI")
    return Fail(failure, path + " is not a MOBI book: its first record holds no MOBI header");
  m.reset(mobi_init());
  std::unique_ptr<FILE, FileCloser> file(fmemopen(bytes.data(), bytes.size(), "rb"));
  if (!m || !file) return Fail(failure, "cannot read " + path + ": there is not enough memory");
  const MOBI_RET ret = mobi_load_file(m.get(), file.get());
  if (ret != MOBI_SUCCESS) return Fail(failure, path + " cannot be read: " + MobiError(ret));
  for (const MOBIData* part = m.get(); part; part = part->next == m.get() ? nullptr : part->next)
    if (!CheckTextRecords(part, path, limits, database.records.size(), failure)) return false;
  if (mobi_is_kf8(m.get()) && m->mh &&
      !(IndexIsSound(m.get(), m->mh->skeleton_index) &&
        IndexIsSound(m.get(), m->mh->fragment_index)))
    return Fail(failure,
                path + " is damaged: its index of the book's parts does not fit its records");
  return true;
}

// The stylesheets of a KF8 book, which its parts link; they apply to every part.
CStyleSheet BookStyles(const MOBIRawml* rawml) {
  CStyleSheet sheet;
  for (const MOBIPart* part = rawml->flow; part; part = part->next)
    if (part->type == T_CSS && part->data)
      sheet.Add(std::string_view(reinterpret_cast<const char*>(part->data), part->size));
  return sheet;
}

}  // namespace

bool IsMobi(const FormatProbe& probe) {
  const std::string& head = probe.Head();
  if (!LooksLikePalmDatabase(head)) return false;
  const std::string codes = head.substr(60, 8);
  if (codes == "BOOKMOBI") return true;
  if (codes != "TEXtREAd") return false;
  // The first record's MOBI header may lie past the head, after a long record list.
  const auto* p = reinterpret_cast<const unsigned char*>(head.data() + kPalmHeaderBytes);
  const uint32_t first = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  char magic[4] = {};
  int error = 0;
  const int fd = OpenRegularFile(probe.Path(), error);
  if (fd < 0) return false;
  const bool read = ReadAt(fd, uint64_t{first} + 16, magic, sizeof magic, error) == sizeof magic;
  close(fd);
  return read && std::memcmp(magic, "MOBI", 4) == 0;
}

bool ReadMobiBook(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
                  EbookInfo& info, bool infoOnly, std::string* failure) {
  std::string bytes;
  if (!ReadWholeFile(path, options.limits.totalBytes, bytes, failure)) return false;
  std::unique_ptr<MOBIData, MobiDataDeleter> m;
  if (!LoadMobi(bytes, path, options.limits, m, failure)) return false;
  const BookTitle book = MobiTitle(m.get());
  info.title = book.title;
  info.authors = book.authors;
  if (infoOnly) return true;
  writer.Header(book);
  std::unique_ptr<MOBIRawml, MobiRawmlDeleter> rawml(mobi_init_rawml(m.get()));
  if (!rawml) return Fail(failure, "cannot read " + path + ": there is not enough memory");
  // Without the rebuilt links, table of contents and package file, which the text needs not.
  const MOBI_RET ret = mobi_parse_rawml_opt(rawml.get(), m.get(), false, false, false);
  if (ret != MOBI_SUCCESS) return Fail(failure, path + " cannot be read: " + MobiError(ret));
  const CStyleSheet sheet = BookStyles(rawml.get());
  const bool kf8 = mobi_is_rawml_kf8(rawml.get());
  // KF8's text is UTF-8, and libmobi gives a CP1252 book's as UTF-8 too; a book of another
  // declared encoding is found out as an HTML page's is.
  const bool declared = m->mh && m->mh->text_encoding;  // CP1252 or UTF-8, all libmobi knows
  const std::string encoding = kf8 || declared ? "UTF-8" : "";
  std::string markup, stop;
  CWarnings warnings;
  for (const MOBIPart* part = rawml->markup; part && !writer.Failed(); part = part->next) {
    if (part->type != T_HTML || !part->data) continue;
    markup.assign(reinterpret_cast<const char*>(part->data), part->size);
    std::erase(markup, '\0');  // padding that some books leave in their text records
    XmlDocPtr doc = kf8 ? ParseXhtmlBytes(markup, encoding, path, warnings, stop)
                        : ParseHtmlBytes(markup, encoding, path, warnings, stop);
    if (!stop.empty()) return Fail(failure, path + " cannot be read whole: " + stop);
    if (doc) WriteHtmlText(doc.get(), writer, &sheet);
  }
  info.warnings = warnings.Lines();
  return true;
}

}  // namespace tavolin
