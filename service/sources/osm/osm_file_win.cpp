#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "base/utf8_path.h"
#include "service/sources/osm/osm_file.h"

namespace qs {
namespace {

[[noreturn]] void Fail() { throw std::system_error(errno, std::generic_category()); }

}  // namespace

// The wide name: the C runtime's narrow open() would read the UTF-8 bytes in the ANSI code page.
OsmFile::OsmFile(const std::string& utf8Path)
    : fd_(_wopen(qr::PathFromUtf8(utf8Path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT)) {
  if (fd_ < 0) Fail();
  opened_ = Now();
}

OsmFile::~OsmFile() { (void)_close(fd_); }  // read-only: nothing to lose

void OsmFile::Rewind() {
  if (_lseeki64(fd_, 0, SEEK_SET) != 0) Fail();
}

size_t OsmFile::Read(char* buf, size_t n) {
  const int got = _read(fd_, buf, static_cast<unsigned>(n < INT_MAX ? n : INT_MAX));
  if (got < 0) Fail();
  return static_cast<size_t>(got);
}

bool OsmFile::ChangedSinceOpen() const { return !(Now() == opened_); }

OsmFile::Stamp OsmFile::Now() const {
  // The C runtime's handle, borrowed: the descriptor owns it.
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd_)), &info)) return {};
  return Stamp{uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow,
               static_cast<int64_t>(uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 | info.ftLastWriteTime.dwLowDateTime)};
}

}  // namespace qs
