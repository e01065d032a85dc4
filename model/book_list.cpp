#include "model/book_list.h"

#include <cstdio>

#include "model/string_table.h"
#include "platform/temp_file.h"

namespace tavolin {

namespace {
void DeleteFileQuietly(const std::string& path) {
  if (!path.empty()) RemoveTempFile(path);  // a file that stays is not reported
}
}  // namespace

int CBookList::Append(const CBookEntry& entry) {
  entries_.push_back(entry);
  return Count() - 1;
}

void CBookList::RemoveAt(int index) {
  if (index < 0 || index >= Count()) return;
  DeleteFileQuietly(entries_[static_cast<size_t>(index)].builtPath);
  entries_.erase(entries_.begin() + index);
}

bool CBookList::ApplyEdit(int index, const CBookEntry& entry) {
  if (index < 0 || index >= Count()) return false;
  CBookEntry& stored = entries_[static_cast<size_t>(index)];
  if (stored.sourcePath == entry.sourcePath && stored.codePage == entry.codePage &&
      stored.bookName == entry.bookName && stored.fontFamily == entry.fontFamily &&
      stored.fontName == entry.fontName && stored.inputEncoding == entry.inputEncoding &&
      stored.reflow == entry.reflow && stored.simplified == entry.simplified) {
    return false;  // the built file stays valid
  }
  DeleteFileQuietly(stored.builtPath);
  stored.sourcePath = entry.sourcePath;
  stored.codePage = entry.codePage;
  stored.bookName = entry.bookName;
  stored.fontFamily = entry.fontFamily;
  stored.fontName = entry.fontName;
  stored.inputEncoding = entry.inputEncoding;
  stored.reflow = entry.reflow;
  stored.simplified = entry.simplified;
  stored.builtPath.clear();
  stored.buildFailure.clear();
  stored.conversion = {};
  return true;
}

void CBookList::Reorder(const std::vector<int>& order) {
  if (order.size() != entries_.size()) return;
  std::vector<CBookEntry> reordered;
  reordered.reserve(entries_.size());
  for (int index : order) reordered.push_back(std::move(entries_.at(static_cast<size_t>(index))));
  entries_ = std::move(reordered);
}

void CBookList::DeleteBuiltFiles() {
  // The paths are emptied too: a second call must not remove a file that has since been
  // created under a reused temporary name.
  for (CBookEntry& entry : entries_) {
    DeleteFileQuietly(entry.builtPath);
    entry.builtPath.clear();
    entry.buildFailure.clear();
    entry.conversion = {};
  }
}

// The labels are numbered in code-page order, so that a code page's row is all it needs.
static_assert(kIdsCyrillic == kIdsLatin1 + kCyrillic && kIdsGb2312 == kIdsLatin1 + kGb2312 &&
              kIdsLatin2 == kIdsLatin1 + kLatin2);

int CodePageLabel(CodePage codePage) {
  return FindCodePage(codePage) ? kIdsLatin1 + codePage : kIdsLatin1;
}

}  // namespace tavolin
