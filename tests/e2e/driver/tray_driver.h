// Driving the tray icon, its menu and the confirmation box of the program under test.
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
// Dismisses the app's open popup menu with Esc, as a user does, once its menu loop runs; true once
// it is gone.
bool DismissPopupMenu(DWORD pid);
// Dismisses it with a left click on the screen beside the menu, as a user who changed their mind.
bool DismissPopupMenuByClick(DWORD pid);
// Answers the app's "提示" box with its button `buttonId` (IDOK / IDCANCEL), pressed by BM_CLICK.
bool AnswerConfirmation(DWORD pid, int buttonId);
// True while the shell holds an icon (picTray, uID): NIM_MODIFY succeeds only for a present icon.
bool TrayIconPresent(HWND picTray, UINT uid = 1);

}  // namespace e2e
