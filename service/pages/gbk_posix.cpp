/*
 * Both GBK conversions forward unchanged to their qr namesakes from base/iconv_codec.h.
 */
#include "base/iconv_codec.h"
#include "service/pages/gbk.h"

namespace qs {

std::string EncodeGbk(std::u16string_view text) { return qr::EncodeGbk(text); }
std::u16string DecodeGbk(std::string_view bytes) { return qr::DecodeGbk(bytes); }

}  // namespace qs
