// GB18030 as the reader decodes it, generated from the system's converter by
// scripts/lib/make-gb18030-table.py (a test holds the decoder to that converter over every code).
#pragma once
#include <cstddef>
#include <cstdint>

namespace qr::html {

// Two-byte codes: lead 0x81..0xFE times trail 0x40..0x7E, 0x80..0xFE (190 per lead).
inline constexpr size_t kGb18030TwoByteCount = 126 * 190;
// 0 where the converter refuses a code; 0xD800 + i for the code point kGb18030TwoByteWide[i]
// beyond the BMP.
extern const uint16_t kGb18030TwoByte[kGb18030TwoByteCount];
extern const char32_t kGb18030TwoByteWide[];
extern const size_t kGb18030TwoByteWideCount;

// The entry of lead 0x81..0xFE and trail 0x40..0xFE other than 0x7F (the caller checks both).
inline uint16_t Gb18030TwoByteAt(unsigned lead, unsigned trail) {
  return kGb18030TwoByte[(lead - 0x81u) * 190 + (trail - (trail < 0x7F ? 0x40u : 0x41u))];
}

// Four-byte codes below pointer 39420 map to the BMP in stretches of consecutive code points;
// each entry starts one at `pointer` (code point 0: codes the converter refuses).
struct Gb18030Range {
  uint32_t pointer;
  uint16_t codePoint;
};
extern const Gb18030Range kGb18030FourByteRanges[];
extern const size_t kGb18030FourByteRangeCount;

}  // namespace qr::html
