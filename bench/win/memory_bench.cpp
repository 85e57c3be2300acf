// Memory: private bytes and working set (GetProcessMemoryInfo) after start and over 100 queries,
// against the empty-window program. Under Wine, private bytes are the process's anonymous
// resident memory (Linux RssAnon), Wine's own share included.
#include <cstdio>

#include "bench_common.h"
#include "driver/environment.h"
#include "driver/poll.h"
#include "driver/windows_of.h"

namespace bench {
namespace {

// Sets both the number of timed queries per run and the count shown in the table title.
constexpr int kQueries = 100;
// The pause before every memory reading: after start, after the 10th query and after the 100th.
constexpr DWORD kSettleMs = 1000;
constexpr double kGoalPrivateMb = 8.0;  // after start, strips at a closed port

// The memory of one run at three points, plus how many of its timed queries failed; `after10` and
// `after100` keep their default values when their reading fails, while a failed start reading
// drops the whole run.
struct Figures {
  Memory start, after10, after100;
  int failed = 0;
};

// Starts a scratch copy with the given ini and waits up to 15 s for its ready main window. It then
// takes the start reading and runs the queries with readings after the 10th and the 100th. It
// returns nothing if the start, the window or the first reading fails.
std::optional<Figures> MeasureApp(const std::string& ini) {
  ScratchCopy copy(L"QingheRide.exe", ini);
  std::optional<Child> child = copy.ok() ? Child::Start(copy) : std::nullopt;
  if (!child) return std::nullopt;
  HWND main = nullptr;
  // The assignment inside the check keeps the handle it found, for the queries below.
  if (!e2e::WaitFor([&] { return (main = ReadyMainWindow(child->pid())) != nullptr; }, 15000)) return std::nullopt;
  Sleep(kSettleMs);
  const std::wstring proc = ProcFolderOf(copy.token());
  Figures f;
  std::optional<Memory> m = MemoryOf(child->handle(), proc);
  if (!m) return std::nullopt;
  f.start = *m;
  PrepareLineQuery(main);
  for (int i = 1; i <= kQueries; ++i) {
    // A failed or timed-out query is only counted, so every run makes all kQueries attempts.
    if (!TimedQuery(main, 10000)) ++f.failed;
    // The reading after query 10 is the baseline for growth, so the cost of the first ten queries
    // is left out of the 10 -> 100 column.
    if (i == 10) {
      Sleep(kSettleMs);
      if ((m = MemoryOf(child->handle(), proc))) f.after10 = *m;
    }
  }
  Sleep(kSettleMs);
  if ((m = MemoryOf(child->handle(), proc))) f.after100 = *m;
  return f;
}

std::optional<Memory> MeasureMinimal(const std::wstring& arguments = L"") {
  ScratchCopy copy(L"minimal_window.exe", "");
  std::optional<Child> child = copy.ok() ? Child::Start(copy, arguments) : std::nullopt;
  if (!child) return std::nullopt;
  if (!e2e::WaitFor([&] { return e2e::FindVisibleWindow(child->pid(), L"QrMinimalWindow") != nullptr; }, 15000))
    return std::nullopt;
  Sleep(kSettleMs);
  return MemoryOf(child->handle(), ProcFolderOf(copy.token()));
}

}  // namespace

void MemoryBench(const Options& o) {
  // At most five runs; fewer when `o.runs` asks for fewer.
  const int runs = o.runs >= 5 ? 5 : o.runs;  // 100 queries each: five runs make a stable median
  struct Config {
    const char* name;
    std::string ini;
  };
  const std::string service = Loopback(o.servicePort), closed = Loopback(e2e::ClosedPort());
  const Config configs[] = {
      {"QingheRide.exe, strips at a closed port", IniWith(service, closed)},
      {"QingheRide.exe, strips at the service", IniWith(service, service)},
  };
  std::vector<std::vector<std::string>> rows;
  std::vector<double> minPriv, minWs, browsersPriv, browsersWs;
  for (int r = 0; r < runs; ++r) {
    if (std::optional<Memory> m = MeasureMinimal()) {
      minPriv.push_back(m->privateMb);
      minWs.push_back(m->workingSetMb);
    }
    // For scale: what OLE and two WebBrowser objects alone add to the empty window.
    if (std::optional<Memory> m = MeasureMinimal(L"--browsers")) {
      browsersPriv.push_back(m->privateMb);
      browsersWs.push_back(m->workingSetMb);
    }
  }
  // The four empty cells pad the row to the seven columns of the header.
  rows.push_back({"minimal_window.exe", Fixed(Median(minPriv), 2), Fixed(Median(minWs), 2), "", "", "", ""});
  rows.push_back({"for scale: minimal_window.exe --browsers (OLE + 2 WebBrowser objects)",
                  Fixed(Median(browsersPriv), 2), Fixed(Median(browsersWs), 2), "", "", "", ""});
  std::optional<double> goalFigure;  // private after start, strips at a closed port
  for (const Config& c : configs) {
    std::vector<double> p0, w0, p10, p100, w100, growth;
    int failed = 0;
    for (int r = 0; r < runs; ++r) {
      std::optional<Figures> f = MeasureApp(c.ini);
      if (!f) {
        // A run that never got a window or a start reading adds one to the same counter as failed
        // queries.
        ++failed;
        continue;
      }
      failed += f->failed;
      p0.push_back(f->start.privateMb);
      w0.push_back(f->start.workingSetMb);
      p10.push_back(f->after10.privateMb);
      p100.push_back(f->after100.privateMb);
      w100.push_back(f->after100.workingSetMb);
      // Growth is taken per run and its median shown, which can differ from the difference of
      // medians: growths 0.1, 0.3 and 0.2 MB give 0.20.
      growth.push_back(f->after100.privateMb - f->after10.privateMb);
    }
    rows.push_back({c.name + std::string(failed ? " (" + std::to_string(failed) + " failed queries)" : ""),
                    Fixed(Median(p0), 2), Fixed(Median(w0), 2), Fixed(Median(p10), 2), Fixed(Median(p100), 2),
                    Fixed(Median(w100), 2), Fixed(Median(growth), 2)});
    // A ratio of medians: 6.00 MB over a minimal 3.00 MB prints 2.00.
    rows.push_back({"  ratio to minimal (private after start)", Fixed(Median(p0) / Median(minPriv), 2), "", "", "", "",
                    ""});
    // Compares addresses, so only the first config, the one with the closed port, supplies the
    // goal figure.
    if (&c == &configs[0] && !p0.empty()) goalFigure = Median(p0);
  }
  // The title counts the runs asked for, not those that succeeded.
  PrintTable("Memory in MB (median of " + std::to_string(runs) + " runs; " + std::to_string(kQueries) +
                 " line queries of 1路 against the service)",
             {"program", "private after start", "working set after start", "private after 10 queries",
              "private after 100", "working set after 100", "private growth 10 -> 100"},
             rows);
  // The goal fails when no run of the closed-port config gave a start figure.
  PrintGoal("private bytes after start <= 8 MB (strips at a closed port)",
            goalFigure ? Fixed(*goalFigure, 2) + " MB" : "no figure", goalFigure && AtMostAsPrinted(*goalFigure, kGoalPrivateMb, 2));
}

}  // namespace bench
