// The look shared by the service's pages: a 2006-style layout of nested tables around a body.
#pragma once
#include <string>
#include <string_view>

namespace qs {

// How a page goes out: GBK labelled gb2312 (the old service's way) or UTF-8.
struct PageCharset {
  bool utf8 = false;
  const char* Label() const { return utf8 ? "utf-8" : "gb2312"; }
  std::string ContentType() const { return std::string("text/html; charset=") + Label(); }
  // Bytes of a page written in UTF-8, in this charset.
  std::string Encode(const std::string& utf8Text) const;
};

// A link's href to one of the wire paths the program uses (settings/endpoints.h).
std::string Href(std::u16string_view path);

// A whole /search.php page: header (logo, city, search form), `content`, footer. The chrome keeps
// the result markers out and holds no data cell with 路, 行 or 经, so only `content` can answer.
// The footer names `credit` (the data's source, plain text) below its cell, or, without one, says
// the data is sample data.
std::string SearchFrame(const PageCharset& cs, const std::string& title, const std::string& cityName,
                        const std::string& content, const std::string& credit = {});

// A short page for errors (400, 404, 500).
std::string ErrorPage(const PageCharset& cs, int status, const std::string& message);

}  // namespace qs
