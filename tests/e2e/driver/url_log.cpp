#include "url_log.h"

#include <windows.h>

#include <fstream>
#include <iterator>

#include "environment.h"
#include "unique_handle.h"

namespace e2e {
namespace {

using UniqueKey = qr::UniqueAny<HKEY, RegCloseKey>;

}  // namespace

std::wstring InstallUrlRecorder() {
  const std::wstring exe = DriverFolder() + L"\\url_recorder.exe";
  const std::wstring log = DriverFolder() + L"\\e2e-url-log.txt";
  (void)DeleteFileW(log.c_str());  // absent is fine
  const std::wstring command = L"\"" + exe + L"\" \"%1\"";
  // Wine's ShellExecute reads the http class of the machine; the test prefix is disposable.
  HKEY created = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\http\\shell\\open\\command", 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &created, nullptr) == ERROR_SUCCESS) {
    const UniqueKey key(created);
    // A refused write shows as a missing portal address in the log.
    (void)RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                         static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  }
  (void)SetEnvironmentVariableW(L"QR_URL_LOG", log.c_str());  // inherited by the app, then the recorder
  return log;
}

std::wstring ReadUtf8File(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(n > 0 ? n : 0, L'\0');
  if (n > 0) (void)MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

}  // namespace e2e
