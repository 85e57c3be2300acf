// Driving the tray icon, the hotkeys and the quick search window of the program under test.
#pragma once
#include <windows.h>

#include <string>

namespace e2e {

HWND PicTrayOf(HWND mainWindow);  // the tray callback receiver (child or top-level of the app)
// What the shell does on a right button press over the icon: the callback message 512.
void PostTrayCallback(HWND picTray, UINT mouseMessage);
// The app's open popup menu, or nullptr after `timeoutMs`.
HWND WaitForPopupMenu(DWORD pid, DWORD timeoutMs);
// Opens the tray menu and picks item `index` (1-based) with a click on it.
bool PickTrayCommand(HWND mainWindow, DWORD pid, int index);
// What PickTrayCommand and AnswerConfirmation did since the last call, for failure messages.
std::string TakeInputTrail();
// Dismisses the app's open popup menu with Esc, as a user does (again if the first key came before
// the menu loop took the keyboard); true once it is gone.
bool DismissPopupMenu(DWORD pid);
// Answers the app's "提示" box with its button `buttonId` (IDOK / IDCANCEL), pressed by BM_CLICK.
bool AnswerConfirmation(DWORD pid, int buttonId);
// True while the shell holds an icon (picTray, uID): NIM_MODIFY succeeds only for a present icon.
bool TrayIconPresent(HWND picTray, UINT uid = 1);
// Real Ctrl+<letter> from the keyboard.
void PressCtrl(WORD letter);
// A window of this process that takes the keyboard focus (WM_HOTKEY needs a Wine window in front).
void FocusOwnWindow(HWND h);
void PumpFor(DWORD ms);
// Makes the recorder helper the prefix's http handler; returns the log file it writes.
std::wstring InstallUrlRecorder();
std::wstring ReadUtf8File(const std::wstring& path);
// The app's quick search window (visible or not).
HWND SearchWindowOf(DWORD pid);

}  // namespace e2e
