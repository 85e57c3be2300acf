// Real input as a user gives it: SendInput keys and text, mouse clicks at a window's centre.
#pragma once
#include <windows.h>

#include <string>

namespace e2e {

void TypeText(const std::wstring& text);  // KEYEVENTF_UNICODE, one down/up pair per code unit
void PressKey(WORD vk);
void ClickCentre(HWND h);
// Makes `top` the foreground window, as a user's click on its frame would; false if it did not become so.
bool BringToFront(HWND top);                  // left click at the centre of `h` on the screen
// Clicks into a text box, empties it and types `text` there.
void TypeInto(HWND edit, const std::wstring& text);

}  // namespace e2e
