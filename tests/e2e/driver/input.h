// Real input as a user gives it: SendInput keys and text, mouse clicks at a window's centre.
#pragma once
#include <windows.h>

#include <string>

namespace e2e {

void TypeText(const std::wstring& text);  // KEYEVENTF_UNICODE, one down/up pair per code unit
void PressKey(WORD vk);
// One key event alone, as a keyboard sends it: a held key, a key repeat (another down), a release.
void KeyDown(WORD vk);
void KeyUp(WORD vk);
void ClickCentre(HWND h);  // left click at the centre of `h` on the screen
void PressAt(int x, int y);  // left press and release at a screen point where the pointer already is
// Makes `top` the foreground window, as a user's click on its frame would; false if it did not become so.
bool BringToFront(HWND top);
// Clicks `h` unless it has the keyboard focus; whether it has it once the click is over.
bool FocusByClick(HWND h);
// Clicks into a text box, empties it and types `text` there.
void TypeInto(HWND edit, const std::wstring& text);
// Real Ctrl+<letter> from the keyboard.
void PressCtrl(WORD letter);
// A window of this process that takes the keyboard focus (WM_HOTKEY needs a Wine window in front).
void FocusOwnWindow(HWND h);
// Runs this thread's messages for `ms` (the driver's own windows answer meanwhile).
void PumpFor(DWORD ms);

}  // namespace e2e
