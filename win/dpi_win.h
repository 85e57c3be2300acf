// The window's DPI on every supported Windows: its own where the system tracks it per window
// (Windows 10 1607 and later), else its monitor's (8.1 and later), else the screen's.
#pragma once
#include <windows.h>

#include "win/handles_win.h"

namespace qr {

// WM_DPICHANGED (Windows 8.1 on). The headers name it only for WINVER 0x0601 and later, and WINVER
// here is the headers' default, below that.
inline constexpr UINT kDpiChangedMessage = 0x02E0;

// `pixels` measured at 96 DPI (the system's 100 %), at `dpi`.
inline int PixelsAtDpi(int pixels, int dpi) { return MulDiv(pixels, dpi, 96); }

int WindowDpi(HWND window);
// Outer rectangle for a client rectangle at `dpi`; the plain call where the DPI variant is missing.
bool AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, int dpi);
// A font of the Chinese character set (GB2312), `points` high at `dpi`.
UniqueFont MakeFont(const wchar_t* face, double points, int dpi);

}  // namespace qr
