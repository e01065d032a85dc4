#include "ebook/palmdoc_reader.h"

#include <unistd.h>

#include "ebook/html_reader.h"
#include "ebook/mobi_reader.h"
#include "ebook/palm_database.h"
#include "ebook/whole_file.h"
#include "platform/binary_file.h"
#include "platform/failure.h"
#include "platform/text_codec.h"

namespace tavolin {
namespace {

constexpr uint16_t kStored = 1;
constexpr uint16_t kPalmDocCompressed = 2;
constexpr size_t kDetectionSample = 1 << 16;

uint16_t Be16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                               static_cast<unsigned char>(bytes[at + 1]));
}

uint32_t Be32(std::string_view bytes, size_t at) {
  return uint32_t{Be16(bytes, at)} << 16 | Be16(bytes, at + 2);
}

// The database's name as UTF-8, decoded as its text is; empty when it cannot be.
std::string NameOf(const PalmDatabase& database, const std::string& text,
                   const std::string& named) {
  const std::string encoding =
      !named.empty() ? named : HtmlEncoding(std::string_view(text).substr(0, kDetectionSample));
  TextCodec codec("UTF-8", encoding);
  std::string name = codec.IsOpen() ? codec.ConvertReplacing(database.name, "") : "";
  if (!IsValidUtf8(name)) name.clear();
  for (char& c : name)
    if (c == '_') c = ' ';  // names are often written with underscores for spaces
  return CollapseSpace(name);
}

bool ReadText(std::string_view file, const PalmDatabase& database, const std::string& path,
              const ZipLimits& limits, std::string& text, std::string* failure) {
  const std::string_view first = database.RecordBytes(file, 0);
  if (first.size() < 16)
    return Fail(failure, path + " is damaged: its first record is too short for a PalmDoc header");
  const uint16_t compression = Be16(first, 0);
  if (compression != kStored && compression != kPalmDocCompressed)
    return Fail(failure, path + " is a PalmDoc text of an unknown compression (" +
                             std::to_string(compression) + "), which is not read");
  if (Be32(first, 4) > limits.entryBytes)
    return Fail(failure, path + " declares more than " + std::to_string(limits.entryBytes >> 20) +
                             " MB of text, more than an e-book may be");
  const size_t count = std::min<size_t>(Be16(first, 8), database.records.size() - 1);
  for (size_t i = 1; i <= count; ++i) {
    const std::string_view record = database.RecordBytes(file, i);
    if (compression == kStored) {
      if (text.size() + record.size() > limits.entryBytes)
        return Fail(failure, path + " holds more than " + std::to_string(limits.entryBytes >> 20) +
                                 " MB of text, more than an e-book may be");
      text.append(record);
    } else if (!InflatePalmDocRecord(record, limits.entryBytes, text)) {
      return Fail(failure, path + " is damaged: its text record " + std::to_string(i) +
                               " does not decompress, or the text passes " +
                               std::to_string(limits.entryBytes >> 20) + " MB");
    }
  }
  return true;
}

}  // namespace

bool InflatePalmDocRecord(std::string_view record, uint64_t limit, std::string& out) {
  const size_t start = out.size();
  for (size_t i = 0; i < record.size();) {
    const auto c = static_cast<unsigned char>(record[i++]);
    if (out.size() + 10 > limit) return false;  // no step writes more than 10 bytes
    if (c >= 0x01 && c <= 0x08) {
      if (i + c > record.size()) return false;
      out.append(record.substr(i, c));
      i += c;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= 0xC0) {
      out += ' ';
      out += static_cast<char>(c ^ 0x80);
    } else {
      if (i >= record.size()) return false;
      const unsigned pair = (c << 8 | static_cast<unsigned char>(record[i++])) & 0x3FFF;
      const size_t distance = pair >> 3;
      const size_t length = (pair & 7) + 3;
      if (distance == 0 || distance > out.size() - start) return false;
      // Byte by byte: a copy may overlap the bytes it makes.
      for (size_t k = 0; k < length; ++k) out += out[out.size() - distance];
    }
  }
  return true;
}

bool IsPalmDoc(const FormatProbe& probe) {
  const std::string& head = probe.Head();
  return LooksLikePalmDatabase(head) && head.compare(60, 8, "TEXtREAd") == 0 && !IsMobi(probe);
}

bool IsOtherPalmBook(const FormatProbe& probe) {
  const std::string& head = probe.Head();
  if (!LooksLikePalmDatabase(head)) return false;
  const std::string codes = head.substr(60, 8);
  if (codes == "BOOKMOBI" || codes == "TEXtREAd") return false;
  return IsKnownPalmBook(head) || probe.HasExtension(".pdb") || probe.HasExtension(".prc");
}

bool ReadPalmDocText(const std::string& path, const EbookReadOptions& options,
                     const TextPieceSink& sink, EbookInfo& info, bool infoOnly,
                     std::string* failure) {
  std::string file;
  if (!ReadWholeFile(path, options.limits.totalBytes, file, failure)) return false;
  PalmDatabase database;
  std::string why;
  if (!ReadPalmDatabase(file, database, &why))
    return Fail(failure, path + " is not a PalmDoc text: " + why);
  std::string text;
  if (!ReadText(file, database, path, options.limits, text, failure)) return false;
  file.clear();
  info.title = NameOf(database, text, options.encoding);
  if (infoOnly || text.empty() || sink(text)) return true;
  return Fail(failure, "cannot write the text of " + path + ": the output failed");
}

bool RefusePalmBook(const std::string& path, const EbookReadOptions&, CTextWriter&, EbookInfo&,
                    bool, std::string* failure) {
  int error = 0;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return Fail(failure, "cannot read " + path + ": " + ErrorText(error));
  char head[kPalmHeaderBytes];
  const bool read = ReadAt(fd, 0, head, sizeof head, error) == static_cast<int64_t>(sizeof head);
  close(fd);
  if (!read) return Fail(failure, path + " is shorter than a PDB header");
  return Fail(failure, path + " is " +
                           PalmKindPhrase(std::string(head + 60, 4), std::string(head + 64, 4)) +
                           ", which is not read; convert it to EPUB or to a text first");
}

}  // namespace tavolin
