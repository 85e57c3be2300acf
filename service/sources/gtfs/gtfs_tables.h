// The files of one GTFS feed, from a folder or a zip, each read as a table of named columns.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/sources/gtfs/byte_source.h"
#include "service/sources/gtfs/csv_reader.h"
#include "service/sources/gtfs/zip_archive.h"

namespace qs {

// Each file is opened once per load and kept open, so a file read twice is read again through the
// same handle; what is renamed into the feed meanwhile is not seen, only noticed.
class FeedFiles {
 public:
  // `path` is a folder or a zip file; throws FeedError when it is neither. `names`: the files a load
  // may read, whose state a folder's check compares.
  FeedFiles(const std::string& path, const std::vector<std::string>& names);
  // The named file's bytes, from its start; null when the feed has no such file.
  std::unique_ptr<ByteSource> Open(const std::string& name);
  // Throws FeedChanged when the feed was written to or replaced since it was opened: a zip written
  // into, or in a folder one of the files named being written, replaced, added or removed.
  void CheckUnchanged() const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::shared_ptr<OpenedFile> zipFile_;
  std::optional<ZipArchive> zip_;
  std::vector<std::pair<std::string, FileStamp>> before_;     // a folder: each name's file at the start
  std::map<std::string, std::shared_ptr<OpenedFile>> opened_;  // a folder: null for a file it lacks
};

// One file's records by column name. Every error it throws names the file and the line.
class CsvTable {
 public:
  // Reads the header; throws when the file is empty.
  CsvTable(std::unique_ptr<ByteSource> source, std::string fileName);

  // The column's index, or -1 when the header lacks it.
  int Column(std::string_view name) const;
  // The column's index; throws "FILE: line 1: missing required column NAME" when absent.
  int Require(std::string_view name) const;
  // The next record; false at the end. Throws when its field count differs from the header's.
  bool Next();
  // A field of the current record, "" for column -1.
  std::string_view Field(int column) const {
    return column < 0 ? std::string_view() : csv_[static_cast<size_t>(column)];
  }
  long line() const { return csv_.line(); }  // where the current record starts
  // "FILE: line N: " + why, as an exception to throw.
  [[noreturn]] void Fail(const std::string& why) const;

 private:
  std::unique_ptr<ByteSource> source_;
  std::string file_;
  CsvReader csv_;
  std::vector<std::string> header_;
};

}  // namespace qs
