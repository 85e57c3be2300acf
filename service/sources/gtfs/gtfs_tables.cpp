/*
 * Gives a load one view of a feed, whether it is a folder or a zip, and reads each file as a CSV
 * table with a header. For a folder, FeedFiles stamps each expected name when it is built and
 * compares the stamps again in CheckUnchanged. For a zip, the open archive file reports whether it
 * changed. CsvTable wraps a CsvReader, maps header names to column indexes, and starts every error
 * with the file name, with the source's damage report first when there is one.
 */
#include "service/sources/gtfs/gtfs_tables.h"

#include <filesystem>

#include "base/utf8_path.h"
#include "service/sources/gtfs/feed_error.h"

namespace qs {

namespace {

const char kZipChanged[] = "changed while it was read (written to during the load: is a copy into it still under way?)";

}  // namespace

FeedFiles::FeedFiles(const std::string& path, const std::vector<std::string>& names) : path_(path) {
  std::error_code ec;
  if (std::filesystem::is_directory(qr::PathFromUtf8(path), ec)) {
    // Every listed name is stamped, present or not, so a file that appears later also differs.
    for (const std::string& name : names) before_.emplace_back(name, StampOfPath(qr::Utf8Of(qr::PathFromUtf8(path_) / qr::PathFromUtf8(name))));
    return;
  }
  if (!std::filesystem::is_regular_file(qr::PathFromUtf8(path), ec)) throw FeedError("no such folder or zip file");
  zipFile_ = OpenedFile::Open(path);
  if (!zipFile_) throw FeedError("cannot open");
  try {
    zip_.emplace(zipFile_);
  } catch (const FeedError&) {
    // A zip cut short is what a copy under way looks like.
    if (zipFile_->ChangedSinceOpen()) throw FeedChanged(kZipChanged);
    throw;
  }
}

std::unique_ptr<ByteSource> FeedFiles::Open(const std::string& name) {
  if (zip_) {
    const ZipArchive::Entry* e = zip_->Find(name);
    return e ? zip_->Open(*e) : nullptr;
  }
  // Each name is opened at most once. A missing file is remembered as null and is not tried again.
  auto [it, added] = opened_.try_emplace(name);
  if (added) it->second = OpenedFile::Open(qr::Utf8Of(qr::PathFromUtf8(path_) / qr::PathFromUtf8(name)));
  if (!it->second) return nullptr;
  return std::make_unique<FileSource>(it->second);
}

void FeedFiles::CheckUnchanged() const {
  if (zipFile_) {
    if (zipFile_->ChangedSinceOpen()) throw FeedChanged(kZipChanged);
    return;
  }
  for (const auto& [name, stamp] : before_) {
    if (!(StampOfPath(qr::Utf8Of(qr::PathFromUtf8(path_) / qr::PathFromUtf8(name))) == stamp))
      throw FeedChanged("changed while it was read (" + name +
                        " was written, replaced or removed during the load: is the folder still being copied?)");
  }
}

CsvTable::CsvTable(std::unique_ptr<ByteSource> source, std::string fileName)
    : source_(std::move(source)), file_(std::move(fileName)), csv_(*source_) {
  try {
    // Errors from reading the header are rethrown prefixed with the file name.
    if (!csv_.Next()) throw FeedError("line 1: empty file, no header");
  } catch (const FeedError& e) {
    throw FeedError(file_ + ": " + e.what());
  }
  for (size_t i = 0; i < csv_.size(); ++i) {
    std::string name(csv_[i]);
    // Some producers pad the header; the names themselves never hold spaces.
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    header_.push_back(std::move(name));
  }
}

int CsvTable::Column(std::string_view name) const {
  for (size_t i = 0; i < header_.size(); ++i) {
    if (header_[i] == name) return static_cast<int>(i);
  }
  return -1;
}

int CsvTable::Require(std::string_view name) const {
  const int c = Column(name);
  if (c < 0) throw FeedError(file_ + ": line 1: missing required column " + std::string(name));
  return c;
}

bool CsvTable::Next() {
  bool more = false;
  try {
    more = csv_.Next();
  } catch (const FeedError& e) {
    // When the source reports damage, that leads the message, and the parse error says only where
    // it showed.
    const std::string damage = source_->Damage();
    if (!damage.empty()) throw FeedError(file_ + ": " + damage + ", found at " + e.what());
    throw FeedError(file_ + ": " + e.what());
  }
  // A record whose field count differs from the header's fails at its line, for example 5 fields
  // against a header of 6.
  if (more && csv_.size() != header_.size())
    Fail(std::to_string(csv_.size()) + " fields where the header has " + std::to_string(header_.size()));
  return more;
}

void CsvTable::Fail(const std::string& why) const {
  const std::string where = "line " + std::to_string(csv_.line()) + ": " + why;
  const std::string damage = source_->Damage();
  if (!damage.empty()) throw FeedError(file_ + ": " + damage + ", found at " + where);
  throw FeedError(file_ + ": " + where);
}

}  // namespace qs
