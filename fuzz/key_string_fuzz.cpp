// Any text through the key-string parser: an error value at worst, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "base/u16.h"
#include "search/key_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = qr::U16(std::string_view(reinterpret_cast<const char*>(data), size));
  const qr::KeyStringResult result = qr::ParseKeyString(text);
  if (const auto* error = std::get_if<qr::KeyStringError>(&result)) {
    if (error->position > text.size()) __builtin_trap();
  }
  if (qr::LiteralKeys(text).size() > 2 * text.size()) __builtin_trap();
  return 0;
}
