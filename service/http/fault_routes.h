// Deliberately broken answers under /fault/, for testing how a client copes. Served only when the
// service is started with --faults, which only the tests pass.
#pragma once
#include <atomic>

#include "service/http/route_table.h"

namespace qs {

// Caps keep a fault from hurting the machine it runs on.
inline constexpr int kMaxStallSeconds = 300;
inline constexpr int kMaxBigMegabytes = 200;

// Registers the /fault/* handlers. `stopping` ends a stall early when the server shuts down.
void AddFaultRoutes(RouteTable& table, const std::atomic<bool>& stopping);

}  // namespace qs
