// The service's command line, read from UTF-8 arguments (on Windows converted from the wide ones).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// A feed named for a catalogue city: its id, the path (UTF-8) and the loader that reads it
// ("gtfs", "osm": SourceLoader::Name).
struct FeedArg {
  std::string cid, path, kind;
  bool operator==(const FeedArg&) const = default;
};

struct ServiceArgs {
  int port = 0;
  std::string data;  // the city files' folder (UTF-8); empty: data/ beside the exe
  bool utf8 = false;
  std::vector<FeedArg> feeds;                              // --feed, --gtfs, --osm CITYID=..., in order
  std::vector<std::string> osmRegions;                     // extracts of whole regions, no city id
  int walkMetres = 300;                                    // stops this near are a walk apart when changing
  std::string logFile;                                     // empty: messages go to stderr
  std::optional<std::uintptr_t> readyEvent;                // an inherited event handle (Windows)
  bool help = false;                                       // --help: the options, nothing served
  bool faults = false;                                     // --faults: serve /fault/* (tests only)
  // The server's bounds (see service/server/http_server.h); 0: its default.
  size_t maxConnections = 0;
  size_t maxQueue = 0;
  size_t workers = 0;
  int idleSeconds = 0;
};

inline constexpr char kServiceUsage[] =
    "usage: qinghe-service [--port N] [--data DIR] [--feed CITYID=PATH]... [--osm FILE]... [--walk-metres N] [--utf8]"
    " [--log FILE] [--max-connections N] [--max-queue N] [--workers N] [--idle-timeout S] [--ready-event HANDLE] [--faults]";

inline constexpr char kServiceHelp[] =
    "  --port N              listen on 127.0.0.1:N (default 18432; 0: any free port)\n"
    "  --data DIR            the sample cities' folder (default: data beside the exe)\n"
    "  --feed CITYID=PATH    answer that city from PATH (repeatable): a GTFS feed (.zip or folder) or\n"
    "                        an OpenStreetMap extract (.osm.pbf; natively also .osm, .osm.bz2; data (c)\n"
    "                        OpenStreetMap contributors, ODbL). One extract named for several cities\n"
    "                        is read once; each city keeps the lines inside its boundary where the file\n"
    "                        holds it\n"
    "  --gtfs CITYID=PATH    the same, read as a GTFS feed; --osm CITYID=FILE: as an extract\n"
    "  --osm FILE            a whole region's extract: every catalogue city its boundaries hold\n"
    "  --walk-metres N       stops this near are a walk apart when changing (default 300; 0 to 2000)\n"
    "  --utf8                serve pages as UTF-8 instead of GBK\n"
    "  --log FILE            write the messages to FILE (UTF-8, new at each start), not to stderr\n"
    "  --max-connections N   connections open at once, idle ones included (default 2000); past it: 503\n"
    "  --max-queue N         whole requests waiting for a worker (default 64); past it: 503\n"
    "  --workers N           requests answered at once (default 8)\n"
    "  --idle-timeout S      seconds a connection may wait idle for its next request (default 5)\n"
    "  --ready-event HANDLE  Windows: set this inherited event once listening\n"
    "  --faults              also serve the deliberately broken answers under /fault/ (for tests)";

// Reads `args` (without the program name) over `defaults`. Nothing on a usage error, with why.
// `--ready-event` is Windows only: elsewhere it is a usage error.
std::optional<ServiceArgs> ParseServiceArgs(const std::vector<std::string>& args, ServiceArgs defaults, bool windows,
                                            std::string* why);

}  // namespace qs
