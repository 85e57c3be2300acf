/*
 * Holds one read-only, close-on-exec descriptor for an extract. `Read` retries when interrupted,
 * and `ChangedSinceOpen` compares the file's size and nanosecond write time against the stamp
 * taken at open. Other failures throw `std::system_error` built from errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "service/sources/osm/osm_file.h"

namespace qs {
namespace {

[[noreturn]] void Fail() { throw std::system_error(errno, std::generic_category()); }

}  // namespace

OsmFile::OsmFile(const std::string& utf8Path) : fd_(::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) Fail();
  opened_ = Now();
}

OsmFile::~OsmFile() { (void)::close(fd_); }  // read-only: nothing to lose

void OsmFile::Rewind() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) Fail();
}

size_t OsmFile::Read(char* buf, size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd_, buf, n);
    if (got >= 0) return static_cast<size_t>(got);
    // EINTR means a signal interrupted the read before any data came, so it is retried.
    if (errno != EINTR) Fail();
  }
}

bool OsmFile::ChangedSinceOpen() const { return !(Now() == opened_); }

OsmFile::Stamp OsmFile::Now() const {
  struct stat st;
  // A failed `fstat` gives a zero stamp, which counts as changed unless the stamp taken at open
  // was also zero.
  if (::fstat(fd_, &st) != 0) return {};
  return Stamp{static_cast<uint64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace qs
