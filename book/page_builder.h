// What the page index of a book file is held to, and the failed end of a book: the layout's
// window, the index's limits, and FailPages. A book is laid out while its text is read
// (CPageCutter); tests/book/reference_pages.h keeps the builder that laid a written book out
// again, as the reference the cutter is checked against.
#pragma once

#include <string>

#include "font/code_page.h"
#include "model/progress_reporter.h"

namespace tavolin {

inline constexpr int kPageWindowSize = 1280;  // LayOutPage sees at most this many bytes
inline constexpr int kIndexBlockEntries = 768;
inline constexpr uint16_t kScreenSize = 160;

// The directory of a book file: messages about writing the (temporary) file name it, the file
// system that is full, not the file.
std::string BookFileDirectory(const std::string& path);
// Why a PageIndex of `pages` pages whose last entry ends at file offset `end` breaks a limit
// of the format; empty when it does not.
std::string PageIndexLimitReason(uint32_t pages, uint64_t end);

// Ends a book file whose head could not be written as asked: the BookmarkBlock goes where the
// head places it with status 0xFFFF (when the head can be read and that place is within what a
// book file may be), and `failure`, when given, receives `reason`. Returns false.
bool FailPages(const std::string& builtPath, CodePage codePage, ProgressReporter& reporter,
               const std::string& reason, std::string* failure = nullptr);

}  // namespace tavolin
