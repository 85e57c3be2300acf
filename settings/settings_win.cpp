#include "settings/settings_win.h"

#include <string>

#include "base/codepage_win.h"
#include "win/files_win.h"
#include "win/handles_win.h"

namespace qr {
namespace {

// Writes beside the file and moves over it, so a failure leaves the old file whole.
bool ReplaceFile(const std::wstring& path, const std::string& bytes) {
  const std::wstring temporary = path + L".new";
  {
    UniqueHandle file = OpenFile(temporary, GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (!file) return false;
    DWORD written = 0;
    if ((!bytes.empty() && (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                       nullptr) ||
                            written != bytes.size())) ||
        !FlushFileBuffers(file.get())) {
      file.reset();
      (void)DeleteFileW(temporary.c_str());  // a leftover is harmless beside the untouched file
      return false;
    }
  }
  if (MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  (void)DeleteFileW(temporary.c_str());  // as above
  return false;
}

}  // namespace

std::wstring IniPath() {
  const std::wstring folder = ExeFolder();
  return folder.empty() ? W(kIniFileName) : folder + L"\\" + W(kIniFileName);
}

bool DropUtf8Mark(const std::wstring& path) {
  const std::optional<std::string> bytes = ReadSmallFile(path);
  if (!bytes) return false;
  const std::optional<std::string> plain = WithoutUtf8Mark(*bytes, WinCodePage());
  return plain && ReplaceFile(path, *plain);
}

// The W calls take the path as it is (a folder name outside the ANSI code page included); for a
// file without a UTF-16 mark they still read and write its contents in the ANSI code page.
std::u16string IniFileProfile::ReadIniValue(std::u16string_view section, std::u16string_view key,
                                            std::u16string_view defaultValue) const {
  wchar_t buffer[kProfileBufferBytes] = {};
  // The count is not needed: the buffer always ends in a NUL.
  (void)GetPrivateProfileStringW(W(section).c_str(), W(key).c_str(), W(defaultValue).c_str(), buffer,
                                 ARRAYSIZE(buffer), path_.c_str());
  buffer[ARRAYSIZE(buffer) - 1] = L'\0';
  const std::u16string value = U(buffer);
  // The value as the ANSI call would give it: at most 299 bytes in the code page, whole characters.
  const WinCodePage codePage;
  const std::string bytes = codePage.Encode(value);
  if (bytes.size() < kProfileBufferBytes) return value;
  return codePage.Decode(CutValueBytes(bytes, kProfileBufferBytes - 1, codePage));
}

bool IniFileProfile::Write(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  // A NUL inside a text ends it here, as it would in the file.
  return WritePrivateProfileStringW(W(section).c_str(), W(key).c_str(), W(value).c_str(), path_.c_str()) != 0;
}

}  // namespace qr
