/*
 * Defines the five settings' keys, their defaults and their restore and save orders, together with
 * the conversions used when reading and writing profile values. These cover parsing list indexes,
 * cutting a value without splitting a two-byte character, removing a UTF-8 byte-order mark, and
 * checking endpoint host values.
 */
#include "settings/settings_values.h"

#include "base/number.h"
#include "base/u16.h"

namespace qr {
namespace {

// The three list settings default to index "0"; the two text boxes default to empty.
constexpr SettingSpec kProvince{SettingKey::Province, u"province", u"0", true};
constexpr SettingSpec kCity{SettingKey::City, u"city", u"0", true};
constexpr SettingSpec kType{SettingKey::Type, u"type", u"0", true};
constexpr SettingSpec kStart{SettingKey::Start, u"start", u"", false};
constexpr SettingSpec kStop{SettingKey::Stop, u"stop", u"", false};

bool IsAsciiAlnum(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

}  // namespace

const std::array<SettingSpec, 5>& RestoreOrder() {
  // The mode first, so the boxes are shaped before their texts; the city after its province.
  static const std::array<SettingSpec, 5> order{kType, kStart, kStop, kProvince, kCity};
  return order;
}

const std::array<SettingSpec, 5>& SaveOrder() {
  static const std::array<SettingSpec, 5> order{kProvince, kCity, kType, kStart, kStop};
  return order;
}

// The range is -1 up to itemCount-1. With itemCount 3, "-1" and "2" pass, while "3" and "40000"
// (outside 16 bits) give nullopt.
std::optional<int> ToListIndex(std::u16string_view text, int itemCount) {
  const std::optional<double> number = ReadWholeNumber(text);
  if (!number) return std::nullopt;
  const std::optional<int16_t> index = ToInt16(*number);
  if (!index || *index < -1 || *index >= itemCount) return std::nullopt;
  return *index;
}

// With limit 3 and bytes A, then a two-byte character, then B, it keeps 3. If the two-byte
// character started at byte 2, it would keep 2. A lead byte at the very end counts as width 1.
std::string CutValueBytes(std::string_view bytes, size_t limit, const CodePage& codePage) {
  size_t kept = 0;
  while (kept < bytes.size()) {
    size_t width = codePage.IsLeadByte(static_cast<unsigned char>(bytes[kept])) ? 2 : 1;
    if (kept + width > bytes.size()) width = bytes.size() - kept;
    if (kept + width > limit) break;
    kept += width;
  }
  return std::string(bytes.substr(0, kept));
}

std::optional<std::string> WithoutUtf8Mark(std::string_view bytes, const CodePage& codePage) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (bytes.substr(0, kMark.size()) != kMark) return std::nullopt;
  const std::string_view rest = bytes.substr(kMark.size());
  const std::u16string text = U16(rest);
  // Invalid UTF-8 or a character the code page cannot hold: the bytes stay, so nothing is lost.
  if (Utf8(text) != rest) return std::string(rest);
  std::string local = codePage.Encode(text);
  // If encoding and then decoding does not give back the same text, some character has no place in
  // the code page.
  if (codePage.Decode(local) != text) return std::string(rest);
  return local;
}

// Splits at the first colon, so a second colon fails the digit check. At most five digits keeps
// the number in range, and both "0" and "70000" are rejected. An empty host, as in ":80", is
// rejected too.
bool IsValidHostValue(std::u16string_view value) {
  const size_t colon = value.find(u':');
  const std::u16string_view host = value.substr(0, colon);
  if (host.empty()) return false;
  for (char16_t c : host)
    if (!IsAsciiAlnum(c) && c != u'-' && c != u'.') return false;
  if (colon == std::u16string_view::npos) return true;
  const std::u16string_view port = value.substr(colon + 1);
  if (port.empty() || port.size() > 5) return false;
  long number = 0;
  for (char16_t c : port) {
    if (c < u'0' || c > u'9') return false;
    number = number * 10 + (c - u'0');
  }
  return number >= 1 && number <= 65535;
}

}  // namespace qr
