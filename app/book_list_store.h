// The book list as the window keeps it from one run to the next: one text, one line a book with
// its settings (not its built file, which lives no longer than the run).
#pragma once

#include <string>
#include <vector>

#include "model/book_list.h"

namespace tavolin {

// The books in list order: for each its source path, code page, name, font family and font,
// input encoding, reflow and simplified settings.
std::string StoredBookList(const CBookList& books);

// The books a StoredBookList text holds, not built and not examined, in their order; a line
// that is not one of them (a text of another version, damaged) is passed over.
std::vector<CBookEntry> BooksOfStoredList(const std::string& stored);

}  // namespace tavolin
