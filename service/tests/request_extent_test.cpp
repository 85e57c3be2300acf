/*
 * Checks ScanRequest, which looks at the bytes received so far and says whether the request's end
 * is known. It answers Partial until the head ends. It answers Sized, with the byte count of the
 * whole request, once the head and any Content-Length are read. Otherwise it names why it refuses.
 * Each row is scanned with a 256-byte head cap and a 100-byte body cap.
 */
#include "service/http/request_extent.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(RequestExtent, TheGateKnowsWhereEachRequestEnds) {
  using Kind = RequestExtent::Kind;
  struct Case {
    const char* what;
    std::string bytes;
    Kind kind;
    // Only Sized rows set this; every other kind is expected to leave total at 0.
    size_t total = 0;
  };
  const std::string get = "GET / HTTP/1.1\r\nHost: t\r\n\r\n";
  // A total is the head plus the declared body, however much has arrived. In "body still coming"
  // the head is 40 bytes, since spaces around the 3 are allowed, and the length is 3. That gives
  // 43, though only one body byte is there. Both "head over the cap" rows exceed 256 with 305
  // bytes before any line ends.
  const Case cases[] = {
      {"nothing yet", "", Kind::Partial},
      {"head cut", "GET / HTTP/1.1\r\nHost: t\r\n", Kind::Partial},
      {"GET", get, Kind::Sized, get.size()},
      {"GET and the next one pipelined", get + "GET /x", Kind::Sized, get.size()},
      {"LF alone", "GET / HTTP/1.1\nHost: t\n\n", Kind::Sized, 24},
      {"body whole", "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Kind::Sized, 41},
      {"body still coming", "POST / HTTP/1.1\r\ncontent-length:  3 \r\n\r\na", Kind::Sized, 43},
      {"two equal lengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\n", Kind::Sized, 60},
      {"two lengths that differ", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", Kind::BadLength},
      {"length not a number", "POST / HTTP/1.1\r\nContent-Length: 3x\r\n\r\n", Kind::BadLength},
      {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", Kind::BadLength},
      {"length past size_t", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", Kind::BadLength},
      {"body over the cap", "POST / HTTP/1.1\r\nContent-Length: 101\r\n\r\n", Kind::BodyTooLarge},
      {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc", Kind::Chunked},
      {"head over the cap, unended", "GET /" + std::string(300, 'a'), Kind::HeadTooLarge},
      {"head over the cap, ended", "GET /" + std::string(300, 'a') + "\r\n\r\n", Kind::HeadTooLarge},
      {"a line without a colon is httplib's to judge", "GET / HTTP/1.1\r\njunk\r\n\r\n", Kind::Sized, 24},
  };
  for (const Case& c : cases) {
    const RequestExtent got = ScanRequest(c.bytes, 256, 100);
    EXPECT_EQ(got.kind, c.kind) << c.what;
    EXPECT_EQ(got.total, c.total) << c.what;
  }
}

}  // namespace
}  // namespace qs
