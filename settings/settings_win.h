// config.ini beside the executable, read and written through the ANSI profile functions so the
// file keeps the system code page and CR LF line ends.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

#include "settings/settings_values.h"

namespace qr {

// The executable's folder followed by "\config.ini".
std::wstring IniPath();

// The key's value, or `defaultValue` when the file, section or key is missing; at most 299 bytes
// in the system code page, without a trailing half character.
std::u16string ReadIniValue(std::u16string_view section, std::u16string_view key,
                            std::u16string_view defaultValue, const std::wstring& path);
bool WriteIniValue(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                   const std::wstring& path);

// The controls that hold the five settings, as the restore and the save see them.
class SettingsForm {
 public:
  virtual ~SettingsForm() = default;
  virtual int ItemCount(SettingKey list) const = 0;
  virtual int SelectedIndex(SettingKey list) const = 0;
  // Sets the selection (-1 clears it) and runs the list's selection handler, as a user's choice.
  virtual void Select(SettingKey list, int index) = 0;
  virtual std::u16string Text(SettingKey box) const = 0;
  virtual void SetText(SettingKey box, std::u16string_view text) = 0;
};

// type, start, stop, province, city; each alone: a bad value leaves its control as it was.
void RestoreSettings(SettingsForm& form, const std::wstring& path);
// province, city, type, start, stop; each write alone.
void SaveSettings(const SettingsForm& form, const std::wstring& path);

}  // namespace qr
