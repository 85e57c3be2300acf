// Any text, as UTF-8, through the hotkey parser: it must never trap.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/u16.h"
#include "shell/hotkey_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = qr::U16(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)qr::ParseHotkeyText(text, qr::DefaultModifierNames());  // only the absence of traps matters
  return 0;
}
