// Deliberately broken answers under /fault/, for testing how a client copes.
#pragma once
#include <atomic>

namespace httplib {
class Server;
}

namespace qs {

// Caps keep a fault from hurting the machine it runs on.
inline constexpr int kMaxStallSeconds = 300;
inline constexpr int kMaxBigMegabytes = 200;

// Registers the /fault/* handlers. `stopping` ends a stall early when the server shuts down.
void AddFaultRoutes(httplib::Server& server, const std::atomic<bool>& stopping);

}  // namespace qs
