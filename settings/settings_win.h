// config.ini beside the executable, read and written through the profile functions: the file keeps
// the system code page and CR LF line ends.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "settings/settings.h"

namespace qr {

// The executable's folder followed by "\config.ini".
std::wstring IniPath();

// Drops a UTF-8 byte-order mark at the head of the file (an editor's), moving its text to the ANSI
// code page where it fits; true when the file was rewritten.
bool DropUtf8Mark(const std::wstring& path);

// The profile file at one path.
class IniFileProfile final : public Profile {
 public:
  explicit IniFileProfile(std::wstring path) : path_(std::move(path)) {}
  // At most 299 bytes in the system code page, without a trailing half character.
  std::u16string ReadIniValue(std::u16string_view section, std::u16string_view key,
                              std::u16string_view defaultValue) const override;
  bool Write(std::u16string_view section, std::u16string_view key, std::u16string_view value) override;

 private:
  std::wstring path_;
};

}  // namespace qr
