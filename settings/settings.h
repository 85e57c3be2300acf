// The settings rules over a profile: the five saved choices restored into and saved from the
// main window's controls, and the endpoint hosts read at start.
#pragma once
#include <string>
#include <string_view>

#include "settings/endpoints.h"
#include "settings/profile.h"
#include "settings/settings_values.h"

namespace qr {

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

// type, start, stop, province, city from [system]; each alone: a bad value leaves its control as
// it was.
void RestoreSettings(SettingsForm& form, const Profile& profile);
// province, city, type, start, stop into [system]; each write alone.
void SaveSettings(const SettingsForm& form, Profile& profile);

// The defaults, each overridden by a valid bushost/adhost/searchhost/portalhost of [system].
Endpoints ReadEndpoints(const Profile& profile);

}  // namespace qr
