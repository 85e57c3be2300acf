// Finding another process's windows and reading its controls through window messages.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

// Top-level windows of process `pid` with window class `cls` (any class for nullptr).
std::vector<HWND> TopWindowsOf(DWORD pid, const wchar_t* cls);
// Each top-level window of `pid` as class, title and visibility, for a failing test's message.
std::string DescribeWindowsOf(DWORD pid);
HWND FindVisibleWindow(DWORD pid, const wchar_t* cls);
// The app's quick search window (visible or not).
HWND SearchWindowOf(DWORD pid);
// A message box of `pid`: the dialog class with the given title.
HWND FindDialog(DWORD pid, const std::wstring& title);

std::wstring TextOf(HWND h);  // WM_GETTEXT, which reaches into other processes
std::wstring ClassOf(HWND h);
bool Visible(HWND h);

int ComboCount(HWND combo);
int ComboSelection(HWND combo);
std::wstring ComboItem(HWND combo, int index);
std::vector<std::wstring> ComboItems(HWND combo);
// Picks an item as the closed list does on a user's choice: the selection, then CBN_SELCHANGE to
// the owner, sent so that its handler has run on return.
void ChooseComboItem(HWND combo, int index);

// Place of `child` in its parent's client area, in pixels.
RECT PlaceInParent(HWND child);

}  // namespace e2e
