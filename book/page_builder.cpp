#include "book/page_builder.h"

#include <fcntl.h>

#include <algorithm>
#include <filesystem>

#include "book/book_format.h"
#include "platform/binary_file.h"

namespace tavolin {

std::string BookFileDirectory(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

std::string PageIndexLimitReason(uint32_t pages, uint64_t end) {
  if (pages > kMaxPageCount)
    return "the book would have more than " + std::to_string(kMaxPageCount) +
           " pages, the most a book file can index";
  if (end >= kBookFileSizeLimit) return BookTooLargeReason(end);
  return "";
}

bool FailPages(const std::string& builtPath, CodePage codePage, ProgressReporter& reporter,
               const std::string& reason, std::string* failure) {
  int error = 0;
  const UniqueFd fd = OpenFile(builtPath, O_RDWR, error);
  const BookHead head = fd.IsOpen() ? ReadBookHead(fd.Get()) : BookHead{};
  if (fd.IsOpen() && head.status == BookHead::Status::kOk) {
    // The failed block goes to T + C even when the file is cut short before it, but a length
    // field that points past what any book file can be (a damaged head) must not stretch the
    // file to gigabytes of hole for it.
    const uint64_t blockPosition = uint64_t{head.sectionOffset} + head.sectionLength;
    const int64_t fileLength = FileLength(fd.Get(), error);
    if (blockPosition <= static_cast<uint64_t>(std::max<int64_t>(fileLength, 0)) ||
        blockPosition + kBookmarkBlockSize < kBookFileSizeLimit) {
      const std::string block = BookmarkBlockBytes(codePage, kStatusFailed, 0);
      WriteAt(fd.Get(), blockPosition, block.data(), block.size(), error);
    }
  }
  reporter.Finish();
  if (failure) *failure = reason;
  return false;
}

}  // namespace tavolin
