// Typed names never add or change keys of the request address.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/u16.h"
#include "query/query_mode.h"

// Byte 0 picks the mode and the rest is the typed text, split at its first NUL into start and
// stop. Without a NUL the whole rest is the start and the stop is empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // data[0] % 5 runs 0 to 4, so the index runs -1 to 3. Only 0 to 2 name a mode, and -1 or 3 must
  // give an empty address.
  const int index = static_cast<int>(data[0] % 5) - 1;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = rest.find('\0');
  const std::u16string start = qr::U16(rest.substr(0, cut));
  const std::u16string stop = cut == std::string_view::npos ? u"" : qr::U16(rest.substr(cut + 1));
  const std::u16string address =
      qr::BuildQueryAddress(qr::QueryModeAt(index), u"直辖市         ,1", u"北京                ,6", start, stop, u"h");
  if (index < 0 || index > 2) {
    if (!address.empty()) __builtin_trap();
    return 0;
  }
  size_t ampersands = 0, hashes = 0;
  for (char16_t c : address) {
    ampersands += c == u'&';
    hashes += c == u'#';
  }
  // A valid mode's address holds exactly three '&' and no '#', whatever names were typed.
  if (ampersands != 3 || hashes != 0) __builtin_trap();
  return 0;
}
