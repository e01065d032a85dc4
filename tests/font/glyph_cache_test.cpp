#include "font/glyph_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <random>
#include <set>

namespace tavolin {
namespace {

// A loader that counts its calls per key, fills the area with the key and fails for the keys
// it is told to.
struct CountingLoader {
  size_t elementSize = 36;
  std::map<uint16_t, int> loads;
  std::set<uint16_t> failing;

  static bool Load(uint16_t key, uint8_t* dest, void* context) {
    auto* self = static_cast<CountingLoader*>(context);
    ++self->loads[key];
    if (self->failing.count(key)) return false;
    std::memset(dest, key & 0xFF, self->elementSize);
    dest[0] = static_cast<uint8_t>(key & 0xFF);
    dest[1] = static_cast<uint8_t>(key >> 8);
    return true;
  }
  GlyphCacheHandle MakeCache(size_t budget = 1024) {
    return GlyphCache::Create(budget, elementSize, &Load, this);
  }
};

uint16_t KeyIn(const uint8_t* area) {
  return static_cast<uint16_t>(area[0] | area[1] << 8);
}

TEST(GlyphCache, CapacityFromBudgetAndElementSize) {
  struct Case {
    size_t budget, elementSize, capacity;  // capacity 0: Create gives nothing
  };
  const Case cases[] = {
      {1024, 36, 16}, {1024, 132, 6}, {1024, 968, 1}, {1024, 969, 0}, {1024, 0, 41},
      {32, 0, 0},     {33, 0, 0},     {56, 0, 1},     {56, 1, 0},     {0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "budget " << c.budget << " element " << c.elementSize);
    CountingLoader loader;
    loader.elementSize = c.elementSize;
    auto cache = loader.MakeCache(c.budget);
    if (c.capacity == 0) {
      EXPECT_EQ(cache, nullptr);
    } else {
      ASSERT_NE(cache, nullptr);
      EXPECT_EQ(cache->Capacity(), c.capacity);
      EXPECT_EQ(cache->Count(), 0u);
    }
  }
}

TEST(GlyphCache, SeventeenCodesThenTheFirstReloadsIt) {
  CountingLoader loader;
  auto cache = loader.MakeCache();
  ASSERT_EQ(cache->Capacity(), 16u);
  for (uint16_t key = 0; key < 17; ++key) ASSERT_NE(cache->Lookup(key), nullptr);
  EXPECT_EQ(loader.loads[0], 1);
  const uint8_t* area = cache->Lookup(0);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(KeyIn(area), 0);
  EXPECT_EQ(loader.loads[0], 2);
  EXPECT_EQ(cache->Count(), 16u);
  // Reloading 0 replaced 1, the least recently used; 16 is still there.
  cache->Lookup(16);
  EXPECT_EQ(loader.loads[16], 1);
  cache->Lookup(1);
  EXPECT_EQ(loader.loads[1], 2);
}

TEST(GlyphCache, UseAfterTheSixteenthKeepsTheFirstCached) {
  CountingLoader loader;
  auto cache = loader.MakeCache();
  for (uint16_t key = 0; key < 16; ++key) cache->Lookup(key);
  cache->Lookup(0);  // 0 becomes the most recently used; 1 is now the oldest
  EXPECT_EQ(loader.loads[0], 1);
  cache->Lookup(16);  // replaces 1
  cache->Lookup(0);
  EXPECT_EQ(loader.loads[0], 1);
  cache->Lookup(1);
  EXPECT_EQ(loader.loads[1], 2);
  for (uint16_t key = 2; key < 16; ++key) EXPECT_EQ(loader.loads[key], 1) << key;
}

TEST(GlyphCache, FailedLoadsAreNotRememberedAndEvictNothing) {
  CountingLoader loader;
  loader.failing = {7, 300};
  auto cache = loader.MakeCache();
  EXPECT_EQ(cache->Lookup(7), nullptr);
  EXPECT_EQ(cache->Lookup(7), nullptr);
  EXPECT_EQ(loader.loads[7], 2);
  EXPECT_EQ(cache->Count(), 0u);

  // A full cache: the failed load must leave the least recently used entry and its data alone.
  for (uint16_t key = 100; key < 116; ++key) cache->Lookup(key);
  EXPECT_EQ(cache->Lookup(300), nullptr);
  EXPECT_EQ(cache->Count(), 16u);
  for (uint16_t key = 100; key < 116; ++key) {
    const uint8_t* area = cache->Lookup(key);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(KeyIn(area), key);
    EXPECT_EQ(loader.loads[key], 1) << key;
  }

  // Once the loader succeeds the key is cached like any other.
  loader.failing.clear();
  ASSERT_NE(cache->Lookup(7), nullptr);
  cache->Lookup(7);
  EXPECT_EQ(loader.loads[7], 3);
}

// A long random sequence against a plain LRU model: each lookup must give the area of its own
// key, and the loads must be exactly the model's misses.
TEST(GlyphCache, BehavesAsLeastRecentlyUsedOverRandomLookups) {
  for (size_t elementSize : {size_t{36}, size_t{132}, size_t{4}}) {
    SCOPED_TRACE(elementSize);
    CountingLoader loader;
    loader.elementSize = elementSize;
    loader.failing = {13, 0xFFFF};
    auto cache = loader.MakeCache();
    const size_t capacity = cache->Capacity();

    std::list<uint16_t> model;  // front = least recently used
    std::map<uint16_t, int> expectedLoads;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> keys(0, 60);
    for (int step = 0; step < 20000; ++step) {
      uint16_t key = static_cast<uint16_t>(keys(random));
      if (step % 997 == 0) key = 0xFFFF;
      auto it = std::find(model.begin(), model.end(), key);
      const uint8_t* area = cache->Lookup(key);
      if (loader.failing.count(key)) {
        ++expectedLoads[key];
        ASSERT_EQ(area, nullptr);
        continue;
      }
      ASSERT_NE(area, nullptr);
      ASSERT_EQ(KeyIn(area), key) << "step " << step;
      if (it != model.end()) {
        model.erase(it);
      } else {
        ++expectedLoads[key];
        if (model.size() == capacity) model.pop_front();
      }
      model.push_back(key);
      ASSERT_EQ(cache->Count(), model.size());
    }
    EXPECT_EQ(loader.loads, expectedLoads);
  }
}

}  // namespace
}  // namespace tavolin
