// The window's DPI where the system can tell it (Windows 10 1607 and later), else 96.
#pragma once
#include <windows.h>

namespace qr {

int WindowDpi(HWND window);
// Outer rectangle for a client rectangle at `dpi`; the plain call where the DPI variant is missing.
bool AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, int dpi);

}  // namespace qr
