// Which DPI a window is laid out at, from what the running Windows can tell.
#pragma once

namespace qr {

// The first source that could tell, best first: the window's own (Windows 10 1607 and later), its
// monitor's (8.1 and later), the screen's (every version). A source that is missing or failed
// gives 0 or less; with none, 96.
int ChooseDpi(int windowDpi, int monitorDpi, int screenDpi);

}  // namespace qr
