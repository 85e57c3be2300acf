// Reads the members of a zip archive (stored or deflated, as GTFS feeds are published) as byte
// streams, inflating on the fly so no member is ever held whole in memory.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "service/sources/gtfs/byte_source.h"

namespace qs {

class ZipArchive {
 public:
  struct Entry {
    std::string name;
    uint16_t method = 0;  // 0 stored, 8 deflated
    uint32_t crc = 0;
    uint64_t packedSize = 0, size = 0, localHeader = 0;
  };

  // Reads the central directory from the file opened; throws FeedError when it is no zip or is
  // cut short. Every member is read through that one handle.
  explicit ZipArchive(std::shared_ptr<OpenedFile> file);

  // The member whose name, less any folder, is `baseName` (feeds zipped with a top folder work
  // too); null when there is none. Throws when two folders hold one.
  const Entry* Find(std::string_view baseName) const;

  // The member's bytes; the stream throws FeedError when they end early or fail their CRC.
  std::unique_ptr<ByteSource> Open(const Entry& entry) const;

 private:
  std::shared_ptr<OpenedFile> file_;
  std::vector<Entry> entries_;
};

}  // namespace qs
