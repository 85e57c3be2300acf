// Which charset a page's bytes are in: byte-order mark, then the Content-Type charset, then a
// <meta> in the first 1024 bytes, else UTF-8 when the bytes are valid UTF-8 and GB18030 if not.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/codepage.h"

namespace qr::html {

struct CharsetChoice {
  Charset charset;
  size_t bomLength;  // bytes of the byte-order mark to skip
};

// A charset label (case and surrounding white space ignored); nullopt when unknown.
std::optional<Charset> CharsetFromLabel(std::string_view label);
// The charset parameter of a Content-Type value, or "" when absent.
std::string_view ContentTypeCharset(std::string_view contentType);
// The label a <meta> in the first 1024 bytes declares, or "" when none does.
std::string_view PrescanMetaCharset(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);

CharsetChoice DetectCharset(std::string_view bytes, std::string_view contentType);

}  // namespace qr::html
