// Stands in for the default web browser in the test prefix: appends the address it is given, as
// one UTF-8 line, to the file named by QR_URL_LOG (url_log.txt beside the exe by default).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return 1;
  std::wstring address;
  for (int i = 1; i < argc; ++i) address += (i > 1 ? L" " : L"") + std::wstring(argv[i]);
  wchar_t path[MAX_PATH] = L"";
  if (GetEnvironmentVariableW(L"QR_URL_LOG", path, MAX_PATH) == 0) {
    (void)GetModuleFileNameW(nullptr, path, MAX_PATH);  // the default below still has a folder
    std::wstring p(path);
    p = p.substr(0, p.find_last_of(L"\\/") + 1) + L"url_log.txt";
    lstrcpynW(path, p.c_str(), MAX_PATH);
  }
  char utf8[4096];
  const int n = WideCharToMultiByte(CP_UTF8, 0, address.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
  FILE* f = _wfopen(path, L"ab");
  if (!f) return 1;
  std::fprintf(f, "%s\n", n > 0 ? utf8 : "");
  std::fclose(f);
  LocalFree(argv);
  return 0;
}
