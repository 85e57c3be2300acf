#include "settings/settings_win.h"

#include <cstring>
#include <string>

#include "base/codepage_win.h"
#include "base/u16.h"

namespace qr {
namespace {

// Paths and texts pass in the ANSI code page; a NUL inside would cut them, which is what the
// profile functions would do anyway.
std::string Ansi(std::u16string_view text) { return WinCodePage().Encode(text); }

}  // namespace

std::wstring IniPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return W(kIniFileName);
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  path.resize(slash == std::wstring::npos ? 0 : slash);
  return path + L"\\" + W(kIniFileName);
}

std::u16string ReadIniValue(std::u16string_view section, std::u16string_view key,
                            std::u16string_view defaultValue, const std::wstring& path) {
  const WinCodePage codePage;
  char buffer[kProfileBufferBytes] = {};
  const std::string s = Ansi(section), k = Ansi(key), d = Ansi(defaultValue);
  const std::string p = Ansi(U(path));
  // The count is not needed: the buffer always ends in a NUL.
  (void)GetPrivateProfileStringA(s.c_str(), k.c_str(), d.c_str(), buffer, sizeof buffer, p.c_str());
  buffer[sizeof buffer - 1] = '\0';
  const std::string value = CutValueBytes(std::string_view(buffer, std::strlen(buffer)),
                                          kProfileBufferBytes - 1, codePage);
  return codePage.Decode(value);
}

bool WriteIniValue(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                   const std::wstring& path) {
  const std::string s = Ansi(section), k = Ansi(key), v = Ansi(value), p = Ansi(U(path));
  return WritePrivateProfileStringA(s.c_str(), k.c_str(), v.c_str(), p.c_str()) != 0;
}

void RestoreSettings(SettingsForm& form, const std::wstring& path) {
  for (const SettingSpec& spec : RestoreOrder()) {
    const std::u16string value = ReadIniValue(kSection, spec.name, spec.defaultValue, path);
    if (!spec.isIndex) {
      form.SetText(spec.key, value);
      continue;
    }
    if (auto index = ToListIndex(value, form.ItemCount(spec.key))) form.Select(spec.key, *index);
  }
}

void SaveSettings(const SettingsForm& form, const std::wstring& path) {
  for (const SettingSpec& spec : SaveOrder()) {
    const std::u16string value = spec.isIndex
                                     ? U16(std::to_string(form.SelectedIndex(spec.key)))
                                     : form.Text(spec.key);
    // A failed write must not stop the others; nothing is reported about the file.
    (void)WriteIniValue(kSection, spec.name, value, path);
  }
}

}  // namespace qr
