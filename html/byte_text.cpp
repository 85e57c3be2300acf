#include "html/byte_text.h"

#include <cstring>

namespace qr::html {
namespace {

// Length of the non-ASCII unit at `i` as the converter will read it: GB18030 trail bytes may be
// ASCII letters and digits, which stay with their lead byte.
size_t UnitLength(std::string_view b, size_t i, Charset cs) {
  if (cs != Charset::Gb18030) return 1;
  auto at = [&](size_t k) { return k < b.size() ? static_cast<unsigned char>(b[k]) : 0; };
  unsigned char c = at(i);
  if (c < 0x81 || c > 0xFE) return 1;
  unsigned char d = at(i + 1);
  if (d >= 0x30 && d <= 0x39) {
    unsigned char e = at(i + 2), f = at(i + 3);
    if (e >= 0x81 && e <= 0xFE && f >= 0x30 && f <= 0x39) return 4;
    return 1;
  }
  if ((d >= 0x40 && d <= 0x7E) || (d >= 0x80 && d <= 0xFE)) return 2;
  return 1;
}

}  // namespace

ByteText::ByteText(std::string_view bytes, Charset charset, const CharsetDecoder& decoder) : bytes_(bytes) {
  std::string joined;
  size_t i = 0;
  while (i < bytes.size()) {
    // Eight ASCII bytes at a time: most of a page is markup.
    while (i + 8 <= bytes.size()) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= bytes.size()) break;
    if (static_cast<unsigned char>(bytes[i]) < 0x80) { ++i; continue; }
    size_t start = i;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x80) {
      i += UnitLength(bytes, i, charset);
    }
    if (i > bytes.size()) i = bytes.size();
    runs_.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(i), 0});
    joined.append(bytes.substr(start, i - start));
    joined.push_back('\n');
  }
  if (runs_.empty()) return;
  decoded_ = decoder.Decode(charset, joined);
  // Each run's text ends at its LF; a converter that swallowed one falls back to a call per run.
  size_t pos = 0;
  bool ok = true;
  for (Run& r : runs_) {
    size_t lf = decoded_.find(u'\n', pos);
    if (lf == std::u16string::npos) { ok = false; break; }
    r.text = static_cast<uint32_t>(pos);
    pos = lf + 1;
  }
  if (ok && decoded_.find(u'\n', pos) == std::u16string::npos) return;
  decoded_.clear();
  for (Run& r : runs_) {
    r.text = static_cast<uint32_t>(decoded_.size());
    std::u16string part = decoder.Decode(charset, bytes.substr(r.begin, r.end - r.begin));
    for (char16_t& c : part) {
      if (c == u'\n') c = u'\uFFFD';
    }
    decoded_.append(part);
    decoded_.push_back(u'\n');
  }
}

void ByteText::Append(std::u16string& out, size_t begin, size_t end, char16_t nul) {
  while (cursor_ < runs_.size() && runs_[cursor_].end <= begin) ++cursor_;
  size_t i = begin;
  while (i < end) {
    size_t stop = end;
    const Run* run = nullptr;
    if (cursor_ < runs_.size() && runs_[cursor_].begin < end) {
      run = &runs_[cursor_];
      stop = run->begin > i ? run->begin : i;
    }
    for (; i < stop; ++i) {
      char c = bytes_[i];
      if (c == '\r') {
        out.push_back(u'\n');
        if (i + 1 < end && bytes_[i + 1] == '\n') ++i;
      } else if (c != '\0') {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
      } else if (nul) {
        out.push_back(nul);
      }
    }
    if (run) {
      size_t lf = decoded_.find(u'\n', run->text);
      out.append(decoded_, run->text, lf - run->text);
      i = run->end;
      ++cursor_;
    }
  }
}

}  // namespace qr::html
