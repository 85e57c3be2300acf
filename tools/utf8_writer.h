// UTF-16 text written out as UTF-8 through one fixed buffer, without whole-text copies.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace qr::tools {

class Utf8Writer {
 public:
  explicit Utf8Writer(std::FILE* to) : to_(to) {}
  ~Utf8Writer() { Flush(); }
  Utf8Writer(const Utf8Writer&) = delete;
  Utf8Writer& operator=(const Utf8Writer&) = delete;

  // With `escape`, CR LF goes out as \n and tab as \t. A lone surrogate becomes U+FFFD.
  void Put(std::u16string_view text, bool escape);
  void Put(std::string_view ascii);
  void Flush();
  // False once a write has come up short (a full disk, a closed file): the output is incomplete.
  bool ok() const { return ok_; }

 private:
  // The widest single step: eight units as up to 24 bytes, stored as two 16-byte writes.
  static constexpr size_t kSlack = 32;

  size_t PutScalar(std::u16string_view text, size_t i, size_t stop, bool escape);

  std::FILE* to_;
  char buffer_[1 << 16];
  size_t used_ = 0;
  bool ok_ = true;
};

}  // namespace qr::tools
