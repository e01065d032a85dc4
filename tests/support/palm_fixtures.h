// Small Palm databases made by the tests: PalmDoc texts and MOBI books (MOBI 6, and KF8 with
// its text and stylesheet as two flows of one part), written from scratch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavolin::test {

// A Palm database of these codes ("BOOK", "MOBI") holding `records` in order.
std::string PalmDatabaseBytes(const std::string& name, const std::string& type,
                              const std::string& creator, const std::vector<std::string>& records);

// PalmDoc's compression of one record's text: copies of earlier bytes, a space joined to the
// letter after it, and runs of bytes that need it marked as literal.
std::string PalmDocCompressed(std::string_view text);

// A PalmDoc text (TEXt/REAd) of these bytes, in records of 4096 bytes, compressed or stored.
std::string PalmDocBytes(const std::string& name, std::string_view text, bool compressed = true);

struct MobiBook {
  std::string name = "Book";                           // the database's name
  std::string fullName;                                // the MOBI header's full name
  std::vector<std::pair<uint32_t, std::string>> exth;  // EXTH records: tag, value
  std::string html;  // the text: MOBI 6's document, or KF8's first flow
  std::string css;   // KF8 only: the stylesheet flow
  bool kf8 = false;
  uint32_t encoding = 65001;  // 1252 or 65001
  uint16_t encryption = 0;
  bool compressed = true;
  // KF8 only: records that the header names as the skeleton's and the fragments' index.
  std::vector<std::string> index;
};

std::string MobiBytes(const MobiBook& book);

}  // namespace tavolin::test
