/*
 * Keeps loaded records in fixed data areas, found by binary search in a key-sorted index and
 * ordered by use in a doubly linked list of slots. A lookup moves a hit to the list's tail; a miss
 * loads into a free area or the head's, then updates both structures. The vectors keep their size,
 * so returned pointers stay valid, but a later miss may overwrite what they point to.
 */
#include "font/glyph_cache.h"

#include <algorithm>

namespace tavolin {

namespace {
constexpr size_t kCacheHeaderBytes = 32;
constexpr size_t kEntryOverheadBytes = 24;
}  // namespace

void GlyphCacheDeleter::operator()(GlyphCache* cache) const {
  GlyphCache::Destroy(cache);
}

GlyphCacheHandle GlyphCache::Create(size_t budget, size_t elementSize, Loader loader,
                                    void* context) {
  if (budget <= kCacheHeaderBytes || !loader) return nullptr;
  // A budget of 1000 with 36-byte elements gives 968 / 60 = 16 entries.
  size_t capacity = (budget - kCacheHeaderBytes) / (elementSize + kEntryOverheadBytes);
  if (capacity == 0) return nullptr;
  return GlyphCacheHandle(new GlyphCache(capacity, elementSize, loader, context));
}

void GlyphCache::Destroy(GlyphCache* cache) {
  delete cache;
}

GlyphCache::GlyphCache(size_t capacity, size_t elementSize, Loader loader, void* context)
    : capacity_(capacity),
      elementSize_(elementSize),
      loader_(loader),
      context_(context),
      index_(capacity),
      slots_(capacity),
      data_(capacity * elementSize) {}

size_t GlyphCache::Search(uint16_t key, bool& found) const {
  size_t low = 0, high = count_;
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    int difference = static_cast<int>(key) - static_cast<int>(index_[mid].key);
    if (difference == 0) {
      found = true;
      return mid;
    }
    if (difference < 0) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  found = false;
  // No match: low counts the smaller keys, which is the insertion point. For 25 among 10, 20, 30
  // it is 2.
  return low;
}

void GlyphCache::Unlink(uint32_t slot) {
  Slot& s = slots_[slot];
  if (s.previous != kNone) {
    slots_[s.previous].next = s.next;
  } else {
    head_ = s.next;
  }
  if (s.next != kNone) {
    slots_[s.next].previous = s.previous;
  } else {
    tail_ = s.previous;
  }
  s.previous = s.next = kNone;
}

void GlyphCache::AppendAtTail(uint32_t slot) {
  Slot& s = slots_[slot];
  s.previous = tail_;
  s.next = kNone;
  if (tail_ != kNone) {
    slots_[tail_].next = slot;
  } else {
    head_ = slot;
  }
  tail_ = slot;
}

uint8_t* GlyphCache::Lookup(uint16_t key) {
  bool found = false;
  size_t position = Search(key, found);
  if (found) {
    uint32_t slot = index_[position].slot;
    if (slot != tail_) {
      Unlink(slot);
      AppendAtTail(slot);
    }
    return index_[position].data;
  }

  // Choose the slot and data area: the next free one while filling, else the least recently
  // used entry's.
  const bool replacing = count_ == capacity_;
  uint32_t slot;
  uint8_t* data;
  size_t replacedPosition = 0;
  if (!replacing) {
    // Entries leave only by being replaced, so slots 0 to count_ - 1 are taken and count_ is free.
    slot = static_cast<uint32_t>(count_);
    data = data_.data() + count_ * elementSize_;
  } else {
    slot = head_;
    bool oldFound = false;
    // The list yields only a slot; its key leads back to the index entry that holds the data area.
    replacedPosition = Search(slots_[slot].key, oldFound);
    data = index_[replacedPosition].data;
  }

  // A failed load leaves the cache as it was; the loader touches `data` only on success.
  if (!loader_(key, data, context_)) return nullptr;

  if (replacing) {
    Unlink(slot);
    index_.erase(index_.begin() + static_cast<std::ptrdiff_t>(replacedPosition));
    index_.push_back({});  // keeps the index at its capacity
    --count_;
    // The erase may have shifted the insertion point: with 10, 20, 30 full and 10 replaced by 25,
    // it drops from 2 to 1.
    position = Search(key, found);
  }
  AppendAtTail(slot);
  slots_[slot].key = key;
  // Shifts the larger keys up by one, last first because the ranges overlap; count_ is below the
  // capacity here, so the top entry has room.
  std::copy_backward(index_.begin() + static_cast<std::ptrdiff_t>(position),
                     index_.begin() + static_cast<std::ptrdiff_t>(count_),
                     index_.begin() + static_cast<std::ptrdiff_t>(count_ + 1));
  index_[position] = {key, data, slot};
  ++count_;
  return data;
}

}  // namespace tavolin
