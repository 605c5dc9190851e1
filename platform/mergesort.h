// The show's one sort: a stable top-down merge sort, typed, with the comparison inlined.
//
// The depth sorts of the engine, the waves and the scene order faces by float keys that compare
// equal within half a unit, which is not a strict weak ordering (a ~ b and b ~ c need not give
// a ~ c), so the order they give depends on the exact algorithm. The C library's qsort is a
// different algorithm in each C library; this one is fixed: split n into n/2 on the left and the
// rest on the right, sort both halves, merge taking the left element unless the right one must
// come before it. The desktop's C library sorts small element types exactly so, which keeps the
// desktop's order on every platform.
//
// `precedes(x, y)` is true when x must come strictly before y; elements for which it is false
// both ways keep their input order. T is copied with plain assignment.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

namespace merge_sort_detail {

template <class T, class Precedes>
void sortRange(T* items, size_t n, T* scratch, Precedes& precedes) {
  if (n <= 1) return;
  const size_t n1 = n / 2, n2 = n - n1;
  T* const left = items;
  T* const right = items + n1;
  sortRange(left, n1, scratch, precedes);
  sortRange(right, n2, scratch, precedes);
  size_t i = 0, j = 0, k = 0;
  while (i < n1 && j < n2) scratch[k++] = precedes(right[j], left[i]) ? right[j++] : left[i++];
  while (i < n1) scratch[k++] = left[i++];
  // What is left of the right half is already in its place.
  for (size_t m = 0; m < k; ++m) items[m] = scratch[m];
}

}  // namespace merge_sort_detail

// Sorts items[0..n) with `scratch` room for n elements.
template <class T, class Precedes>
void mergeSort(T* items, size_t n, T* scratch, Precedes precedes) {
  static_assert(std::is_trivially_copyable_v<T>, "the sort copies elements as plain values");
  merge_sort_detail::sortRange(items, n, scratch, precedes);
}

// The same with scratch room of the calling thread's own, kept between calls (a frame's sort
// allocates nothing once the largest table has been sorted).
template <class T, class Precedes>
void mergeSort(T* items, size_t n, Precedes precedes) {
  thread_local std::vector<T> scratch;
  if (scratch.size() < n) scratch.resize(n);
  mergeSort(items, n, scratch.data(), precedes);
}
