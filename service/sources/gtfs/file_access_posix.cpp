/*
 * POSIX versions of the feed reader's system-specific file calls: fopen opens, fseeko seeks, and a
 * stamp comes from fstat on an open handle or stat on a path.
 */
#include <sys/stat.h>

#include "service/sources/gtfs/file_access.h"

namespace qs {
namespace {

FileStamp StampOf(const struct stat& st) {
  // Nanoseconds: 1 s and 500 ns give 1000000500, so a rewrite within the same second still changes
  // the stamp.
  return FileStamp{true, static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

UniqueFile OpenForReading(const std::string& path) { return UniqueFile(std::fopen(path.c_str(), "rb")); }

FileStamp StampOfHandle(std::FILE* f) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return {};
  return StampOf(st);
}

bool SeekTo(std::FILE* f, uint64_t offset) { return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0; }

FileStamp StampOfPath(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  return StampOf(st);
}

}  // namespace qs
