/*
 * Writes the small GTFS feeds the tests load, under a folder in the system temp dir named with the
 * process id. A feed is a map from file name to text: WriteFeedFolder lays one out as a folder,
 * and ZipBytes packs it into zip bytes built by hand, each member stored or raw-deflated through
 * zlib. WriteTempFile saves any bytes, such as those of such a zip, for a loader to open by path.
 * SmallFeed is the feed most tests start from and edit.
 */
#include "feed_fixture.h"

#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qs_test {
namespace {

// The same folder for every call within one process, created if needed, so separate test processes
// never share files.
std::filesystem::path TempRoot() {
  auto root = std::filesystem::temp_directory_path() / ("qs-feeds-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  return root;
}

// Zip fields are little-endian: Put16 with 0x0201 appends 0x01 then 0x02, and Put32 writes its low
// half first.
void Put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, unsigned long v) {
  Put16(out, static_cast<unsigned>(v & 0xFFFF));
  Put16(out, static_cast<unsigned>((v >> 16) & 0xFFFF));
}

// Negative window bits make zlib write raw deflate with no zlib header or checksum, the form a zip
// member holds; the buffer is sized by deflateBound, so one deflate call with Z_FINISH must end
// the stream, else this throws.
std::string RawDeflate(const std::string& in) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  // total_out is the compressed length, so the unused tail of the bound-sized buffer is cut off.
  out.resize(z.total_out);
  (void)deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

}  // namespace

std::string WriteTempFile(const std::string& name, const std::string& bytes) {
  const auto path = TempRoot() / name;
  // The temporary stream is flushed and closed at the end of this statement, so the file is whole
  // when its path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

std::string WriteFeedFolder(const std::string& name, const FeedTexts& files) {
  const auto dir = TempRoot() / name;
  // Removing the folder first drops files an earlier call of the same name left, as when a case
  // removes a file from the feed.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const auto& [file, text] : files) std::ofstream(dir / file, std::ios::binary) << text;
  return dir.string();
}

std::string ZipBytes(const FeedTexts& files, bool deflate) {
  std::string out, dir;
  unsigned count = 0;
  for (const auto& [name, text] : files) {
    const std::string data = deflate ? RawDeflate(text) : text;
    // The CRC is taken over the uncompressed text, while the headers give the compressed size and
    // then the uncompressed one; for stored members the two are equal.
    const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    const unsigned long offset = out.size();
    // One lambda writes both headers: the central one adds the version-made-by field before and
    // the comment length, disk, attributes and local header offset after the name and extra
    // lengths. Method 8 is deflate and 0 stored.
    auto header = [&](std::string& h, bool central) {
      Put32(h, central ? 0x02014b50 : 0x04034b50);
      if (central) Put16(h, 20);
      Put16(h, 20);
      Put16(h, 0);
      Put16(h, deflate ? 8 : 0);
      Put32(h, 0);  // time and date
      Put32(h, crc);
      Put32(h, data.size());
      Put32(h, text.size());
      Put16(h, static_cast<unsigned>(name.size()));
      Put16(h, 0);
      if (central) {
        Put16(h, 0);  // comment length
        Put16(h, 0);  // disk
        Put16(h, 0);  // internal attributes
        Put32(h, 0);  // external attributes
        Put32(h, offset);
      }
      h += name;
    };
    header(out, false);
    out += data;
    header(dir, true);
    ++count;
  }
  // The end-of-central-directory record follows the directory: entry counts on this disk and in
  // all, the directory's size and offset, and a zero comment length.
  const unsigned long dirOffset = out.size();
  out += dir;
  Put32(out, 0x06054b50);
  Put32(out, 0);
  Put16(out, count);
  Put16(out, count);
  Put32(out, dir.size());
  Put32(out, dirOffset);
  Put16(out, 0);
  return out;
}

// The stops file has a byte-order mark and CR LF line ends, t3's rows are out of stop_sequence
// order with a departure past 24:00, and G's name holds a quoted comma and doubled quotes, so one
// feed covers all of these.
FeedTexts SmallFeed() {
  // Lines: R1 甲-乙-丙-丁 (direction 0, 3 trips) and back (direction 1), with a short variant
  // 甲-乙-丙 (1 trip); R2 "" short name, long name 环线, 戊-己 and back; R3 丁-庚.
  // 乙 is two platforms under one parent; 丙 appears as two stops sharing a name; a transfer
  // joins 丁 and 戊.
  return {
      {"stops.txt",
       "\xEF\xBB\xBFstop_id,stop_name,parent_station,location_type\r\n"
       "A,甲,,0\r\nP,乙,,1\r\nB1,乙 北侧,P,0\r\nB2,乙 南侧,P,0\r\nC1,丙,,0\r\nC2,丙,,0\r\n"
       "D,丁,,0\r\nE,戊,,0\r\nF,己,,0\r\nG,\"庚,\"\"新\"\"站\",,0\r\n"},
      {"routes.txt", "route_long_name,route_id,route_short_name\r\n一号线,R1,1路\r\n环线,R2,\r\n三号线,R3,3路\r\n"},
      {"trips.txt",
       "route_id,trip_id,direction_id\nR1,t1,0\nR1,t2,0\nR1,t3,0\nR1,t4,1\nR1,t5,0\nR2,u1,0\nR2,u2,1\nR3,v1,0\n"},
      {"stop_times.txt",
       "trip_id,stop_id,stop_sequence,departure_time\n"
       "t1,A,1,06:05:00\nt1,B1,2,\nt1,C1,3,\nt1,D,4,\n"
       "t2,A,1,07:00:00\nt2,B1,2,\nt2,C2,3,\nt2,D,4,\n"
       "t3,A,10,24:40:00\nt3,C1,30,\nt3,B2,20,\nt3,D,40,\n"
       "t4,D,1,08:00:00\nt4,C2,2,\nt4,B2,3,\nt4,A,4,\n"
       "t5,A,1,05:30:00\nt5,B1,2,\nt5,C1,3,\n"
       "u1,E,1,\nu1,F,2,\nu2,F,1,\nu2,E,2,\n"
       "v1,D,1,\nv1,G,2,\n"},
      {"transfers.txt", "from_stop_id,to_stop_id,transfer_type\nD,E,2\nE,D,2\nA,G,3\n"},
  };
}

}  // namespace qs_test
