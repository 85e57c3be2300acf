// qinghe-service: the reference bus-route service on loopback.
//   qinghe-service [--port N] [--data DIR] [--gtfs CITYID=PATH]... [--osm [CITYID=]FILE]... [--utf8]
//                  [--log FILE] [--ready-event HANDLE]
// --port 0 takes any free port; the "listening on" line says which. Each --gtfs loads a GTFS
// feed (zip or folder), each --osm an OpenStreetMap extract, as the catalogue city with that id,
// in place of its sample data; --osm FILE alone, every catalogue city the file's boundaries hold.
// The entry point is in host_posix.cpp / host_win.cpp; paths are UTF-8 text throughout.
#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/utf8_path.h"
#include "service/http/catalogue_city.h"
#include "service/http/fault_mode.h"
#include "service/http/host.h"
#include "service/http/log_queue.h"
#include "service/http/service_args.h"
#include "service/http/service_routes.h"
#include "service/http/stop_signal.h"
#include "service/model/city_data.h"
#include "service/sources/gtfs/gtfs_loader.h"
#include "service/sources/osm/osm_loader.h"
#include "service/sources/sample/sample_cities.h"
#include "settings/endpoints.h"

#ifndef QR_SERVICE_DATA_DIR
#define QR_SERVICE_DATA_DIR "service/data"
#endif

namespace qs {
namespace {

// Lines waiting for a held console; beyond them lines are dropped and counted.
constexpr size_t kLogCapacity = 4096;

using LogFn = std::function<void(std::string)>;

int Serve(const ServiceArgs& args, const LogFn& Log, StopSignal& stop) {
  std::vector<std::string> errors;
  std::vector<City> cities = LoadCities(args.data, &errors);
  for (const auto& e : errors) Log("data: " + e);
  for (const std::string& path : args.osmRegions) {
    std::vector<OsmCatalogueCity> catalogue;
    for (const auto& [cid, c] : CatalogueCities()) catalogue.push_back({cid, c.province, c.name});
    const auto started = std::chrono::steady_clock::now();
    std::string why;
    OsmRegionReport report;
    std::optional<std::vector<City>> region = LoadOsmRegion(path, catalogue, &report, &why);
    if (!region) {
      Log("osm: refused " + why);
      return 1;
    }
    const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started).count());
    Log("osm: " + std::to_string(region->size()) + " cities from " + path + " in " + std::to_string(ms) + " ms: " + report.Text());
    for (City& city : *region) {
      std::erase_if(cities, [&](const City& c) { return c.cid == city.cid && c.province == city.province; });
      cities.push_back(std::move(city));
    }
  }
  for (const auto& [cid, path] : args.feeds) {
    const auto where = FindCatalogueCity(cid);
    if (!where) {
      Log("gtfs: no city with id " + cid + " in the program's catalogue");
      return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    std::string why;
    std::optional<City> city = LoadGtfsCity(path, where->name, where->province, cid, &why);
    if (!city) {
      Log("gtfs: refused " + why);
      return 1;
    }
    const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started).count());
    Log("gtfs: " + where->name + " (cid " + cid + ") from " + path + ": " + std::to_string(city->lines.size()) +
        " lines, " + std::to_string(city->stops.size()) + " stations in " + std::to_string(ms) +
        " ms (calendars, fares and shapes are not read)");
    std::erase_if(cities, [&](const City& c) { return c.cid == cid && c.province == where->province; });
    cities.push_back(std::move(*city));
  }
  for (const auto& [cid, path] : args.osm) {
    const auto where = FindCatalogueCity(cid);
    if (!where) {
      Log("osm: no city with id " + cid + " in the program's catalogue");
      return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    std::string why;
    OsmReport report;
    std::optional<City> city = LoadOsmCity(path, where->name, where->province, cid, &report, &why);
    if (!city) {
      Log("osm: refused " + why);
      return 1;
    }
    const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started).count());
    Log("osm: " + where->name + " (cid " + cid + ") from " + path + " in " + std::to_string(ms) + " ms: " + report.Text());
    std::erase_if(cities, [&](const City& c) { return c.cid == cid && c.province == where->province; });
    cities.push_back(std::move(*city));
  }
  if (cities.empty()) {
    Log("no city data in " + args.data);
    return 1;
  }

  httplib::Server server;
  std::atomic<bool> stopping{false};
  ServiceOptions options;
  options.utf8 = args.utf8;
  options.log = Log;  // request handlers only queue their line
  AddServiceRoutes(server, cities, options, stopping);
  AddSizedPageRoute(server);
  server.set_payload_max_length(64 * 1024);
  // Headers and body go out as separate writes; without this a kept-alive client waits out
  // delayed acknowledgement (about 40 ms) on every answer.
  server.set_tcp_nodelay(true);
  UseThePortAlone(server);

  int port = args.port;
  const bool bound =
      port == 0 ? (port = server.bind_to_any_port("127.0.0.1")) > 0 : server.bind_to_port("127.0.0.1", port);
  if (!bound) {
    Log("cannot listen on 127.0.0.1:" + std::to_string(args.port) + ": " + WhyCannotListen(args.port));
    return 1;
  }
  Log("qinghe-service listening on 127.0.0.1:" + std::to_string(port) + " (" + std::to_string(cities.size()) +
      " cities, " + (args.utf8 ? "utf-8" : "gbk") + ")");
  // The socket listens from here on: connections wait in its backlog until the loop takes them.
  std::string why;
  if (args.readyEvent && !SignalReady(*args.readyEvent, &why)) {
    Log("--ready-event: " + why);
    return 1;
  }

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

}  // namespace

int RunService(const std::vector<std::string>& argv) {
  // First, so no thread the server starts ever takes a stop signal itself.
  StopSignal stop;
  if (!stop.ok()) return 1;
  const InstanceMark instance;  // from the start: a service still loading its feeds is running

  ServiceArgs defaults;
  defaults.port = qr::kDefaultServicePort;
  defaults.data = QR_SERVICE_DATA_DIR;
  // A relative default (Windows packages: data\ beside the exe) is taken from the exe's folder.
  if (qr::PathFromUtf8(defaults.data).is_relative())
    defaults.data = qr::Utf8Of(qr::PathFromUtf8(ExeFolder(argv.empty() ? std::string() : argv[0])) / qr::PathFromUtf8(defaults.data));
  std::string why;
  const std::optional<ServiceArgs> args =
      ParseServiceArgs(std::vector<std::string>(argv.begin() + (argv.empty() ? 0 : 1), argv.end()), defaults,
                       kOnWindows, &why);
  if (!args) {
    WriteStderrLine("qinghe-service: " + why);
    WriteStderrLine(kServiceUsage);
    HoldConsoleAfterError(2, false);
    return 2;
  }
  if (args->help) {
    WriteStderrLine(kServiceUsage);
    WriteStderrLine(kServiceHelp);
    return 0;
  }

  std::function<void(std::string_view)> write = WriteStderrLine;
  std::ofstream logFile;
  if (!args->logFile.empty()) {
    // Created anew at each start, so the file holds this run alone.
    logFile.open(qr::PathFromUtf8(args->logFile), std::ios::binary | std::ios::trunc);
    if (!logFile) {
      const int error = errno;
      WriteStderrLine("cannot write the log " + args->logFile + ": " +
                      std::error_code(error, std::generic_category()).message());
      HoldConsoleAfterError(1, false);
      return 1;
    }
    write = [&logFile](std::string_view line) {
      logFile.write(line.data(), static_cast<std::streamsize>(line.size()));
      logFile.put('\n');
      logFile.flush();  // a reader waiting for a line sees it whole
    };
  }
  int code = 0;
  {
    LogQueue queue(kLogCapacity, write);
    code = Serve(*args, [&queue](std::string line) { (void)queue.Push(std::move(line)); }, stop);
  }  // every queued line written
  HoldConsoleAfterError(code, !args->logFile.empty());
  return code;
}

}  // namespace qs
