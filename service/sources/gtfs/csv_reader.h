// CSV as GTFS feeds write it (RFC 4180): quoted fields with "" for a quote and line breaks inside,
// a UTF-8 byte-order mark, CR LF or LF line ends. Reads a stream one record at a time.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/sources/gtfs/byte_source.h"

namespace qs {

class CsvReader {
 public:
  explicit CsvReader(ByteSource& in) : in_(in), buf_(256 * 1024) {}

  // Reads the next record (blank lines are skipped); false at the end. Throws FeedError
  // "line N: reason" for a quote left open or text after a closing quote.
  bool Next();

  size_t size() const { return fields_.size(); }
  std::string_view operator[](size_t i) const {
    return std::string_view(record_).substr(fields_[i].first, fields_[i].second);
  }
  long line() const { return recordLine_; }  // the line the current record starts on

 private:
  int Get() {
    if (pos_ == end_ && !Fill()) return -1;
    return static_cast<unsigned char>(buf_[pos_++]);
  }
  int Peek() {
    if (pos_ == end_ && !Fill()) return -1;
    return static_cast<unsigned char>(buf_[pos_]);
  }
  bool Fill();
  void EndField(size_t start) { fields_.emplace_back(start, record_.size() - start); }

  ByteSource& in_;
  std::vector<char> buf_;
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false, started_ = false;
  std::string record_;  // the current record's field bytes, unquoted, back to back
  std::vector<std::pair<size_t, size_t>> fields_;
  long line_ = 1, recordLine_ = 0;
};

}  // namespace qs
