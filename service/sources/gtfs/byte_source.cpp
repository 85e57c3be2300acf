#include "service/sources/gtfs/byte_source.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "base/utf8_path.h"
#include "service/sources/gtfs/feed_error.h"

namespace qs {
namespace {

#ifdef _WIN32
int64_t Ticks(const FILETIME& t) { return static_cast<int64_t>(uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime); }
#else
FileStamp StampOf(const struct stat& st) {
  return FileStamp{true, static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
#endif

// The open file's own stamp (not its name's): what a copy into it changes.
FileStamp StampOfHandle(std::FILE* f) {
#ifdef _WIN32
  // The CRT's handle, borrowed: the FILE owns it.
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), &info)) return {};
  return FileStamp{true, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow,
                   uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow, Ticks(info.ftLastWriteTime)};
#else
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return {};
  return StampOf(st);
#endif
}

bool SeekTo(std::FILE* f, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

UniqueFile OpenForReading(const std::string& path) {
#ifdef _WIN32
  // The wide name: fopen would read the UTF-8 bytes in the ANSI code page.
  return UniqueFile(_wfopen(qr::PathFromUtf8(path).c_str(), L"rb"));
#else
  return UniqueFile(std::fopen(path.c_str(), "rb"));
#endif
}

}  // namespace

FileStamp StampOfPath(const std::string& path) {
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(qr::PathFromUtf8(path).c_str(), GetFileExInfoStandard, &data)) return {};
  return FileStamp{true, 0, uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow, Ticks(data.ftLastWriteTime)};
#else
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  return StampOf(st);
#endif
}

std::shared_ptr<OpenedFile> OpenedFile::Open(const std::string& path) {
  UniqueFile f = OpenForReading(path);
  if (!f) return nullptr;
  return std::shared_ptr<OpenedFile>(new OpenedFile(std::move(f), path));
}

OpenedFile::OpenedFile(UniqueFile file, std::string path)
    : file_(std::move(file)), path_(std::move(path)), opened_(StampOfHandle(file_.get())) {}

size_t OpenedFile::ReadAt(uint64_t offset, char* buf, size_t n) {
  if (offset != at_) {
    if (!SeekTo(file_.get(), offset)) throw FeedError("read error (" + path_ + ")");
    at_ = offset;
  }
  const size_t got = std::fread(buf, 1, n, file_.get());
  at_ += got;
  if (got < n && std::ferror(file_.get())) throw FeedError("read error (" + path_ + ")");
  return got;
}

bool OpenedFile::ChangedSinceOpen() const { return !(StampOfHandle(file_.get()) == opened_); }

size_t FileSource::Read(char* buf, size_t n) {
  const size_t got = file_->ReadAt(offset_, buf, n);
  offset_ += got;
  return got;
}

}  // namespace qs
