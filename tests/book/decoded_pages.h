// The check that a book's pages, laid out while its text was encoded, are those that laying the
// text out again from the stream decoded back gives: for the book tests and the fuzz targets,
// on every book they build. Header only, so that the fuzz targets include it too.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "book/book_format.h"
#include "model/progress_reporter.h"
#include "platform/binary_file.h"
#include "platform/temp_file.h"
#include "tests/book/reference_pages.h"

namespace tavolin::test {

// Empty when the book file `bytes` keeps every byte after the reference BuildPages lays its pages
// out again from its compressed text, in the code page of its block and the font its head names:
// the BookmarkBlock, the status and the PageIndex. Otherwise what differs.
inline std::string DecodedPagesMismatch(const std::string& bytes) {
  const TempFile copy = CreateTempFile();
  if (copy.path.empty()) return "no temporary file for the copy";
  int error = 0;
  std::string result;
  BookHead head;
  CodePage codePage = 0;
  {
    UniqueFd fd = OpenFile(copy.path, O_RDWR | O_TRUNC, error);
    if (fd.IsOpen() && WriteAt(fd.Get(), 0, bytes.data(), bytes.size(), error))
      head = ReadBookHead(fd.Get());
    const uint64_t sectionEnd = uint64_t{head.sectionOffset} + head.sectionLength;
    if (!head.Ok() || head.sectionOffset == 0 || sectionEnd + 2 > bytes.size() ||
        ftruncate(fd.Get(), static_cast<off_t>(sectionEnd)) != 0) {
      result = "the book file has no whole head, section and block";
    } else {
      codePage = GetLe16(reinterpret_cast<const uint8_t*>(bytes.data()) + sectionEnd);
    }
  }
  if (result.empty()) {
    NullProgressReporter quiet;
    BuildPages(copy.path, codePage, head.fontFamily, head.fontName, quiet);
    std::string rebuilt;
    int readError = 0;
    UniqueFd in = OpenFile(copy.path, O_RDONLY, readError);
    const int64_t length = in.IsOpen() ? FileLength(in.Get(), readError) : -1;
    rebuilt.resize(static_cast<size_t>(std::max<int64_t>(length, 0)));
    if (length < 0 || ReadAt(in.Get(), 0, rebuilt.data(), rebuilt.size(), readError) != length) {
      result = "the rebuilt copy does not read back";
    } else if (rebuilt != bytes) {
      size_t at = 0;
      while (at < rebuilt.size() && at < bytes.size() && rebuilt[at] == bytes[at]) ++at;
      result = "the pages of the decoded text differ from byte " + std::to_string(at) + " (" +
               std::to_string(bytes.size()) + " bytes built, " + std::to_string(rebuilt.size()) +
               " laid out again)";
    }
  }
  unlink(copy.path.c_str());
  return result;
}

}  // namespace tavolin::test
