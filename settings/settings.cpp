#include "settings/settings.h"

#include <string>

#include "base/u16.h"

namespace qr {
namespace {

std::u16string HostOr(const Profile& profile, std::u16string_view key) {
  const std::u16string value = profile.ReadIniValue(kSection, key, u"");
  return IsValidHostValue(value) ? value : std::u16string(kDefaultHost);
}

}  // namespace

void RestoreSettings(SettingsForm& form, const Profile& profile) {
  for (const SettingSpec& spec : RestoreOrder()) {
    const std::u16string value = profile.ReadIniValue(kSection, spec.name, spec.defaultValue);
    if (!spec.isIndex) {
      form.SetText(spec.key, value);
      continue;
    }
    // The count is taken only now: the province's selection has just refilled the city list.
    if (auto index = ToListIndex(value, form.ItemCount(spec.key))) form.Select(spec.key, *index);
  }
}

void SaveSettings(const SettingsForm& form, Profile& profile) {
  for (const SettingSpec& spec : SaveOrder()) {
    const std::u16string value = spec.isIndex
                                     ? U16(std::to_string(form.SelectedIndex(spec.key)))
                                     : form.Text(spec.key);
    // A failed write must not stop the others; nothing is reported about the file.
    (void)profile.Write(kSection, spec.name, value);
  }
}

Endpoints ReadEndpoints(const Profile& profile) {
  return Endpoints{HostOr(profile, u"bushost"), HostOr(profile, u"adhost"), HostOr(profile, u"searchhost"),
                   HostOr(profile, u"portalhost")};
}

}  // namespace qr
