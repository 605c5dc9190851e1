// The bits of one trivially copyable value as another type of the same size (std::bit_cast,
// which the browser build's C++ library lacks).
#pragma once

#include <type_traits>

template <class To, class From>
constexpr To bitCast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "bitCast needs types of one size");
  static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>, "bitCast copies bits");
  return __builtin_bit_cast(To, from);
}
