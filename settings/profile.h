// A profile file's keys as the settings rules see them; the Windows profile functions are one
// implementation (settings_win.h), the unit tests hold a fake.
#pragma once
#include <string>
#include <string_view>

namespace qr {

class Profile {
 public:
  virtual ~Profile() = default;
  // The key's value in the section, or `defaultValue` when the file, the section or the key is
  // missing; a key present with an empty value gives the empty text.
  virtual std::u16string ReadIniValue(std::u16string_view section, std::u16string_view key,
                                      std::u16string_view defaultValue) const = 0;
  // Sets the key, creating the file and the section as needed; false when that failed.
  virtual bool Write(std::u16string_view section, std::u16string_view key, std::u16string_view value) = 0;
};

}  // namespace qr
