// A stream of bytes read in chunks: a file, or one member of a zip archive.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace qs {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `n` bytes into `buf`; 0 only at the end. Throws FeedError when the bytes cannot be read.
  virtual size_t Read(char* buf, size_t n) = 0;
  // Once a reader found the bytes malformed: why, when they are known to be damaged (a zip
  // member that fails its CRC), else "". May read the rest of the stream.
  virtual std::string Damage() { return {}; }
};

struct FileCloser {
  void operator()(std::FILE* f) const { (void)std::fclose(f); }  // read-only: nothing to lose
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` (UTF-8) for binary reading; null when it cannot be opened.
UniqueFile OpenForReading(const std::string& path);

class FileSource : public ByteSource {
 public:
  FileSource(UniqueFile file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}
  size_t Read(char* buf, size_t n) override;

 private:
  UniqueFile file_;
  std::string name_;
};

}  // namespace qs
