#include "service/sources/gtfs/gtfs_tables.h"

#include <filesystem>

#include "base/utf8_path.h"
#include "service/sources/gtfs/feed_error.h"

namespace qs {

FeedFiles::FeedFiles(const std::string& path) : path_(path) {
  std::error_code ec;
  if (std::filesystem::is_directory(qr::PathFromUtf8(path), ec)) return;
  if (!std::filesystem::is_regular_file(qr::PathFromUtf8(path), ec)) throw FeedError("no such folder or zip file");
  zip_.emplace(path);
}

std::unique_ptr<ByteSource> FeedFiles::Open(const std::string& name) const {
  if (zip_) {
    const ZipArchive::Entry* e = zip_->Find(name);
    return e ? zip_->Open(*e) : nullptr;
  }
  const std::string full = qr::Utf8Of(qr::PathFromUtf8(path_) / qr::PathFromUtf8(name));
  UniqueFile f = OpenForReading(full);
  if (!f) return nullptr;
  return std::make_unique<FileSource>(std::move(f), full);
}

CsvTable::CsvTable(std::unique_ptr<ByteSource> source, std::string fileName)
    : source_(std::move(source)), file_(std::move(fileName)), csv_(*source_) {
  try {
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
    const std::string damage = source_->Damage();
    if (!damage.empty()) throw FeedError(file_ + ": " + damage + ", found at " + e.what());
    throw FeedError(file_ + ": " + e.what());
  }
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
