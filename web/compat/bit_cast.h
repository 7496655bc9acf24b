// Given to every file of the WebAssembly build: the C++ library of Debian's emscripten lacks
// std::bit_cast, which its compiler can do itself.
#pragma once

#include <version>
#if __has_include(<bit>)
#include <bit>
#endif

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
