#include "service/sources/gtfs/byte_source.h"

#include "base/utf8_path.h"
#include "service/sources/gtfs/feed_error.h"

namespace qs {

UniqueFile OpenForReading(const std::string& path) {
#ifdef _WIN32
  // The wide name: fopen would read the UTF-8 bytes in the ANSI code page.
  return UniqueFile(_wfopen(qr::PathFromUtf8(path).c_str(), L"rb"));
#else
  return UniqueFile(std::fopen(path.c_str(), "rb"));
#endif
}

size_t FileSource::Read(char* buf, size_t n) {
  const size_t got = std::fread(buf, 1, n, file_.get());
  if (got == 0 && std::ferror(file_.get())) throw FeedError("read error (" + name_ + ")");
  return got;
}

}  // namespace qs
