/*
 * Splits a byte stream into CSV records: it refills a fixed buffer from the ByteSource and appends
 * each field's unquoted bytes to one record string, and fields_ holds offset and length pairs into
 * that string. Line ends inside quoted fields also advance the line count, so errors and line()
 * report true file lines.
 */
#include "service/sources/gtfs/csv_reader.h"

#include <cstring>

#include "service/sources/gtfs/feed_error.h"

namespace qs {

bool CsvReader::Fill() {
  if (eof_) return false;
  pos_ = 0;
  end_ = in_.Read(buf_.data(), buf_.size());
  if (end_ == 0) eof_ = true;
  return end_ > 0;
}

bool CsvReader::Next() {
  if (!started_) {
    started_ = true;
    // A leading 0xEF must begin the full EF BB BF mark; any other bytes after it make the whole
    // file an error.
    if (Peek() == 0xEF) {
      const int b1 = Get(), b2 = Get(), b3 = Get();
      if (b1 != 0xEF || b2 != 0xBB || b3 != 0xBF) throw FeedError("line 1: broken byte-order mark");
    }
  }
  for (;;) {
    record_.clear();
    fields_.clear();
    recordLine_ = line_;
    int c = Peek();
    if (c < 0) return false;
    bool quotedAny = false;
    for (;;) {
      const size_t start = record_.size();
      c = Get();
      if (c == '"') {
        quotedAny = true;
        const long opened = line_;
        for (;;) {
          c = Get();
          if (c < 0) throw FeedError("line " + std::to_string(opened) + ": quoted field not closed before the end of the file");
          if (c == '"') {
            // A doubled quote stands for one quote character; a single quote closes the field.
            if (Peek() != '"') break;
            (void)Get();
          } else if (c == '\n') {
            ++line_;
          }
          record_.push_back(static_cast<char>(c));
        }
        c = Get();
        // After a closing quote, only a comma, a line end or the end of the stream may follow.
        if (c != ',' && c != '\n' && c != '\r' && c >= 0)
          throw FeedError("line " + std::to_string(line_) + ": text after a closing quote");
      } else {
        // Unquoted: copy up to the next comma or line end straight from the buffer.
        while (c >= 0 && c != ',' && c != '\n' && c != '\r') {
          record_.push_back(static_cast<char>(c));
          // Bulk path: the buffer is scanned up to the next delimiter, line end or quote and
          // appended in one call. Scanning stops at a quote, so that quote is copied byte by byte
          // through Get.
          if (pos_ < end_) {
            const char* from = buf_.data() + pos_;
            const size_t avail = end_ - pos_;
            size_t n = 0;
            while (n < avail && from[n] != ',' && from[n] != '\n' && from[n] != '\r' && from[n] != '"') ++n;
            record_.append(from, n);
            pos_ += n;
          }
          c = Get();
        }
      }
      EndField(start);
      if (c == ',') continue;
      // CR LF counts as one line end, and a lone CR also ends the record.
      if (c == '\r' && Peek() == '\n') (void)Get();
      if (c >= 0) ++line_;
      break;
    }
    // A line with a single empty unquoted field is skipped, but a line holding only "" is kept as
    // one empty field.
    if (fields_.size() == 1 && fields_[0].second == 0 && !quotedAny) continue;  // blank line
    return true;
  }
}

}  // namespace qs
