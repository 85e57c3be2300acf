// The notification area's tip texts, read from the shell's own tooltip windows.
#pragma once
#include <windows.h>

#include <map>
#include <string>

namespace e2e {

// Every tooltip window of the shell process (the one owning "Shell_TrayWnd") with the text of its
// first tool; the texts live in the shell's memory and are copied out through a buffer placed
// there. Empty when there is no shell or it cannot be opened.
std::map<HWND, std::wstring> ShellTooltips();

}  // namespace e2e
