/*
 * Reads a zip archive's central directory once and then streams single members from it. The
 * constructor finds the end record in the file's tail, then walks the directory, recording each
 * member's method, CRC, sizes and local-header offset in `entries_`. `Find` picks a member by the
 * part of its name after the last slash, and `Open` checks that member's local header before
 * handing back an `EntrySource`. That source copies or inflates the packed bytes on demand from
 * the shared file handle, then checks size and CRC once its output ends. Every failure is thrown
 * as a FeedError.
 */
#include "service/sources/gtfs/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "service/sources/gtfs/feed_error.h"

namespace qs {
namespace {

constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kDirectoryEntry = 0x02014b50;
constexpr uint32_t kLocalHeader = 0x04034b50;

// Zip fields are little-endian: the byte at `p[0]` is the lowest.
uint16_t U16At(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32At(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// `n` bytes from `offset`; false when the file ends before.
bool ReadExactly(OpenedFile& f, uint64_t offset, void* buf, size_t n) {
  return f.ReadAt(offset, static_cast<char*>(buf), n) == n;
}

// One member's bytes: stored ones copied, deflated ones inflated, the CRC checked at the end.
class EntrySource : public ByteSource {
 public:
  // Its errors name no file: the table reading it adds the name.
  EntrySource(std::shared_ptr<OpenedFile> file, uint64_t data, const ZipArchive::Entry& entry)
      : file_(std::move(file)), entry_(entry), at_(data), left_(entry.packedSize) {
    // Zeroed so `inflateInit2` finds null allocators and uses zlib's defaults.
    std::memset(&z_, 0, sizeof z_);
    if (entry_.method == 8) {
      // A negative window size makes zlib expect raw deflate data with no zlib header, which is
      // how zip stores members.
      if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) throw FeedError("cannot start inflating");
      inflating_ = true;
    }
  }
  ~EntrySource() override {
    if (inflating_) (void)inflateEnd(&z_);  // frees zlib's state; nothing to report
  }
  EntrySource(const EntrySource&) = delete;
  EntrySource& operator=(const EntrySource&) = delete;

  // Inflates what is left only to check the CRC: damage inside a member shows as nonsense text
  // long before the CRC at its end can tell.
  std::string Damage() override {
    if (failed_) return {};  // the stream's own error was the one reported
    try {
      // Drained through this scratch buffer; the bytes are thrown away and only `Read`'s size and
      // CRC check matters.
      char sink[64 * 1024];
      while (Read(sink, sizeof sink) > 0) {
      }
    } catch (const FeedError& e) {
      return e.what();
    }
    return {};
  }

  size_t Read(char* buf, size_t n) override {
    // A zero-length request must not reach the `got == 0` test below, or it would end the stream
    // and check the CRC too early.
    if (done_ || failed_ || n == 0) return 0;
    try {
      // Each call returns after some output, so the CRC is updated one chunk at a time.
      size_t got = entry_.method == 8 ? Inflate(buf, n) : Copy(buf, n);
      crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(buf), static_cast<uInt>(got));
      produced_ += got;
      // Zero output means the member is finished: `Copy` has no packed bytes left, or `Inflate`
      // already saw the stream end.
      if (got == 0) Finish();
      return got;
    } catch (const FeedError&) {
      failed_ = true;
      throw;
    }
  }

 private:
  size_t Copy(char* buf, size_t n) {
    // Bounded by the packed bytes left, so a read never runs into the next member.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(n, left_));
    if (want == 0) return 0;
    if (!ReadExactly(*file_, at_, buf, want)) throw FeedError("the archive ends early (truncated zip)");
    at_ += want;
    left_ -= want;
    return want;
  }

  size_t Inflate(char* buf, size_t n) {
    z_.next_out = reinterpret_cast<Bytef*>(buf);
    // `avail_out` is a 32-bit `uInt`, so larger requests are capped at 1 GiB.
    z_.avail_out = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
    // Loops only until some output appears. For example, with n = 100, one `inflate` giving 40
    // bytes leaves `avail_out` at 60, so the loop stops and the call returns 40.
    while (z_.avail_out == static_cast<uInt>(std::min<size_t>(n, 1u << 30)) && !ended_) {
      if (z_.avail_in == 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof in_, left_));
        // All packed bytes are used up, yet zlib has not seen the end of the stream.
        if (want == 0) throw FeedError("compressed data ends early (truncated zip)");
        if (!ReadExactly(*file_, at_, in_, want)) throw FeedError("the archive ends early (truncated zip)");
        at_ += want;
        left_ -= want;
        z_.next_in = reinterpret_cast<Bytef*>(in_);
        z_.avail_in = static_cast<uInt>(want);
      }
      const int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended_ = true;
      } else if (rc != Z_OK) {
        throw FeedError(std::string("broken compressed data (") + (z_.msg ? z_.msg : "inflate failed") + ")");
      }
    }
    // The output produced is how far `next_out` moved from `buf`.
    return static_cast<size_t>(reinterpret_cast<char*>(z_.next_out) - buf);
  }

  void Finish() {
    // Set before the check, so a mismatch is thrown only once and later reads return 0.
    done_ = true;
    if (produced_ != entry_.size || crc_ != entry_.crc)
      throw FeedError("its bytes do not match the zip directory's size and CRC (damaged zip)");
  }

  std::shared_ptr<OpenedFile> file_;
  ZipArchive::Entry entry_;
  uint64_t at_;  // the next packed byte's offset in the archive
  // Packed bytes not yet read. `Copy` and `Inflate` both stop reading from the file when this
  // reaches 0.
  uint64_t left_;
  uint64_t produced_ = 0;
  uLong crc_ = crc32(0, nullptr, 0);
  z_stream z_;
  bool inflating_ = false, ended_ = false, done_ = false, failed_ = false;
  // Input buffer, refilled only when zlib has used up `avail_in`.
  char in_[64 * 1024];
};

}  // namespace

ZipArchive::ZipArchive(std::shared_ptr<OpenedFile> file) : file_(std::move(file)) {
  OpenedFile& f = *file_;
  const uint64_t size = f.size();
  // The end record sits in the last 22 bytes plus at most a 64 KB comment.
  const uint64_t tail = std::min<uint64_t>(size, 22 + 65535);
  std::vector<unsigned char> buf(static_cast<size_t>(tail));
  // Fewer than 22 bytes cannot hold even the end record.
  if (tail < 22 || !ReadExactly(f, size - tail, buf.data(), buf.size()))
    throw FeedError("not a zip archive, or truncated (no end-of-directory record)");
  // Starts one past the last place a record can begin, so the first test is at `buf.size() - 22`.
  // For a 100-byte file it scans from 78 down to 0, and the last record found wins.
  size_t at = buf.size() - 22 + 1;
  bool found = false;
  while (at-- > 0) {
    if (U32At(&buf[at]) == kEndOfDirectory) {
      found = true;
      break;
    }
  }
  if (!found) throw FeedError("not a zip archive, or truncated (no end-of-directory record)");
  const unsigned char* end = &buf[at];
  const uint16_t count = U16At(end + 10);
  const uint32_t dirSize = U32At(end + 12), dirOffset = U32At(end + 16);
  // All-ones values mark the real counts as stored in ZIP64 records, which are not parsed.
  if (count == 0xFFFF || dirOffset == 0xFFFFFFFF) throw FeedError("ZIP64 archives are not read");
  // Widened to 64 bits so the sum cannot wrap.
  if (uint64_t{dirOffset} + dirSize > size) throw FeedError("truncated zip (directory past the end)");

  std::vector<unsigned char> dir(dirSize);
  if (!ReadExactly(f, dirOffset, dir.data(), dir.size()))
    throw FeedError("truncated zip (directory unreadable)");
  size_t p = 0;
  for (uint16_t i = 0; i < count; ++i) {
    // Each directory record is 46 fixed bytes followed by its name, extra field and comment.
    if (p + 46 > dir.size() || U32At(&dir[p]) != kDirectoryEntry) throw FeedError("damaged zip directory");
    Entry e;
    e.method = U16At(&dir[p + 10]);
    e.crc = U32At(&dir[p + 16]);
    e.packedSize = U32At(&dir[p + 20]);
    e.size = U32At(&dir[p + 24]);
    const size_t nameLen = U16At(&dir[p + 28]), extraLen = U16At(&dir[p + 30]), commentLen = U16At(&dir[p + 32]);
    e.localHeader = U32At(&dir[p + 42]);
    if (p + 46 + nameLen > dir.size()) throw FeedError("damaged zip directory");
    e.name.assign(reinterpret_cast<const char*>(&dir[p + 46]), nameLen);
    if (e.packedSize == 0xFFFFFFFF || e.size == 0xFFFFFFFF || e.localHeader == 0xFFFFFFFF)
      throw FeedError(e.name + ": ZIP64 members are not read");
    // Checked here so that `Open` never seeks past the file for a member the directory lists.
    if (e.localHeader + e.packedSize > size) throw FeedError(e.name + ": truncated zip");
    entries_.push_back(std::move(e));
    // Steps over the variable parts using their own lengths.
    p += 46 + nameLen + extraLen + commentLen;
  }
}

const ZipArchive::Entry* ZipArchive::Find(std::string_view baseName) const {
  const Entry* hit = nullptr;
  for (const Entry& e : entries_) {
    const size_t slash = e.name.find_last_of('/');
    std::string_view base = slash == std::string::npos ? std::string_view(e.name) : std::string_view(e.name).substr(slash + 1);
    // Names containing `__MACOSX` are ignored, so they never count as a duplicate.
    if (base != baseName || e.name.find("__MACOSX") != std::string::npos) continue;
    if (hit) throw FeedError("holds " + std::string(baseName) + " twice (" + hit->name + ", " + e.name + ")");
    hit = &e;
  }
  return hit;
}

std::unique_ptr<ByteSource> ZipArchive::Open(const Entry& entry) const {
  const std::string where = entry.name;
  // Only stored (0) and deflated (8) members can be read.
  if (entry.method != 0 && entry.method != 8)
    throw FeedError(where + ": compression method " + std::to_string(entry.method) + " is not read");
  unsigned char local[30];
  if (!ReadExactly(*file_, entry.localHeader, local, sizeof local) || U32At(local) != kLocalHeader)
    throw FeedError(where + ": damaged zip (no local header)");
  // Bit 0 of the general-purpose flags marks an encrypted member.
  if (U16At(local + 6) & 1) throw FeedError(where + ": encrypted members are not read");
  // The data begins after the 30-byte local header plus the local name and extra field, whose
  // lengths may differ from the directory's. For example, a header at 1000 with a 9-byte name and
  // 4-byte extra puts the data at 1043.
  const uint64_t data = entry.localHeader + 30 + U16At(local + 26) + U16At(local + 28);
  return std::make_unique<EntrySource>(file_, data, entry);
}

}  // namespace qs
