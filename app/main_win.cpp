// Start-up: one instance per user session, the common controls, then frmMain and its message loop.
#include <windows.h>
#include <commctrl.h>

#include "app/main_window_win.h"
#include "app/time_marks_win.h"
#include "win/handles_win.h"
#include "win/message_pump_win.h"

namespace qr {
namespace {

constexpr wchar_t kInstanceMutex[] = L"Local\\QingheRide.SingleInstance";

void PrepareCommonControls() {
  // The record's size is that of its two 32-bit fields.
  INITCOMMONCONTROLSEX record{8, 0x200};  // ICC_USEREX_CLASSES
  (void)InitCommonControlsEx(&record);    // its answer is not looked at
}

int Main(HINSTANCE instance) {
  TimeMark("main");
  // Creating the mutex is atomic, so of two starts in the same instant exactly one owns it. One
  // made by an elevated copy cannot be opened from here: that copy runs all the same.
  UniqueHandle running(CreateMutexW(nullptr, FALSE, kInstanceMutex));
  const DWORD created = GetLastError();
  if (created == ERROR_ALREADY_EXISTS || (!running && created == ERROR_ACCESS_DENIED)) {
    (void)MessageBoxW(nullptr, L"该程序已运行", L"提示", MB_OK | MB_ICONINFORMATION);
    ExitProcess(0);
  }
  PrepareCommonControls();
  TimeMark("common controls");

  MainWindow window(instance);
  if (!window.LoadAndShow()) return 1;
  // The pages first, so that their own keys work and a key they used never reaches the form.
  SetMessageFilter([&window](const MSG& msg) { return window.TranslateBrowserKey(msg) || window.PreTranslate(msg); });
  const ModalLoopFilter modalLoops;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) HandleQueuedMessage(msg);
  SetMessageFilter(nullptr);
  return 0;
}

}  // namespace
}  // namespace qr

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return qr::Main(instance); }
