#include "app/book_list_store.h"

#include <charconv>

namespace tavolin {

namespace {

// The first line names the form, so that a later one can be told apart.
constexpr const char* kHeading = "tavolin books 1";
constexpr size_t kFields = 8;

// Tabs and line ends separate the fields and the books; a backslash escapes them in a value.
std::string Escaped(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// The fields of one line, unescaped.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char next = line[++i];
      fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

bool ParseCodePageValue(const std::string& text, CodePage& codePage) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), codePage);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string StoredBookList(const CBookList& books) {
  std::string out = std::string(kHeading) + "\n";
  for (int i = 0; i < books.Count(); ++i) {
    const CBookEntry& book = books.At(i);
    const std::string fields[kFields] = {
        book.sourcePath,         std::to_string(book.codePage),
        book.bookName,           book.fontFamily,
        book.fontName,           book.inputEncoding,
        book.reflow ? "1" : "0", SimplifiedChineseWord(book.simplified)};
    for (size_t f = 0; f < kFields; ++f) out += (f ? "\t" : "") + Escaped(fields[f]);
    out += "\n";
  }
  return out;
}

std::vector<CBookEntry> BooksOfStoredList(const std::string& stored) {
  std::vector<CBookEntry> books;
  size_t start = 0;
  bool heading = true;
  while (start < stored.size()) {
    size_t end = stored.find('\n', start);
    if (end == std::string::npos) end = stored.size();
    const std::string line = stored.substr(start, end - start);
    start = end + 1;
    if (heading) {
      if (line != kHeading) return books;  // another form: nothing of it is guessed at
      heading = false;
      continue;
    }
    const std::vector<std::string> f = Fields(line);
    CBookEntry book;
    if (f.size() != kFields || f[0].empty() || !ParseCodePageValue(f[1], book.codePage) ||
        !ParseSimplifiedChinese(f[7], book.simplified) || (f[6] != "0" && f[6] != "1")) {
      continue;
    }
    book.sourcePath = f[0];
    book.bookName = f[2];
    book.fontFamily = f[3];
    book.fontName = f[4];
    book.inputEncoding = f[5].empty() ? kInputEncodingAuto : f[5];
    book.reflow = f[6] == "1";
    books.push_back(std::move(book));
  }
  return books;
}

}  // namespace tavolin
