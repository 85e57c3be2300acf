// The named character references browsers know, sorted by name (byte order) for binary search.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qr::html {

struct NamedRef {
  uint16_t offset;       // of the name (without ';') in kNamedRefNames
  uint16_t second;       // a second code point, or 0
  uint32_t first : 24;   // the code point it stands for
  uint32_t length : 7;   // of the name
  uint32_t legacy : 1;   // also recognised without ';'
};

extern const char kNamedRefNames[];
extern const NamedRef kNamedRefs[];
extern const size_t kNamedRefCount;

}  // namespace qr::html
