// Eight page bytes at a time in a 64-bit word: the scans over markup and text use it to pass
// over stretches where no byte needs a look.
#pragma once
#include <cstdint>

namespace qr::html {

inline constexpr uint64_t kEachByte = 0x0101010101010101ull;  // times a byte: it in every lane
inline constexpr uint64_t kHighBits = 0x8080808080808080ull;

// High bit set in exactly the bytes of `w` that are zero.
constexpr uint64_t ZeroBytes(uint64_t w) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((w & kLow7) + kLow7) | w | kLow7);
}

}  // namespace qr::html
