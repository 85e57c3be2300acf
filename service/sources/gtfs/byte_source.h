// A stream of bytes read in chunks: a file, or one member of a zip archive.
#pragma once
#include <cstddef>
#include <cstdint>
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

// What tells one state of a file from another. Equal stamps taken at two moments mean nothing
// wrote to the file or replaced it in between (as far as the file system's clock can tell).
struct FileStamp {
  bool exists = false;
  uint64_t id = 0;       // the file itself (inode; 0 on Windows by name), so a rename shows
  uint64_t size = 0;
  int64_t written = 0;   // last write, in the system's finest unit
  bool operator==(const FileStamp&) const = default;
};

// What `path` (UTF-8) names now; `exists` false when it names nothing.
FileStamp StampOfPath(const std::string& path);

// A file opened once for one load. Every reader of it reads through this one handle at its own
// offset, so all its bytes come from the file first opened, whatever is renamed over its name
// while the load runs; a second reading starts again on the same handle.
class OpenedFile {
 public:
  // Null when `path` (UTF-8) cannot be opened.
  static std::shared_ptr<OpenedFile> Open(const std::string& path);

  // Up to `n` bytes from `offset`; fewer only at the end. Throws FeedError when reading fails.
  size_t ReadAt(uint64_t offset, char* buf, size_t n);
  uint64_t size() const { return opened_.size; }  // as it was when opened
  const std::string& path() const { return path_; }
  // Whether the file was written to since it was opened (a copy over it, still under way).
  bool ChangedSinceOpen() const;

 private:
  OpenedFile(UniqueFile file, std::string path);

  UniqueFile file_;
  std::string path_;
  FileStamp opened_;
  uint64_t at_ = 0;  // where the handle stands: reads that follow on need no seek
};

// A whole file from its start.
class FileSource : public ByteSource {
 public:
  explicit FileSource(std::shared_ptr<OpenedFile> file) : file_(std::move(file)) {}
  size_t Read(char* buf, size_t n) override;

 private:
  std::shared_ptr<OpenedFile> file_;
  uint64_t offset_ = 0;
};

}  // namespace qs
