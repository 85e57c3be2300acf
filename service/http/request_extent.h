// Where the first request in a connection's bytes ends, found before any worker takes it, so a
// client that sends its body slowly waits in the gate like one that sends its head slowly.
#pragma once
#include <cstddef>
#include <string_view>

namespace qs {

struct RequestExtent {
  enum class Kind {
    Partial,       // the head is not whole yet
    Sized,         // head and Content-Length body: `total` bytes
    Chunked,       // a Transfer-Encoding body: no route here takes one (411)
    BadLength,     // a Content-Length that is no number, or two that differ (400)
    HeadTooLarge,  // over `maxHead` bytes without its end (431)
    BodyTooLarge,  // a Content-Length over `maxBody` (413)
  };
  Kind kind = Kind::Partial;
  size_t total = 0;
};

// The head ends at its first empty line (CR LF or LF alone, as httplib reads it).
RequestExtent ScanRequest(std::string_view bytes, size_t maxHead, size_t maxBody);

}  // namespace qs
