// The program's folder and small whole-file reads, for the settings file, the bundled service's
// log and config.ini's other sections.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

#include "win/handles_win.h"

namespace qr {

// Larger than any settings file a person writes; a bigger file is left alone.
inline constexpr DWORD kMostSmallFileBytes = 1 << 20;

// CreateFileW, with its failure value turned into the owner's empty one.
UniqueHandle OpenFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition);
// The whole file, or nothing when it cannot be read or holds more than kMostSmallFileBytes.
std::optional<std::string> ReadSmallFile(const std::wstring& path);
// The folder of the running exe, without a trailing backslash; empty when it cannot be had.
std::wstring ExeFolder();

}  // namespace qr
