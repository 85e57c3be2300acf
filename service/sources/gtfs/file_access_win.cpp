#include <io.h>
#include <windows.h>

#include "base/utf8_path.h"
#include "service/sources/gtfs/file_access.h"

namespace qs {
namespace {

int64_t Ticks(const FILETIME& t) { return static_cast<int64_t>(uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime); }

}  // namespace

// The wide name: fopen would read the UTF-8 bytes in the ANSI code page.
UniqueFile OpenForReading(const std::string& path) { return UniqueFile(_wfopen(qr::PathFromUtf8(path).c_str(), L"rb")); }

FileStamp StampOfHandle(std::FILE* f) {
  // The CRT's handle, borrowed: the FILE owns it.
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), &info)) return {};
  return FileStamp{true, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow,
                   uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow, Ticks(info.ftLastWriteTime)};
}

bool SeekTo(std::FILE* f, uint64_t offset) { return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0; }

FileStamp StampOfPath(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(qr::PathFromUtf8(path).c_str(), GetFileExInfoStandard, &data)) return {};
  return FileStamp{true, 0, uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow, Ticks(data.ftLastWriteTime)};
}

}  // namespace qs
