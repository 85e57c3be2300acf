// planner_bench: what a transfer query costs in-process beside a line query, and the planner on
// generated networks built to be hard for it.
//   planner_bench feed FEED [N] [--dump FILE]
//       N (default 2000) line and transfer answers (AnswerSearch, the page included) for fixed-seed
//       names from FEED, one at a time, then PlanRoutes alone on the same pairs: median and p99 in
//       microseconds and the transfer/line ratio. --dump writes every pair's plans, one line a pair,
//       so two builds of the planner can be compared with diff.
//   planner_bench pathological [long|name|grid|all]
//       a route of 100,000 stops crossed by 100 short lines; 30,000 stops whose names share a
//       prefix, typed as that prefix; a 300 x 300 grid of row and column lines. Each query's time
//       and the plans it gave.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/web_text.h"
#include "service/http/search_answer.h"
#include "service/model/city_finish.h"
#include "service/model/route_planner.h"
#include "service/sources/gtfs/gtfs_loader.h"
#include "hard_networks.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::time_point since) { return std::chrono::duration<double, std::micro>(Clock::now() - since).count(); }

struct Spread {
  double median, p99;
};

Spread Of(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

std::string Describe(const qs::City& c, const std::vector<qs::Plan>& plans) {
  std::string s;
  for (const qs::Plan& p : plans) {
    s += " |";
    for (const qs::Leg& l : p.legs) {
      s += " " + c.lines[l.line].name + "/" + std::to_string(l.direction) + ":" + c.stops[l.board] + ">" +
           c.stops[l.alight];
    }
    s += " " + std::to_string(p.Stops());
  }
  return s;
}

int RunFeed(const char* path, int n, const char* dump) {
  std::string error;
  const auto t0 = Clock::now();
  auto loaded = qs::LoadGtfsCity(path, "北京", "1", "6", &error);
  if (!loaded) {
    std::fprintf(stderr, "planner_bench: %s\n", error.c_str());
    return 1;
  }
  qs::FinishCity(*loaded);
  std::vector<qs::City> cities{std::move(*loaded)};
  const qs::City& city = cities.front();
  std::printf("loaded %s in %.0f ms: %zu lines, %zu stations\n", path, Micros(t0) / 1000, city.lines.size(),
              city.stops.size());
  std::mt19937 random(2026);
  std::uniform_int_distribution<size_t> line(0, city.lines.size() - 1), stop(0, city.stops.size() - 1);
  std::vector<std::string> lines, transfers;
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < n; ++i) {
    lines.push_back("p=1&cid=6&enc=utf8&q=" + qr::PercentEncode(city.lines[line(random)].name) + "&k=pp");
    const int a = static_cast<int>(stop(random)), b = static_cast<int>(stop(random));
    pairs.emplace_back(a, b);
    transfers.push_back("p=1&cid=6&enc=utf8&q=" + qr::PercentEncode(city.stops[a]) + "+" + qr::PercentEncode(city.stops[b]) +
                        "&k=p2p");
  }
  // One untimed pass first, so both kinds start from warm caches and allocators.
  size_t bytes = 0;
  for (int i = 0; i < std::min(n, 200); ++i) {
    bytes += qs::AnswerSearch(cities, lines[i], true).body.size();
    bytes += qs::AnswerSearch(cities, transfers[i], true).body.size();
  }
  std::vector<double> lineUs, transferUs, planUs;
  for (int i = 0; i < n; ++i) {
    auto t = Clock::now();
    bytes += qs::AnswerSearch(cities, lines[i], true).body.size();
    lineUs.push_back(Micros(t));
    t = Clock::now();
    bytes += qs::AnswerSearch(cities, transfers[i], true).body.size();
    transferUs.push_back(Micros(t));
  }
  int answered = 0;
  std::FILE* out = dump ? std::fopen(dump, "w") : nullptr;
  for (const auto& [a, b] : pairs) {
    const auto t = Clock::now();
    const std::vector<qs::Plan> plans = qs::PlanRoutes(city, {a}, {b});
    planUs.push_back(Micros(t));
    answered += !plans.empty();
    if (out) std::fprintf(out, "%s > %s:%s\n", city.stops[a].c_str(), city.stops[b].c_str(), Describe(city, plans).c_str());
  }
  if (out) std::fclose(out);
  const Spread l = Of(lineUs), t = Of(transferUs), p = Of(planUs);
  std::printf("| in-process, %d each | median us | p99 us |\n|---|---|---|\n", n);
  std::printf("| line answer | %.1f | %.1f |\n", l.median, l.p99);
  std::printf("| transfer answer | %.1f | %.1f |\n", t.median, t.p99);
  std::printf("| PlanRoutes alone | %.1f | %.1f |\n", p.median, p.p99);
  std::printf("| transfer / line | %.2fx | %.2fx |\n", t.median / l.median, t.p99 / l.p99);
  std::printf("transfer pairs answered: %d of %d (page bytes %zu)\n", answered, n, bytes);
  return 0;
}

// The slowest query timed so far (its first run, which a fresh worker pays), for the long route's goal.
double g_worstMs = 0;
std::string g_worst;

void Time(const qs::City& c, const char* what, const std::vector<int>& from, const std::vector<int>& to) {
  // The first query on a thread also sizes its scratch arrays to the network; the best of three
  // after it is the query alone.
  auto t = Clock::now();
  const std::vector<qs::Plan> plans = qs::PlanRoutes(c, from, to);
  const double first = Micros(t) / 1000;
  double best = first;
  for (int i = 0; i < 3; ++i) {
    t = Clock::now();
    (void)qs::PlanRoutes(c, from, to);
    best = std::min(best, Micros(t) / 1000);
  }
  std::string d = Describe(c, plans);
  if (d.size() > 300) d = d.substr(0, 300) + " ...";
  if (first > g_worstMs) g_worstMs = first, g_worst = what;
  std::printf("| %s | %.2f ms | %.2f ms | %zu plans:%s |\n", what, first, best, plans.size(), d.c_str());
  std::fflush(stdout);
}

void LongRoute() {
  const qs::City c = qs_test::LongRoute();
  std::printf("long route: 100,000 stops, 100 crossing lines\n");
  Time(c, "end to end (direct)", {c.StopId("长10")}, {c.StopId("长99990")});
  Time(c, "onto a crossing line (one change)", {c.StopId("长10")}, {c.StopId("横50乙")});
  Time(c, "crossing line to crossing line", {c.StopId("横3甲")}, {c.StopId("横97乙")});
  Time(c, "first crossing line to the last (two changes, the whole route)", {c.StopId("横0甲")}, {c.StopId("横99乙")});
  Time(c, "typed 长 > 横 (every stop of the route to every crossing stop)", qs::MatchStops(c, "长"),
       qs::MatchStops(c, "横"));
  Time(c, "typed 横 > 长 (the other way)", qs::MatchStops(c, "横"), qs::MatchStops(c, "长"));
  std::printf("worst transfer query on the 100,000-stop route: %.2f ms (%s); goal 50 ms: %s\n", g_worstMs,
              g_worst.c_str(), g_worstMs <= 50 ? "met" : "not met");
  g_worstMs = 0;
}

void OneName() {
  const qs::City c = qs_test::OneName();
  std::printf("one name: 30,000 stops named 站..., 300 lines into one hub\n");
  Time(c, "站 > 枢纽", qs::MatchStops(c, "站"), qs::MatchStops(c, "枢纽"));
  Time(c, "站 > 站", qs::MatchStops(c, "站"), qs::MatchStops(c, "站"));
  Time(c, "枢纽 > 站", qs::MatchStops(c, "枢纽"), qs::MatchStops(c, "站"));
}

void Grid() {
  const qs::City c = qs_test::Grid();
  std::printf("grid: %d x %d stops, a line on every row and column\n", qs_test::kGridSide, qs_test::kGridSide);
  Time(c, "corner to corner", {c.StopId("格0_0")}, {c.StopId("格299_299")});
  Time(c, "middle to middle", {c.StopId("格100_120")}, {c.StopId("格200_180")});
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "feed" && argc >= 3) {
    int n = 2000;
    const char* dump = nullptr;
    for (int i = 3; i < argc; ++i) {
      if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) dump = argv[++i];
      else n = std::max(1, std::atoi(argv[i]));
    }
    return RunFeed(argv[2], n, dump);
  }
  if (mode == "pathological") {
    const std::string which = argc > 2 ? argv[2] : "all";
    std::printf("| query | first | best of 3 more | plans |\n|---|---|---|---|\n");
    if (which == "long" || which == "all") LongRoute();
    if (which == "name" || which == "all") OneName();
    if (which == "grid" || which == "all") Grid();
    return 0;
  }
  std::fprintf(stderr, "usage: planner_bench feed FEED [N] [--dump FILE] | planner_bench pathological [long|name|grid|all]\n");
  return 2;
}
