// The settings file's keys, their defaults and order, and value conversion; settings.h applies
// them over a profile.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/codepage.h"

namespace qr {

inline constexpr std::u16string_view kIniFileName = u"config.ini";
inline constexpr std::u16string_view kSection = u"system";
inline constexpr size_t kProfileBufferBytes = 300;  // at most 299 bytes of value come back

enum class SettingKey { Province, City, Type, Start, Stop };
struct SettingSpec {
  SettingKey key;
  std::u16string_view name;
  std::u16string_view defaultValue;
  bool isIndex;  // a list index (else the text of a text box)
};
// type, start, stop, province, city
const std::array<SettingSpec, 5>& RestoreOrder();
// province, city, type, start, stop
const std::array<SettingSpec, 5>& SaveOrder();

// A read text as a list index: blanks around allowed, fractions to nearest (half to even), signed
// 16-bit range, then -1..itemCount-1. nullopt when any of that fails.
std::optional<int> ToListIndex(std::u16string_view text, int itemCount);

// Keeps at most `limit` bytes of a value, dropping a trailing half of a two-byte character.
std::string CutValueBytes(std::string_view bytes, size_t limit, const CodePage& codePage);

// A config.ini an editor saved as UTF-8 with a byte-order mark: Windows' profile functions read the
// mark as part of the first line and so miss "[system]". The file's bytes without the mark, the
// text in the code page where it is valid UTF-8 and every character has a place there, else the
// remaining bytes as they are; nothing when the file starts without the mark.
std::optional<std::string> WithoutUtf8Mark(std::string_view bytes, const CodePage& codePage);

// Endpoint host values of [system]: "host" or "host:port" (letters, digits, "-", "." and one
// optional port 1-65535). Anything else is rejected so the default is used.
bool IsValidHostValue(std::u16string_view value);

}  // namespace qr
