// Start-up: process creation to the main window visible with its pickers filled, against the
// empty-window program, the same window with only its native controls (the floor of its look), and
// for scale the empty window with two WebBrowser objects; they alternate run by run under the same
// warm wineserver. The program's own time marks (QR_TIME_MARKS) say where its start goes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>

#include "bench_common.h"
#include "driver/probe_faults.h"
#include "driver/windows_of.h"
#include "win/control_ids.h"

namespace bench {
namespace {

constexpr DWORD kPollMs = 2;
constexpr double kGiveUpMs = 15000;
constexpr double kGoalRatio = 1.10;  // of the floor's figure
constexpr double kMarksWaitMs = 3000;  // the marks are written after the first painting

// The marks the program wrote ("name ms" lines), in their order; empty when there are none.
std::vector<std::pair<std::string, double>> ReadMarks(const std::wstring& file) {
  std::vector<std::pair<std::string, double>> marks;
  FILE* f = _wfopen(file.c_str(), L"rb");
  if (!f) return marks;
  char line[160];
  while (std::fgets(line, sizeof line, f)) {
    std::string text(line);
    const size_t space = text.rfind(' ');
    if (space == std::string::npos || space == 0) continue;
    marks.emplace_back(text.substr(0, space), std::atof(text.c_str() + space + 1));
  }
  (void)std::fclose(f);
  return marks;
}

// Milliseconds from CreateProcess to `ready`, or a negative value when it never came; with
// `visible`, also when a window of `windowClass` was first seen visible.
// With `marksFile`, the time marks the program wrote there (they come once it has painted; the
// time measured is not changed by the wait for them).
double TimeToReady(const ScratchCopy& copy, const std::function<bool(DWORD)>& ready,
                   const std::wstring& arguments = L"", double* visible = nullptr,
                   const wchar_t* windowClass = QR_MAIN_CLASS, const std::wstring* marksFile = nullptr,
                   std::vector<std::pair<std::string, double>>* marks = nullptr) {
  if (marksFile) (void)DeleteFileW(marksFile->c_str());  // absent the first time
  const double t0 = e2e::NowMs();
  std::optional<Child> child = Child::Start(copy, arguments);
  if (!child) return -1;
  double took = -1;
  if (visible) *visible = -1;
  while (e2e::NowMs() - t0 < kGiveUpMs && child->Running()) {
    if (visible && *visible < 0 && e2e::FindVisibleWindow(child->pid(), windowClass)) *visible = e2e::NowMs() - t0;
    const double asked = e2e::NowMs() - t0;
    if (ready(child->pid())) {
      took = e2e::NowMs() - t0;
      // It turned visible between the two looks; `ready` saw it first thing, then waited for the
      // pickers' answer.
      if (visible && *visible < 0) *visible = asked;
      break;
    }
    Sleep(kPollMs);
  }
  if (marksFile && marks && took >= 0) {
    const double asked = e2e::NowMs();
    while (GetFileAttributesW(marksFile->c_str()) == INVALID_FILE_ATTRIBUTES && e2e::NowMs() - asked < kMarksWaitMs &&
           child->Running())
      Sleep(10);
    *marks = ReadMarks(*marksFile);
  }
  child->End();
  Sleep(150);  // the ended process's windows and tray icon leave the desktop
  return took;
}

// One program's marks over the runs, in the order they first came.
struct MarkSeries {
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> times;

  void Add(const std::vector<std::pair<std::string, double>>& marks) {
    for (const auto& [name, ms] : marks) {
      if (!times.count(name)) order.push_back(name);
      times[name].push_back(ms);
    }
  }

  void Print(const std::string& title) {
    std::vector<std::vector<std::string>> rows;
    double previous = 0;
    for (const std::string& name : order) {
      const std::vector<double>& v = times[name];
      const double median = Median(v);
      rows.push_back({name, Fixed(median, 1), Fixed(*std::min_element(v.begin(), v.end()), 1), Fixed(Max(v), 1),
                      Fixed(median - previous, 1), std::to_string(v.size())});
      previous = median;
    }
    if (!rows.empty())
      PrintTable(title, {"mark", "median ms", "min ms", "max ms", "after the previous median", "runs"}, rows);
  }
};

}  // namespace

void StartupBench(const Options& o) {
  ScratchCopy app(L"QingheRide.exe", IniWith(Loopback(o.servicePort), Loopback(o.servicePort)));
  ScratchCopy minimal(L"minimal_window.exe", "");
  ScratchCopy controls(L"controls_window.exe", "");
  if (!app.ok() || !minimal.ok() || !controls.ok()) {
    std::printf("start-up: could not make the scratch copies\n");
    return;
  }
  auto appReady = [](DWORD pid) { return ReadyMainWindow(pid) != nullptr; };
  auto minimalReady = [](DWORD pid) { return e2e::FindVisibleWindow(pid, L"QrMinimalWindow") != nullptr; };
  auto controlsReady = [](DWORD pid) { return ReadyMainWindow(pid, L"QrControlsWindow") != nullptr; };
  // Every child inherits it; the program and the floor write marks, one at a time.
  const std::wstring marksFile = app.folder() + L"\\time-marks.txt";
  (void)SetEnvironmentVariableW(L"QR_TIME_MARKS", marksFile.c_str());  // without it the table stays empty
  MarkSeries appMarks, floorMarks;
  // One unmeasured start of each loads the files into the page cache.
  (void)TimeToReady(app, appReady);
  (void)TimeToReady(minimal, minimalReady);
  (void)TimeToReady(controls, controlsReady);
  std::vector<double> a, av, m, mb, c, cv;
  int failed = 0;
  for (int i = 0; i < o.runs; ++i) {
    const double tm = TimeToReady(minimal, minimalReady);
    double tv = -1;
    std::vector<std::pair<std::string, double>> marks;
    const double ta = TimeToReady(app, appReady, L"", &tv, QR_MAIN_CLASS, &marksFile, &marks);
    double tcv = -1;
    std::vector<std::pair<std::string, double>> floorMarksOfRun;
    const double tc =
        TimeToReady(controls, controlsReady, L"", &tcv, L"QrControlsWindow", &marksFile, &floorMarksOfRun);
    const double tb = TimeToReady(minimal, minimalReady, L"--browsers");
    if (tm < 0 || ta < 0 || tb < 0 || tv < 0 || tc < 0 || tcv < 0) {
      ++failed;
      continue;
    }
    appMarks.Add(marks);
    floorMarks.Add(floorMarksOfRun);
    m.push_back(tm);
    a.push_back(ta);
    av.push_back(tv);
    mb.push_back(tb);
    c.push_back(tc);
    cv.push_back(tcv);
  }
  auto low = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); };
  auto over = [&](const std::vector<double>& v) { return Fixed(Median(m) > 0 ? Median(v) / Median(m) : 0, 2); };
  auto row = [&](const std::string& name, const std::vector<double>& v) {
    return std::vector<std::string>{name, Fixed(Median(v), 1), Fixed(low(v), 1), Fixed(Max(v), 1), over(v)};
  };
  const double ratio = Median(c) > 0 ? Median(a) / Median(c) : 0;
  const double visibleRatio = Median(cv) > 0 ? Median(av) / Median(cv) : 0;
  PrintTable("Start-up: process start to main window visible with pickers filled (" + std::to_string(a.size()) +
                 " runs each, alternating; poll every " + std::to_string(kPollMs) + " ms" +
                 (failed ? ", " + std::to_string(failed) + " runs without a window" : "") + ")",
             {"program", "median ms", "min ms", "max ms", "/ empty window"},
             {row("minimal_window.exe (empty window)", m), row("**QingheRide.exe**", a),
              row("  its main window first seen visible (pickers not yet asked)", av),
              row("floor: controls_window.exe (the same window, manifest, fonts and native controls, pickers "
                  "filled; nothing else)",
                  c),
              row("  its window first seen visible", cv),
              {"  QingheRide / floor (goal <= 1.10)", Fixed(ratio, 2), "", "", ""},
              {"  first seen visible, QingheRide / floor (goal <= 1.10)", Fixed(visibleRatio, 2), "", "", ""},
              row("for scale: minimal_window.exe --browsers (OLE + 2 WebBrowser objects)", mb)});
  PrintGoal("start-up <= 1.10x the floor (pickers answering, medians of the same run)",
            Fixed(ratio, 2) + "x (" + Fixed(Median(a), 1) + " / " + Fixed(Median(c), 1) + " ms)",
            !a.empty() && ratio > 0 && AtMostAsPrinted(ratio, kGoalRatio, 2));
  PrintGoal("main window first visible <= 1.10x the floor's (medians of the same run)",
            Fixed(visibleRatio, 2) + "x (" + Fixed(Median(av), 1) + " / " + Fixed(Median(cv), 1) + " ms)",
            !av.empty() && visibleRatio > 0 && AtMostAsPrinted(visibleRatio, kGoalRatio, 2));
  // Where the program's start goes, by its own marks, beside the floor's at the same points; the
  // bench's own figures above count from CreateProcess, a little earlier than the process's
  // creation time the marks count from.
  appMarks.Print("Time marks of QingheRide.exe (ms since its process was created; medians of the runs above)");
  floorMarks.Print("Time marks of the floor, controls_window.exe (the same points where it has them)");
  (void)DeleteFileW(marksFile.c_str());  // the scratch folder goes with its copy
  (void)SetEnvironmentVariableW(L"QR_TIME_MARKS", nullptr);
}

}  // namespace bench
