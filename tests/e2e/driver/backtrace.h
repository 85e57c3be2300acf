// The threads' stacks of a process that stopped responding, for a failure message.
#pragma once
#include <windows.h>

#include <string>

namespace e2e {

// Wine's debugger's stacks of every thread of `pid` and of the shell (explorer), cut to `maxLines`
// lines; empty when the debugger is not there or does not finish within a few seconds.
std::string Backtrace(DWORD pid, int maxLines = 120);

}  // namespace e2e
