// The window's DPI on every supported Windows: its own where the system tracks it per window
// (Windows 10 1607 and later), else its monitor's (8.1 and later), else the screen's.
#pragma once
#include <windows.h>

#include "win/handles_win.h"

namespace qr {

int WindowDpi(HWND window);
// Outer rectangle for a client rectangle at `dpi`; the plain call where the DPI variant is missing.
bool AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, int dpi);
// A font of the Chinese character set (GB2312), `points` high at `dpi`.
UniqueFont MakeFont(const wchar_t* face, double points, int dpi);

}  // namespace qr
