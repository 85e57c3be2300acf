// The driver owns its kernel handles with the program's own owners.
#pragma once
#include <windows.h>

#include "win/handles_win.h"

namespace e2e {

using qr::UniqueHandle;

// CreateFile and CreateToolhelp32Snapshot answer INVALID_HANDLE_VALUE, not null, when they fail.
inline UniqueHandle OwnHandle(HANDLE h) { return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

}  // namespace e2e
