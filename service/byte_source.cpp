#include "service/byte_source.h"

#include "service/feed_error.h"

namespace qs {

UniqueFile OpenForReading(const std::string& path) { return UniqueFile(std::fopen(path.c_str(), "rb")); }

size_t FileSource::Read(char* buf, size_t n) {
  const size_t got = std::fread(buf, 1, n, file_.get());
  if (got == 0 && std::ferror(file_.get())) throw FeedError("read error (" + name_ + ")");
  return got;
}

}  // namespace qs
