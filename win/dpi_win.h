// The window's DPI on every supported Windows: its own where the system tracks it per window
// (Windows 10 1607 and later), else its monitor's (8.1 and later), else the screen's.
#pragma once
#include <windows.h>

namespace qr {

int WindowDpi(HWND window);
// Outer rectangle for a client rectangle at `dpi`; the plain call where the DPI variant is missing.
bool AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, int dpi);

}  // namespace qr
