// gtfs_bench: figures for the service on a real GTFS feed or an OpenStreetMap extract (FEED
// ending .osm.pbf, .osm or .osm.bz2).
//   gtfs_bench load FEED              load time and peak memory of loading FEED (one process), and
//                                     the bytes the loaded network holds
//   gtfs_bench dump FEED              every line as "line NAME<TAB>DIRECTION<TAB>...", its directions'
//                                     station names joined by "|" and sorted (the form of
//                                     service/tests/osm/osm_reference.py, for comparing readings)
//   gtfs_bench queries FEED PORT N    N line, station and transfer queries (fixed-seed names from
//                                     FEED) against a service on 127.0.0.1:PORT, one at a time:
//                                     answers per second, median and 99th-percentile latency
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/web_text.h"
#include "service/model/city_finish.h"
#include "service/sources/gtfs/gtfs_loader.h"
#include "service/sources/osm/osm_loader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Resident now, from /proc/self/statm (pages).
double RssMb() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return n == 2 ? resident * 4096.0 / 1048576.0 : -1;
}

long PeakRssKb() {
  rusage u{};
  return getrusage(RUSAGE_SELF, &u) == 0 ? u.ru_maxrss : -1;
}

std::optional<qs::City> Load(const char* path) {
  std::string error;
  const bool osm = !qs::OsmFormatOf(path, nullptr).empty();
  auto city = osm ? qs::LoadOsmCity(path, "北京", "1", "6", nullptr, &error) : qs::LoadGtfsCity(path, "北京", "1", "6", &error);
  if (!city) std::fprintf(stderr, "gtfs_bench: %s\n", error.c_str());
  if (city) qs::FinishCity(*city);  // as the service does once a city is loaded
  return city;
}

// What the loaded network holds in memory, counted from its containers (heap blocks rounded to 16
// bytes, a map node at 64 bytes besides its key), its indexes included: the floor any loader of
// it needs.
size_t NetworkBytes(const qs::City& c) {
  auto str = [](const std::string& s) { return s.capacity() > 15 ? (s.capacity() + 16) & ~size_t{15} : 0; };
  size_t bytes = sizeof c;
  for (const std::string& s : c.stops) bytes += sizeof s + str(s) + 64 + sizeof s + str(s);  // the name, and its index node
  for (const qs::Line& l : c.lines) {
    bytes += sizeof l + str(l.name) + str(l.first) + str(l.last) + str(l.fare);
    for (const qs::Direction& d : l.directions) bytes += sizeof d + str(d.label) + d.stops.capacity() * sizeof(int);
  }
  for (const qs::Line& l : c.lines) {
    bytes += str(l.ref) + str(l.network);
    for (const std::string& a : l.aliases) bytes += sizeof a + str(a);
  }
  for (const auto& r : c.ridesAt) bytes += sizeof r + r.capacity() * sizeof(qs::Ride);
  for (const auto& w : c.walks) bytes += sizeof w + w.capacity() * sizeof(int);
  // The planner's flat arrays and the name indexes, as the service holds them for every query.
  bytes += c.where.capacity() * sizeof(qs::StopPoint) + c.patterns.capacity() * sizeof(qs::PatternRef) +
           c.visits.capacity() * sizeof(qs::Visit) +
           (c.visitStart.capacity() + c.walkInStart.capacity() + c.walksIn.capacity()) * sizeof(int);
  for (const auto* index : {&c.stopsByName, &c.lineNames, &c.lineKeys}) {
    for (const auto& [name, id] : *index) bytes += sizeof(std::pair<std::string, int>) + str(name);
  }
  return bytes;
}

int RunLoad(const char* path) {
  const double baseMb = RssMb();  // the process before it reads anything
  const auto t0 = Clock::now();
  auto city = Load(path);
  if (!city) return 1;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  size_t patterns = 0, patternStops = 0;
  for (const auto& l : city->lines) {
    patterns += l.directions.size();
    for (const auto& d : l.directions) patternStops += d.stops.size();
  }
  std::printf("load_ms %.0f peak_rss_mb %.1f lines %zu stations %zu patterns %zu pattern_stops %zu network_mb %.1f"
              " base_rss_mb %.1f\n",
              ms, PeakRssKb() / 1024.0, city->lines.size(), city->stops.size(), patterns, patternStops,
              NetworkBytes(*city) / 1048576.0, baseMb);
  return 0;
}

int RunDump(const char* path) {
  auto city = Load(path);
  if (!city) return 1;
  for (const qs::Line& l : city->lines) {
    std::vector<std::string> dirs;
    for (const qs::Direction& d : l.directions) {
      std::string s;
      for (int stop : d.stops) s += (s.empty() ? "" : "|") + city->stops[stop];
      dirs.push_back(s);
    }
    std::sort(dirs.begin(), dirs.end());
    std::string row = "line " + l.name;
    for (const std::string& d : dirs) row += "\t" + d;
    std::printf("%s\n", row.c_str());
  }
  std::printf("stations %zu\n", city->stops.size());
  return 0;
}

struct Figures {
  double perSecond, medianMs, p99Ms;
  int answered;
};

// One kept-alive loopback connection, reopened when the server ends it.
class Client {
 public:
  explicit Client(int port) : port_(port) {}
  // The answer's status and body; status 0 when none came.
  std::pair<int, std::string> Get(const std::string& target) {
    namespace http = boost::beast::http;
    for (int attempt = 0; attempt < 2; ++attempt) {
      boost::beast::error_code ec;
      if (!socket_.is_open()) {
        socket_.connect({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(port_)}, ec);
        if (ec) return {0, {}};
      }
      http::request<http::empty_body> req{http::verb::get, target, 11};
      req.set(http::field::host, "127.0.0.1");
      http::write(socket_, req, ec);
      http::response<http::string_body> res;
      if (!ec) http::read(socket_, buffer_, res, ec);
      if (!ec) {
        if (!res.keep_alive()) socket_.close(ec);
        return {res.result_int(), std::move(res.body())};
      }
      socket_.close(ec);  // a kept-alive connection the server closed: once more on a new one
      buffer_.clear();
    }
    return {0, {}};
  }

 private:
  int port_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_{io_};
  boost::beast::flat_buffer buffer_;
};

Figures Measure(Client& client, const std::vector<std::string>& targets) {
  std::vector<double> ms;
  int answered = 0;
  const auto start = Clock::now();
  for (const std::string& t : targets) {
    const auto t0 = Clock::now();
    const auto [status, body] = client.Get(t);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    // Line and transfer answers end with the copy link, station answers hold the stops cells.
    if (status == 200 && (body.find("复制此结果") != std::string::npos || body.find("途经：") != std::string::npos))
      ++answered;
  }
  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  std::sort(ms.begin(), ms.end());
  return {targets.size() / total, ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], answered};
}

int RunQueries(const char* path, int port, int n) {
  auto city = Load(path);
  if (!city) return 1;
  std::mt19937 random(2026);
  std::uniform_int_distribution<size_t> line(0, city->lines.size() - 1), stop(0, city->stops.size() - 1);
  const std::string base = "/search.php?p=1&cid=6&enc=utf8&q=";
  std::vector<std::string> lines, stations, transfers;
  for (int i = 0; i < n; ++i) {
    lines.push_back(base + qr::PercentEncode(city->lines[line(random)].name) + "&k=pp");
    stations.push_back(base + qr::PercentEncode(city->stops[stop(random)]) + "&k=p");
    transfers.push_back(base + qr::PercentEncode(city->stops[stop(random)]) + "+" + qr::PercentEncode(city->stops[stop(random)]) +
                        "&k=p2p");
  }
  Client client(port);
  std::printf("| query | requests | answered | requests/s | median ms | p99 ms |\n|---|---|---|---|---|---|\n");
  for (const auto& [name, targets] : {std::pair{"line", &lines}, std::pair{"station", &stations}, std::pair{"transfer", &transfers}}) {
    const Figures f = Measure(client, *targets);
    std::printf("| %s | %zu | %d | %.0f | %.2f | %.2f |\n", name, targets->size(), f.answered, f.perSecond, f.medianMs, f.p99Ms);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "load" && argc == 3) return RunLoad(argv[2]);
  if (mode == "dump" && argc == 3) return RunDump(argv[2]);
  if (mode == "queries" && argc == 5) return RunQueries(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  std::fprintf(stderr, "usage: gtfs_bench load FEED | gtfs_bench dump FEED | gtfs_bench queries FEED PORT N\n");
  return 2;
}
