// qinghe-service: the reference bus-route service on loopback.
//   qinghe-service [--port N] [--data DIR] [--gtfs CITYID=PATH]... [--utf8]
// --port 0 takes any free port; the first line on stderr says which. Each --gtfs loads a GTFS
// feed (zip or folder) as the catalogue city with that id, in place of its sample data.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/endpoints.h"
#include "service/catalogue_city.h"
#include "service/city_data.h"
#include "service/gtfs_loader.h"
#include "service/fault_mode.h"
#include "service/service_routes.h"
#include "service/stop_signal.h"

#ifndef QR_SERVICE_DATA_DIR
#define QR_SERVICE_DATA_DIR "service/data"
#endif

namespace {

struct Args {
  int port = qr::kDefaultServicePort;
  std::string data = QR_SERVICE_DATA_DIR;
  bool utf8 = false;
  std::vector<std::pair<std::string, std::string>> feeds;  // city id, path
};

bool ParseArgs(int argc, char** argv, Args* args) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--utf8") {
      args->utf8 = true;
    } else if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long p = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || p < 0 || p > 65535) return false;
      args->port = static_cast<int>(p);
    } else if (a == "--data" && i + 1 < argc) {
      args->data = argv[++i];
    } else if (a == "--gtfs" && i + 1 < argc) {
      std::string cityFeed = argv[++i];
      const size_t eq = cityFeed.find('=');
      if (eq == 0 || eq == std::string::npos || eq + 1 == cityFeed.size()) return false;
      args->feeds.emplace_back(cityFeed.substr(0, eq), cityFeed.substr(eq + 1));
    } else {
      return false;
    }
  }
  return true;
}

std::mutex logMutex;
void Log(const std::string& line) {
  std::lock_guard<std::mutex> lock(logMutex);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // First, so no thread the server starts ever takes a stop signal itself.
  qs::StopSignal stop;
  if (!stop.ok()) return 1;
  Args args;
  // A relative default (Windows packages: data\ beside the exe) is taken from the exe's folder.
  if (std::filesystem::path(args.data).is_relative() && argc > 0)
    args.data = (std::filesystem::path(argv[0]).parent_path() / args.data).string();
  if (!ParseArgs(argc, argv, &args)) {
    std::fprintf(stderr, "usage: qinghe-service [--port N] [--data DIR] [--gtfs CITYID=PATH]... [--utf8]\n");
    return 2;
  }
  std::vector<std::string> errors;
  std::vector<qs::City> cities = qs::LoadCities(args.data, &errors);
  for (const auto& e : errors) Log("data: " + e);
  for (const auto& [cid, path] : args.feeds) {
    const auto where = qs::FindCatalogueCity(cid);
    if (!where) {
      Log("gtfs: no city with id " + cid + " in the program's catalogue");
      return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    std::string why;
    std::optional<qs::City> city = qs::LoadGtfsCity(path, where->name, where->province, cid, &why);
    if (!city) {
      Log("gtfs: refused " + why);
      return 1;
    }
    const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started).count());
    Log("gtfs: " + where->name + " (cid " + cid + ") from " + path + ": " + std::to_string(city->lines.size()) +
        " lines, " + std::to_string(city->stops.size()) + " stations in " + std::to_string(ms) +
        " ms (calendars, fares and shapes are not read)");
    std::erase_if(cities, [&](const qs::City& c) { return c.cid == cid && c.province == where->province; });
    cities.push_back(std::move(*city));
  }
  if (cities.empty()) {
    Log("no city data in " + args.data);
    return 1;
  }

  httplib::Server server;
  std::atomic<bool> stopping{false};
  qs::ServiceOptions options;
  options.utf8 = args.utf8;
  options.log = Log;
  qs::AddServiceRoutes(server, cities, options, stopping);
  qs::AddSizedPageRoute(server);
  server.set_payload_max_length(64 * 1024);
  // Headers and body go out as separate writes; without this a kept-alive client waits out
  // delayed acknowledgement (about 40 ms) on every answer.
  server.set_tcp_nodelay(true);

  int port = args.port;
  bool bound = port == 0 ? (port = server.bind_to_any_port("127.0.0.1")) > 0 : server.bind_to_port("127.0.0.1", port);
  if (!bound) {
    Log("cannot listen on 127.0.0.1:" + std::to_string(args.port));
    return 1;
  }
  Log("qinghe-service listening on 127.0.0.1:" + std::to_string(port) + " (" + std::to_string(cities.size()) +
      " cities, " + (args.utf8 ? "utf-8" : "gbk") + ")");

  stop.Start([&](const char* name) {
    if (name && !stopping.load()) Log(std::string("stopping on ") + name);
    stopping = true;
    server.stop();
  });
  const bool listened = server.listen_after_bind();
  stopping = true;
  stop.Finish();
  Log("qinghe-service stopped");
  return listened ? 0 : 1;
}
