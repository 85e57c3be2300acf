#include "service/byte_source.h"

#include "service/feed_error.h"
#include "service/utf8_path.h"

namespace qs {

UniqueFile OpenForReading(const std::string& path) {
#ifdef _WIN32
  // The wide name: fopen would read the UTF-8 bytes in the ANSI code page.
  return UniqueFile(_wfopen(PathFromUtf8(path).c_str(), L"rb"));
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
