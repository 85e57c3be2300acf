#include "settings/settings_win.h"

#include <cstring>
#include <string>

#include "base/codepage_win.h"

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

std::u16string IniFileProfile::Read(std::u16string_view section, std::u16string_view key,
                                   std::u16string_view defaultValue) const {
  const WinCodePage codePage;
  char buffer[kProfileBufferBytes] = {};
  const std::string s = Ansi(section), k = Ansi(key), d = Ansi(defaultValue);
  const std::string p = Ansi(U(path_));
  // The count is not needed: the buffer always ends in a NUL.
  (void)GetPrivateProfileStringA(s.c_str(), k.c_str(), d.c_str(), buffer, sizeof buffer, p.c_str());
  buffer[sizeof buffer - 1] = '\0';
  const std::string value = CutValueBytes(std::string_view(buffer, std::strlen(buffer)),
                                          kProfileBufferBytes - 1, codePage);
  return codePage.Decode(value);
}

bool IniFileProfile::Write(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  const std::string s = Ansi(section), k = Ansi(key), v = Ansi(value), p = Ansi(U(path_));
  return WritePrivateProfileStringA(s.c_str(), k.c_str(), v.c_str(), p.c_str()) != 0;
}

}  // namespace qr
