#include "platform/mergesort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

struct Item {
  float key;
  int index;  // input position, so that an order of equal keys shows
};

// Integer keys from a small range, so most keys repeat: a stable sort has one answer.
TEST(MergeSort, MatchesStableSortOnManyEqualKeys) {
  std::mt19937 rng(12345);
  for (int n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 31, 100, 257, 1000, 4099}) {
    for (int range : {1, 2, 8, 1000}) {
      std::vector<Item> items(n);
      for (int i = 0; i < n; ++i) items[i] = {static_cast<float>(rng() % range), i};
      std::vector<Item> expected = items;
      const auto larger = [](const Item& a, const Item& b) { return a.key > b.key; };
      std::stable_sort(expected.begin(), expected.end(), larger);
      mergeSort(items.data(), items.size(), larger);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(items[i].index, expected[i].index) << "n " << n << ", range " << range << ", at " << i;
      }
    }
  }
}

#ifdef __GLIBC__
// The depth sorts' comparisons call keys within half a unit equal, which is not transitive, so
// only the same algorithm gives the same order. The desktop C library's qsort merges so for
// elements this small; keys a fraction apart chain many such near-equalities.
int fuzzyOrder(const void* a, const void* b) {
  const float d = static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key;
  return d > 0.5f ? -1 : d < -0.5f ? 1 : 0;
}
int roundedOrder(const void* a, const void* b) {
  return -static_cast<int>(std::nearbyint(static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key));
}

TEST(MergeSort, GivesTheDesktopQsortOrderForKeysEqualWithinHalfAUnit) {
  std::mt19937 rng(777);
  std::uniform_real_distribution<float> spread(0.0f, 1.0f);
  for (auto order : {fuzzyOrder, roundedOrder}) {
    for (int n : {2, 3, 10, 33, 200, 1500, 5000}) {
      for (float width : {0.6f, 3.0f, 40.0f}) {
        std::vector<Item> items(n);
        for (int i = 0; i < n; ++i) items[i] = {std::round(spread(rng) * width * 8.0f) / 8.0f, i};
        std::vector<Item> expected = items;
        qsort(expected.data(), expected.size(), sizeof(Item), order);
        mergeSort(items.data(), items.size(), [order](const Item& x, const Item& y) { return order(&x, &y) < 0; });
        for (int i = 0; i < n; ++i) {
          ASSERT_EQ(items[i].index, expected[i].index) << "n " << n << ", width " << width << ", at " << i;
        }
      }
    }
  }
}
#endif

}  // namespace
