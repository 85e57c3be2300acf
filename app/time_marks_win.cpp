#include "app/time_marks_win.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "win/files_win.h"

namespace qr {
namespace {

constexpr int kMaxMarks = 48;

struct Marks {
  int state = 0;  // 0 not asked yet, 1 on, -1 off or written
  std::wstring file;
  double createdMs = 0;  // at the first mark: ms since the process was created
  LARGE_INTEGER first{}, frequency{};
  const char* names[kMaxMarks] = {};
  LONGLONG ticks[kMaxMarks] = {};
  int count = 0;
};
Marks g_marks;  // the GUI thread's only

bool Start() {
  wchar_t file[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(L"QR_TIME_MARKS", file, MAX_PATH);
  FILETIME created{}, exited{}, kernel{}, user{}, now{};
  if (n == 0 || n >= MAX_PATH || !GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) ||
      !QueryPerformanceFrequency(&g_marks.frequency) || !QueryPerformanceCounter(&g_marks.first))
    return false;
  GetSystemTimeAsFileTime(&now);
  auto ticks100ns = [](const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  g_marks.createdMs = static_cast<double>(ticks100ns(now) - ticks100ns(created)) / 1e4;
  g_marks.file = file;
  return true;
}

}  // namespace

void TimeMark(const char* name) {
  if (g_marks.state == 0) g_marks.state = Start() ? 1 : -1;
  if (g_marks.state < 0 || g_marks.count == kMaxMarks) return;
  LARGE_INTEGER t{};
  (void)QueryPerformanceCounter(&t);  // never fails on XP and later
  g_marks.names[g_marks.count] = name;
  g_marks.ticks[g_marks.count++] = t.QuadPart;
}

void WriteTimeMarks() {
  if (g_marks.state <= 0) return;
  g_marks.state = -1;
  std::string text;
  for (int i = 0; i < g_marks.count; ++i) {
    const double ms = g_marks.createdMs + static_cast<double>(g_marks.ticks[i] - g_marks.first.QuadPart) * 1e3 /
                                              static_cast<double>(g_marks.frequency.QuadPart);
    char line[96];
    (void)std::snprintf(line, sizeof line, "%s %.2f\n", g_marks.names[i], ms);
    text += line;
  }
  // Written beside and renamed, so a reader never sees half of it.
  const std::wstring part = g_marks.file + L".part";
  {
    const UniqueHandle f = OpenFile(part, GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (!f) return;
    DWORD written = 0;
    if (!WriteFile(f.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return;
  }
  (void)MoveFileExW(part.c_str(), g_marks.file.c_str(), MOVEFILE_REPLACE_EXISTING);  // no marks when refused
}

}  // namespace qr
