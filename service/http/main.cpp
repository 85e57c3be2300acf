// qinghe-service: the reference bus-route service on loopback.
//   qinghe-service [--port N] [--data DIR] [--gtfs CITYID=PATH]... [--osm [CITYID=]FILE]... [--utf8]
//                  [--log FILE] [--ready-event HANDLE] [--max-connections N] [--max-queue N]
//                  [--workers N] [--idle-timeout S] [--faults]
// --port 0 takes any free port; the "listening on" line says which. Each --gtfs loads a GTFS
// feed (zip or folder), each --osm an OpenStreetMap extract, as the catalogue city with that id,
// in place of its sample data; --osm FILE alone, every catalogue city the file's boundaries hold.
// The entry point is in host_posix.cpp / host_win.cpp; paths are UTF-8 text throughout.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/utf8_path.h"
#include "service/http/fault_mode.h"
#include "service/http/feed_set.h"
#include "service/http/host.h"
#include "service/http/log_queue.h"
#include "service/http/metrics.h"
#include "service/http/service_args.h"
#include "service/http/service_routes.h"
#include "service/http/stop_signal.h"
#include "service/server/http_server.h"
#include "settings/endpoints.h"

#ifndef QR_SERVICE_DATA_DIR
#define QR_SERVICE_DATA_DIR "service/data"
#endif

namespace qs {
namespace {

// Lines waiting for a held console; beyond them lines are dropped and counted.
constexpr size_t kLogCapacity = 4096;

using LogFn = std::function<void(std::string)>;

// Loads the feeds again beside the ones served (SIGHUP) and swaps the new set in when it is whole;
// a set that fails to load leaves the old one serving. One reload at a time; signals that come
// during one make one more.
class Reloader {
 public:
  Reloader(const ServiceArgs& args, const LogFn& log, FeedStore& feeds, Metrics& metrics)
      : args_(args), log_(log), feeds_(feeds), metrics_(metrics), thread_([this] { Run(); }) {}
  ~Reloader() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void Ask() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      asked_ = true;
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return asked_ || done_; });
      if (done_) return;
      asked_ = false;
      lock.unlock();
      Reload();
      lock.lock();
    }
  }
  void Reload() {
    log_("reloading the feeds (SIGHUP)");
    const auto started = std::chrono::steady_clock::now();
    std::string why;
    std::optional<FeedSet> next = LoadFeedSet(args_, log_, &why);
    const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started).count());
    if (!next) {
      ReturnFreedMemory();  // what the failed load had built
      metrics_.Reloaded(false, ms, why);
      log_("reload failed after " + std::to_string(ms) + " ms, still serving the feeds loaded at " +
           UtcText(feeds_.Current()->loadedAt) + ": " + why);
      return;
    }
    const size_t count = next->cities.size();
    feeds_.Replace(std::move(*next));  // the old set is freed here, or by the last request holding it
    ReturnFreedMemory();
    metrics_.Reloaded(true, ms, "");
    log_("reloaded: " + std::to_string(count) + " cities in " + std::to_string(ms) +
         " ms; requests under way finish on the old data");
  }

  const ServiceArgs& args_;
  const LogFn& log_;
  FeedStore& feeds_;
  Metrics& metrics_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool asked_ = false, done_ = false;
  std::thread thread_;
};

ServerLimits LimitsOf(const ServiceArgs& args) {
  ServerLimits limits;
  if (args.maxConnections) limits.maxConnections = args.maxConnections;
  if (args.maxQueue) limits.maxQueued = args.maxQueue;
  if (args.workers) limits.workers = args.workers;
  if (args.idleSeconds) {
    limits.idle = std::chrono::seconds(args.idleSeconds);
    limits.requestHead = 2 * limits.idle;
    limits.send = 2 * limits.idle;
  }
  return limits;
}

int Serve(const ServiceArgs& args, const LogFn& Log, StopSignal& stop) {
  std::string loadError;
  std::optional<FeedSet> first = LoadFeedSet(args, Log, &loadError);
  if (!first) {
    Log(loadError);
    return 1;
  }
  FeedStore feeds(std::move(*first));
  const size_t cityCount = feeds.Current()->cities.size();
  Metrics metrics;

  std::atomic<bool> stopping{false};
  ServiceOptions options;
  options.utf8 = args.utf8;
  options.faults = args.faults;
  options.log = Log;  // request handlers only queue their line
  options.metrics = &metrics;
  RouteTable table;
  AddServiceRoutes(table, feeds, options, stopping);
  if (args.faults) AddSizedPageRoute(table);
  HttpServer server(LimitsOf(args), MakeRoutes(table, feeds, options, stopping));

  std::string listenError;
  if (!server.Listen(args.port, UseThePortAlone, &listenError)) {
    Log("cannot listen on 127.0.0.1:" + std::to_string(args.port) + ": " + WhyCannotListen(args.port));
    return 1;
  }
  const int port = server.port();
  Log("qinghe-service listening on 127.0.0.1:" + std::to_string(port) + " (" + std::to_string(cityCount) +
      " cities, " + (args.utf8 ? "utf-8" : "gbk") + ")");
  // The socket listens from here on: connections wait in its backlog until the loop takes them.
  std::string why;
  if (args.readyEvent && !SignalReady(*args.readyEvent, &why)) {
    Log("--ready-event: " + why);
    return 1;
  }

  Reloader reloader(args, Log, feeds, metrics);
  stop.Start(
      [&](const char* name) {
        if (name && !stopping.load()) Log(std::string("stopping on ") + name);
        stopping = true;
        server.Stop();
      },
      [&reloader] { reloader.Ask(); });
  server.Run();
  stopping = true;
  stop.Finish();
  Log("qinghe-service stopped");
  return 0;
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
