// A small cache of glyph records keyed by character code, within a fixed byte budget, that
// replaces the least recently used record when it is full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavolin {

class GlyphCache;

struct GlyphCacheDeleter {
  void operator()(GlyphCache* cache) const;
};
using GlyphCacheHandle = std::unique_ptr<GlyphCache, GlyphCacheDeleter>;

class GlyphCache {
 public:
  // Fills `dest` (the element size) with the record of `key` and returns true, or returns false
  // and leaves `dest` untouched.
  using Loader = bool (*)(uint16_t key, uint8_t* dest, void* context);

  // Capacity: (budget - 32) / (elementSize + 24) entries, since the cache's header takes 32
  // bytes of the budget and each entry its element plus 24 bytes of bookkeeping. A budget of
  // 32 or less, or a capacity of 0, gives nothing.
  static GlyphCacheHandle Create(size_t budget, size_t elementSize, Loader loader, void* context);
  static void Destroy(GlyphCache* cache);

  // The data area holding the record of `key`, loading it on a miss (replacing the least
  // recently used entry when full); nullptr when the loader fails. A failure is not
  // remembered: the next lookup of that key calls the loader again.
  uint8_t* Lookup(uint16_t key);

  size_t Capacity() const { return capacity_; }
  size_t Count() const { return count_; }

 private:
  struct IndexEntry {
    uint16_t key;
    uint8_t* data;
    uint32_t slot;
  };
  // A node of the replacement list, head = least recently used, tail = most recently used.
  struct Slot {
    uint16_t key;
    uint32_t previous;
    uint32_t next;
  };
  static constexpr uint32_t kNone = UINT32_MAX;

  GlyphCache(size_t capacity, size_t elementSize, Loader loader, void* context);
  ~GlyphCache() = default;
  // Position of `key` in the index, or of the first entry above it; `found` tells which.
  size_t Search(uint16_t key, bool& found) const;
  void Unlink(uint32_t slot);
  void AppendAtTail(uint32_t slot);

  size_t capacity_;
  size_t elementSize_;
  Loader loader_;
  void* context_;
  std::vector<IndexEntry> index_;  // sorted by ascending key, count_ entries in use
  std::vector<Slot> slots_;
  std::vector<uint8_t> data_;  // capacity_ areas of elementSize_ bytes
  size_t count_ = 0;
  uint32_t head_ = kNone;
  uint32_t tail_ = kNone;
};

}  // namespace tavolin
