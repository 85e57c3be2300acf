// A page as it is written: text is escaped on its way in, markup is said to be markup. A field
// cannot open a tag by being forgotten, and a page reads as one sequence instead of going out to
// the escaping and back for every field.
#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "base/web_text.h"

namespace qs {

class Html {
 public:
  // Appended as it is: tags, attributes, references, and hrefs already percent-encoded.
  Html& Markup(std::string_view markup) {
    out_ += markup;
    return *this;
  }
  // Each part appended as text, escaped.
  template <typename... Parts>
  Html& Text(const Parts&... parts) {
    (qr::AppendHtmlEscaped(out_, std::string_view(parts)), ...);
    return *this;
  }
  Html& Number(long long n) { return Markup(std::to_string(n)); }

  const std::string& str() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

}  // namespace qs
