// The service's command line, read from UTF-8 arguments (on Windows converted from the wide ones).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qs {

struct ServiceArgs {
  int port = 0;
  std::string data;  // the city files' folder (UTF-8); empty: data/ beside the exe
  bool utf8 = false;
  std::vector<std::pair<std::string, std::string>> feeds;  // city id, feed path (UTF-8)
  std::string logFile;                                     // empty: messages go to stderr
  std::optional<std::uintptr_t> readyEvent;                // an inherited event handle (Windows)
};

inline constexpr char kServiceUsage[] =
    "usage: qinghe-service [--port N] [--data DIR] [--gtfs CITYID=PATH]... [--utf8] [--log FILE]"
    " [--ready-event HANDLE]";

// Reads `args` (without the program name) over `defaults`. Nothing on a usage error, with why.
// `--ready-event` is Windows only: elsewhere it is a usage error.
std::optional<ServiceArgs> ParseServiceArgs(const std::vector<std::string>& args, ServiceArgs defaults, bool windows,
                                            std::string* why);

}  // namespace qs
