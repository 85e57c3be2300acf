// Marked answer pages of a chosen size, for timing a client's query round trip (with --faults).
#pragma once
#include "service/http/route_table.h"

namespace qs {

inline constexpr int kMaxPageKilobytes = 200 * 1024;

// /fault/page?kb=N (default 200, 1 to kMaxPageKilobytes): a GBK line answer of exactly N KB whose
// text between "相关信息" and "复制此结果" is lines of filler.
void AddSizedPageRoute(RouteTable& table);

}  // namespace qs
