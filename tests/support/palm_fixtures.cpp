#include "tests/support/palm_fixtures.h"

#include <algorithm>
#include <array>

namespace tavolin::test {
namespace {

constexpr size_t kRecordText = 4096;
constexpr uint32_t kNone = 0xFFFFFFFF;

void Put16(std::string& out, size_t at, uint32_t value) {
  out[at] = static_cast<char>(value >> 8);
  out[at + 1] = static_cast<char>(value);
}
void Put32(std::string& out, size_t at, uint32_t value) {
  Put16(out, at, value >> 16);
  Put16(out, at + 2, value & 0xFFFF);
}
void Append32(std::string& out, uint32_t value) {
  out.resize(out.size() + 4);
  Put32(out, out.size() - 4, value);
}

std::vector<std::string> TextRecords(std::string_view text, bool compressed) {
  std::vector<std::string> records;
  for (size_t at = 0; at < text.size(); at += kRecordText) {
    const std::string_view piece = text.substr(at, kRecordText);
    records.push_back(compressed ? PalmDocCompressed(piece) : std::string(piece));
  }
  return records;
}

// The 16 bytes that begin the first record of PalmDoc and MOBI alike.
std::string TextHeader(bool compressed, size_t length, size_t records, uint16_t encryption) {
  std::string header(16, '\0');
  Put16(header, 0, compressed ? 2 : 1);
  Put32(header, 4, static_cast<uint32_t>(length));
  Put16(header, 8, static_cast<uint32_t>(records));
  Put16(header, 10, kRecordText);
  Put16(header, 12, encryption);
  return header;
}

std::string Exth(const MobiBook& book) {
  std::string records;
  for (const auto& [tag, value] : book.exth) {
    Append32(records, tag);
    Append32(records, static_cast<uint32_t>(value.size() + 8));
    records += value;
  }
  std::string exth = "EXTH";
  const size_t padding = (4 - records.size() % 4) % 4;
  Append32(exth, static_cast<uint32_t>(12 + records.size() + padding));
  Append32(exth, static_cast<uint32_t>(book.exth.size()));
  return exth + records + std::string(padding, '\0');
}

// The MOBI header (264 bytes from "MOBI"), with the record numbers that the layout gives.
std::string MobiHeader(const MobiBook& book, size_t textRecords, size_t fdstRecord,
                       size_t firstFree) {
  std::string h(264, '\0');
  h.replace(0, 4, "MOBI");
  Put32(h, 4, 264);
  Put32(h, 8, 2);  // a book
  Put32(h, 12, book.encoding);
  Put32(h, 16, 0x1234);
  Put32(h, 20, book.kf8 ? 8 : 6);
  for (size_t at = 24; at < 64; at += 4) Put32(h, at, kNone);  // no dictionary indexes
  Put32(h, 64, static_cast<uint32_t>(firstFree));              // the first record after the text
  Put32(h, 76, 0x09);                                          // English
  Put32(h, 88, book.kf8 ? 8 : 6);
  Put32(h, 92, kNone);  // no image
  Put32(h, 112, book.exth.empty() ? 0 : 0x40);
  Put32(h, 148, kNone);
  Put32(h, 152, kNone);  // no DRM
  if (book.kf8) {
    Put32(h, 176, static_cast<uint32_t>(fdstRecord));
    Put32(h, 180, 2);  // flows: the text and the stylesheet
  } else {
    Put16(h, 176, 1);
    Put16(h, 178, static_cast<uint32_t>(textRecords));
    Put32(h, 180, 1);
  }
  for (size_t at : {184, 192, 208}) Put32(h, at, kNone);            // FCIS, FLIS, SRCS
  for (size_t at : {228, 232, 236, 240, 244}) Put32(h, at, kNone);  // NCX, fragments, ...
  if (book.kf8 && !book.index.empty()) {
    Put32(h, 232, static_cast<uint32_t>(fdstRecord + 1));  // the fragments
    Put32(h, 236, static_cast<uint32_t>(fdstRecord + 1));  // the skeleton
  }
  return h;
}

}  // namespace

std::string PalmDatabaseBytes(const std::string& name, const std::string& type,
                              const std::string& creator, const std::vector<std::string>& records) {
  std::string out(78, '\0');
  out.replace(0, std::min<size_t>(name.size(), 31), name.substr(0, 31));
  out.replace(60, 4, type.substr(0, 4));
  out.replace(64, 4, creator.substr(0, 4));
  Put16(out, 76, static_cast<uint32_t>(records.size()));
  size_t offset = 78 + 8 * records.size() + 2;
  for (size_t i = 0; i < records.size(); ++i) {
    Append32(out, static_cast<uint32_t>(offset));
    Append32(out, static_cast<uint32_t>(2 * i));  // attributes 0, unique id
    offset += records[i].size();
  }
  out += std::string(2, '\0');
  for (const std::string& record : records) out += record;
  return out;
}

std::string PalmDocCompressed(std::string_view text) {
  std::string out;
  std::array<int, 4096> last;  // the last position of each three-byte hash
  last.fill(-1);
  auto hash = [&](size_t at) {
    return (static_cast<unsigned char>(text[at]) * 31u * 31u +
            static_cast<unsigned char>(text[at + 1]) * 31u +
            static_cast<unsigned char>(text[at + 2])) %
           4096u;
  };
  for (size_t i = 0; i < text.size();) {
    if (i + 3 <= text.size()) {
      const int before = last[hash(i)];
      last[hash(i)] = static_cast<int>(i);
      size_t length = 0;
      if (before >= 0 && i - before <= 2047)
        while (length < 10 && i + length < text.size() && text[before + length] == text[i + length])
          ++length;
      if (length >= 3) {
        const unsigned pair = 0x8000 | static_cast<unsigned>(i - before) << 3 | (length - 3);
        out += static_cast<char>(pair >> 8);
        out += static_cast<char>(pair & 0xFF);
        i += length;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == ' ' && next >= 0x40 && next <= 0x7F) {
      out += static_cast<char>(next ^ 0x80);
      i += 2;
    } else if ((c >= 0x01 && c <= 0x08) || c >= 0x80) {
      out += '\x01';
      out += static_cast<char>(c);
      ++i;
    } else {
      out += static_cast<char>(c);
      ++i;
    }
  }
  return out;
}

std::string PalmDocBytes(const std::string& name, std::string_view text, bool compressed) {
  std::vector<std::string> records = TextRecords(text, compressed);
  records.insert(records.begin(), TextHeader(compressed, text.size(), records.size(), 0));
  return PalmDatabaseBytes(name, "TEXt", "REAd", records);
}

std::string MobiBytes(const MobiBook& book) {
  const std::string text = book.kf8 ? book.html + book.css : book.html;
  std::vector<std::string> records = TextRecords(text, book.compressed);
  const size_t textRecords = records.size();
  size_t fdstRecord = kNone;
  if (book.kf8) {
    std::string fdst = "FDST";
    Append32(fdst, 12);
    Append32(fdst, 2);
    for (uint32_t at :
         {0u, static_cast<uint32_t>(book.html.size()), static_cast<uint32_t>(book.html.size()),
          static_cast<uint32_t>(text.size())})
      Append32(fdst, at);
    fdstRecord = textRecords + 1;
    records.push_back(fdst);
    records.insert(records.end(), book.index.begin(), book.index.end());
  }
  records.push_back(std::string("\xE9\x8E\x0D\x0A", 4));  // the end-of-file record
  std::string first = TextHeader(book.compressed, text.size(), textRecords, book.encryption);
  first += MobiHeader(book, textRecords, fdstRecord, textRecords + 1);
  if (!book.exth.empty()) first += Exth(book);
  Put32(first, 84, static_cast<uint32_t>(first.size()));  // where the full name is
  Put32(first, 88, static_cast<uint32_t>(book.fullName.size()));
  first += book.fullName + std::string(4 - book.fullName.size() % 4, '\0');
  records.insert(records.begin(), first);
  return PalmDatabaseBytes(book.name, "BOOK", "MOBI", records);
}

}  // namespace tavolin::test
