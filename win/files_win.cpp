/*
 * Opens files under owners that close them, reads small files whole, and finds the folder of the
 * running exe.
 */
#include "win/files_win.h"

namespace qr {

UniqueHandle OpenFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
  HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The owner's empty value is null, so CreateFileW's failure value is turned into null.
  return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

std::optional<std::string> ReadSmallFile(const std::wstring& path) {
  UniqueHandle file = OpenFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (!file) return std::nullopt;
  LARGE_INTEGER size{};
  // The size limit also keeps the single ReadFile's DWORD count from truncating.
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > kMostSmallFileBytes) return std::nullopt;
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  // An empty file skips the read and gives an empty string; a short read is a failure.
  if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                         read != bytes.size()))
    return std::nullopt;
  return bytes;
}

std::wstring ExeFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A full buffer means truncation: 260 characters grows to 520, then retries.
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  // A path with no separator gives an empty folder.
  path.resize(slash == std::wstring::npos ? 0 : slash);
  return path;
}

}  // namespace qr
