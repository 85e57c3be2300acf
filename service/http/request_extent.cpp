/*
 * Finds where the first HTTP request in a buffer ends: it locates the blank line that closes the
 * head, then reads the head's Content-Length and Transfer-Encoding headers. Size limits are
 * checked here, before any body bytes need to arrive.
 */
#include "service/http/request_extent.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qs {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

RequestExtent ScanRequest(std::string_view bytes, size_t maxHead, size_t maxBody) {
  using Kind = RequestExtent::Kind;
  // The earlier of the two terminators wins. Because end starts as npos, any LF pair found can
  // replace it; for example, "GET /\n\n" has lf 5 and so end 7.
  const size_t crlf = bytes.find("\r\n\r\n");
  const size_t lf = bytes.find("\n\n");
  size_t end = std::string_view::npos;
  if (crlf != std::string_view::npos) end = crlf + 4;
  if (lf != std::string_view::npos && lf + 2 < end) end = lf + 2;
  // Without a terminator, the head is still partial unless it already holds more than maxHead
  // bytes.
  if (end == std::string_view::npos) return {bytes.size() > maxHead ? Kind::HeadTooLarge : Kind::Partial, 0};
  if (end > maxHead) return {Kind::HeadTooLarge, 0};

  const std::string_view head = bytes.substr(0, end);
  // end was found, so head holds a '\n' and this +1 never wraps around from npos.
  size_t at = head.find('\n') + 1;  // the request line has no headers
  bool sized = false, chunked = false;
  size_t length = 0;
  while (at < head.size()) {
    size_t next = head.find('\n', at);
    if (next == std::string_view::npos) next = head.size();
    const std::string_view line = head.substr(at, next - at);
    at = next + 1;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;  // httplib judges malformed lines itself
    const std::string_view name = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (SameName(name, "Transfer-Encoding")) chunked = true;
    if (!SameName(name, "Content-Length")) continue;
    size_t n = 0;
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // Repeated Content-Length headers pass only when they are equal. A sign, inner spaces or
    // trailing text fail either from_chars or the end check.
    if (value.empty() || ec != std::errc() || ptr != value.data() + value.size() || (sized && n != length))
      return {Kind::BadLength, 0};
    sized = true;
    length = n;
  }
  // Checked after the loop, so a bad Content-Length outranks Transfer-Encoding, whatever that
  // header's value.
  if (chunked) return {Kind::Chunked, 0};
  if (length > maxBody) return {Kind::BodyTooLarge, 0};
  // total covers head and body: a 30-byte head with Content-Length 10 gives 40, and with no
  // Content-Length the head alone counts.
  return {Kind::Sized, end + length};
}

}  // namespace qs
