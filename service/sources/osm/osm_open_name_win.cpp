#include <windows.h>

#include "base/u16.h"
#include "service/sources/osm/osm_open_name.h"

namespace qs {
namespace {

// `wide` in the ANSI code page; empty when a character has no exact place there.
std::string Ansi(const std::wstring& wide) {
  BOOL lossy = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &lossy);
  if (n <= 1 || lossy) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, out.data(), n, nullptr, &lossy);
  out.resize(static_cast<size_t>(n - 1));
  return lossy ? std::string() : out;
}

}  // namespace

std::string OsmOpenName(const std::string& utf8Path) {
  const std::u16string u16 = qr::U16(utf8Path);
  const std::wstring wide(u16.begin(), u16.end());
  std::string name = Ansi(wide);
  if (!name.empty()) return name;
  // A volume that keeps short names gives one in ASCII.
  const DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (size > 0) {
    std::wstring shortName(size, L'\0');
    const DWORD got = GetShortPathNameW(wide.c_str(), shortName.data(), size);
    if (got > 0 && got < size) {
      shortName.resize(got);
      name = Ansi(shortName);
      if (!name.empty()) return name;
    }
  }
  return utf8Path;  // the open then fails and says why
}

}  // namespace qs
