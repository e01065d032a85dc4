// The ordered list of books that the main window owns; indexes equal the rows of the list view.
#pragma once

#include <string>
#include <vector>

#include "model/book_entry.h"

namespace tavolin {

class CBookList {
 public:
  int Append(const CBookEntry& entry);
  // Deletes the entry's built file (failure ignored) and removes the entry.
  void RemoveAt(int index);
  // Stores an edited entry; true when something changed (the built file is then deleted).
  bool ApplyEdit(int index, const CBookEntry& entry);
  // The entries in a new order: the one at order[0] first, then order[1], ...; `order` holds
  // each index once.
  void Reorder(const std::vector<int>& order);
  // Deletes every built file (failures ignored); the entries stay.
  void DeleteBuiltFiles();
  int Count() const { return static_cast<int>(entries_.size()); }
  CBookEntry& At(int index) { return entries_.at(static_cast<size_t>(index)); }
  const CBookEntry& At(int index) const { return entries_.at(static_cast<size_t>(index)); }

 private:
  std::vector<CBookEntry> entries_;
};

// The string resource id of a code page's label: 103, 104, 105, and 102 for 0 and every other.
int CodePageLabel(CodePage codePage);

}  // namespace tavolin
