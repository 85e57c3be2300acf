// An extract opened once for one load. Every pass reads it again from its start through this one
// descriptor, so a load reads the file it first opened whole, whatever is renamed over its name
// meanwhile (libosmium's Reader opens the file by name for each pass).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qs {

class OsmFile {
 public:
  // Opens `utf8Path` (on Windows by its wide name); throws std::system_error with errno's code
  // when it cannot.
  explicit OsmFile(const std::string& utf8Path);
  ~OsmFile();
  OsmFile(const OsmFile&) = delete;
  OsmFile& operator=(const OsmFile&) = delete;

  // Back to the first byte, for the next pass.
  void Rewind();
  // Up to `n` bytes; 0 only at the end. Throws std::system_error.
  size_t Read(char* buf, size_t n);
  // The descriptor itself, for a reader that must open a name: natively /proc/self/fd/N names it.
  int descriptor() const { return fd_; }
  // Whether the file was written to since it was opened (its size or last write moved): a copy
  // into it under way.
  bool ChangedSinceOpen() const;

 private:
  struct Stamp {
    uint64_t size = 0;
    int64_t written = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp Now() const;

  int fd_ = -1;
  Stamp opened_;
};

}  // namespace qs
