// The few file calls the feed reader makes that differ by system: file_access_posix.cpp natively,
// file_access_win.cpp on Windows.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "service/sources/gtfs/byte_source.h"

namespace qs {

// Opens `path` (UTF-8; on Windows by its wide name) for binary reading; null when it cannot.
UniqueFile OpenForReading(const std::string& path);
// The open file's own stamp (not its name's): what a copy into it changes.
FileStamp StampOfHandle(std::FILE* f);
// To byte `offset`, past 2 GB too.
bool SeekTo(std::FILE* f, uint64_t offset);

}  // namespace qs
