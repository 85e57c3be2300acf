/*
 * Reads the service's command-line options over a set of defaults. Flags set booleans, other
 * options consume the next argument, numeric values are range-checked, and feed options are split
 * into a city id and a path. The first problem stops parsing, returns nothing and writes its
 * reason through why when why is given. Later repeats of single-valued options override earlier
 * ones, while feeds and regions accumulate in order.
 */
#include "service/http/service_args.h"

#include <charconv>

#include "service/http/feed_set.h"

namespace qs {
namespace {

template <typename T>
bool ReadNumber(const std::string& text, T max, T* out) {
  // from_chars accepts no leading '+' or spaces, and the whole text must be the number within 0 to
  // max, so "-1", "8x" and "" all fail.
  T value{};
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || at != end || value < T{} || value > max) return false;
  *out = value;
  return true;
}

}  // namespace

std::optional<ServiceArgs> ParseServiceArgs(const std::vector<std::string>& args, ServiceArgs defaults, bool windows,
                                            std::string* why) {
  ServiceArgs out = std::move(defaults);
  auto fail = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--utf8" || a == "--help" || a == "-h" || a == "--faults") {
      (a == "--utf8" ? out.utf8 : a == "--faults" ? out.faults : out.help) = true;
      continue;
    }
    const bool takesValue = a == "--port" || a == "--data" || a == "--feed" || a == "--gtfs" || a == "--osm" ||
                            a == "--walk-metres" || a == "--log" ||
                            a == "--ready-event" || a == "--max-connections" || a == "--max-queue" ||
                            a == "--workers" || a == "--idle-timeout";
    if (!takesValue) return fail("unknown argument " + a);
    if (i + 1 == args.size()) return fail(a + " needs a value");
    // The next argument is taken as the value even when it starts with "--".
    const std::string& value = args[++i];
    if (a == "--port") {
      int port = 0;
      if (!ReadNumber(value, 65535, &port)) return fail("--port takes 0 to 65535, not " + value);
      out.port = port;
    } else if (a == "--data") {
      if (value.empty()) return fail("--data needs a folder");
      out.data = value;
    } else if (a == "--osm" && value.substr(0, value.find('=')).find_first_not_of("0123456789") != std::string::npos) {
      out.osmRegions.push_back(value);  // no city id before an '=': a whole region
    } else if (a == "--feed" || a == "--gtfs" || a == "--osm") {
      const size_t eq = value.find('=');
      // Rejects an empty id, a missing '=' and an empty path; the id of --feed and --gtfs is not
      // checked to be digits.
      if (eq == 0 || eq == std::string::npos || eq + 1 == value.size())
        return fail(a + (a == "--osm" ? " takes CITYID=FILE, not " : " takes CITYID=PATH, not ") + value);
      // kind starts as the option name without its dashes ("feed", "gtfs" or "osm"). For --feed it
      // is replaced by what FeedKindOf returns, and an empty result fails with FeedKindOf's
      // reason.
      FeedArg feed{value.substr(0, eq), value.substr(eq + 1), a.substr(2)};
      if (a == "--feed") {
        std::string why;
        feed.kind = FeedKindOf(feed.path, &why);
        if (feed.kind.empty()) return fail("--feed " + value + ": " + why);
      }
      out.feeds.push_back(std::move(feed));
    } else if (a == "--walk-metres") {
      int metres = 0;
      if (!ReadNumber(value, 2000, &metres)) return fail("--walk-metres takes 0 to 2000, not " + value);
      out.walkMetres = metres;
    } else if (a == "--max-connections" || a == "--max-queue" || a == "--workers") {
      size_t n = 0;
      const size_t max = a == "--workers" ? 256 : 100000;
      // Zero is refused even though 0 in ServiceArgs means the server default; leaving the option
      // out keeps whatever defaults holds.
      if (!ReadNumber(value, max, &n) || n == 0) return fail(a + " takes 1 to " + std::to_string(max) + ", not " + value);
      (a == "--workers" ? out.workers : a == "--max-queue" ? out.maxQueue : out.maxConnections) = n;
    } else if (a == "--idle-timeout") {
      int seconds = 0;
      if (!ReadNumber(value, 3600, &seconds) || seconds == 0) return fail("--idle-timeout takes 1 to 3600 seconds, not " + value);
      out.idleSeconds = seconds;
    } else if (a == "--log") {
      if (value.empty()) return fail("--log needs a file");
      out.logFile = value;
    } else {
      // Only --ready-event reaches this branch, since every other value-taking option is handled
      // above.
      if (!windows) return fail("--ready-event is for Windows only (an inherited event handle)");
      std::uintptr_t handle = 0;
      // The handle must be a nonzero decimal no greater than UINTPTR_MAX.
      if (!ReadNumber(value, UINTPTR_MAX, &handle) || handle == 0)
        return fail("--ready-event takes an event handle's decimal value, not " + value);
      out.readyEvent = handle;
    }
  }
  return out;
}

}  // namespace qs
