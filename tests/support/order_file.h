// The bytes of QUILLMAR.QUE holding the order 1, 2, ..., count as four-byte reals: with the cursor
// at 1 the questions come in the bank's order, and the question asked at cursor c is question c.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace testing_support {

inline std::string IdentityOrder(int count) {
  std::string out;
  for (int n = 1; n <= count; ++n) {
    const float f = static_cast<float>(n);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    for (int b = 0; b < 4; ++b) out += static_cast<char>((bits >> (8 * b)) & 0xFF);
  }
  return out;
}

}  // namespace testing_support
