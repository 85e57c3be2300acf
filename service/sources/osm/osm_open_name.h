// The name libosmium opens a file by. It opens with the C runtime's narrow open(), which on
// Windows reads the name in the ANSI code page, not UTF-8.
#pragma once
#include <string>

namespace qs {

// Natively the UTF-8 path itself; on Windows the path in the ANSI code page, or, where it holds a
// character that code page lacks, the file's short (8.3) name.
std::string OsmOpenName(const std::string& utf8Path);

}  // namespace qs
