// The page builder: completes a book file with its BookmarkBlock and PageIndex, laying the
// text out page by page on the 160 x 160 screen from the text decoded back out of the file.
// A new book is laid out while it is read (CPageCutter); this is the path for a book file
// that is already written, and the reference the cutter is checked against.
#pragma once

#include <string>

#include "font/code_page.h"
#include "model/progress_reporter.h"

namespace tavolin {

inline constexpr int kPageWindowSize = 1280;  // LayOutPage sees at most this many bytes
inline constexpr int kIndexBlockEntries = 768;
inline constexpr uint16_t kScreenSize = 160;

// Completes the book file at `builtPath`, which WriteBookHead wrote up to the end of its
// CompressedSection. True when the BookmarkBlock and the PageIndex were written completely
// (status 0); otherwise the block carries status 0xFFFF and `failure`, when given, says why.
bool BuildPages(const std::string& builtPath, CodePage codePage, const std::string& fontFamily,
                const std::string& fontName, ProgressReporter& reporter,
                std::string* failure = nullptr);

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
