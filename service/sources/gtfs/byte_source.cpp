/*
 * Reads a file opened once at any offset through one shared handle, seeking only when a read does
 * not follow on from the last one. FileSource streams a whole file by keeping its own offset over
 * that shared OpenedFile.
 */
#include "service/sources/gtfs/byte_source.h"

#include "service/sources/gtfs/feed_error.h"
#include "service/sources/gtfs/file_access.h"

namespace qs {

std::shared_ptr<OpenedFile> OpenedFile::Open(const std::string& path) {
  UniqueFile f = OpenForReading(path);
  if (!f) return nullptr;
  return std::shared_ptr<OpenedFile>(new OpenedFile(std::move(f), path));
}

// The stamp is taken from the open handle, not the path, so ChangedSinceOpen compares against the
// very file being read.
OpenedFile::OpenedFile(UniqueFile file, std::string path)
    : file_(std::move(file)), path_(std::move(path)), opened_(StampOfHandle(file_.get())) {}

size_t OpenedFile::ReadAt(uint64_t offset, char* buf, size_t n) {
  if (offset != at_) {
    if (!SeekTo(file_.get(), offset)) throw FeedError("read error (" + path_ + ")");
    at_ = offset;
  }
  const size_t got = std::fread(buf, 1, n, file_.get());
  at_ += got;
  // A short count without a stream error is the end of the file and is returned as is.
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
