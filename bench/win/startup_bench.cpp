// Start-up: process creation to the main window visible with its pickers filled, against the
// empty-window program (and, for scale, the same with two WebBrowser objects); they alternate run
// by run under the same warm wineserver.
#include <algorithm>
#include <functional>

#include "bench_common.h"
#include "driver/probe_faults.h"
#include "driver/windows_of.h"
#include "win/control_ids.h"

namespace bench {
namespace {

constexpr DWORD kPollMs = 2;
constexpr double kGiveUpMs = 15000;
constexpr double kGoalRatio = 1.3;

// Milliseconds from CreateProcess to `ready`, or a negative value when it never came; with
// `visible`, also when the main window was first seen visible.
double TimeToReady(const ScratchCopy& copy, const std::function<bool(DWORD)>& ready,
                   const std::wstring& arguments = L"", double* visible = nullptr) {
  const double t0 = e2e::NowMs();
  std::optional<Child> child = Child::Start(copy, arguments);
  if (!child) return -1;
  double took = -1;
  if (visible) *visible = -1;
  while (e2e::NowMs() - t0 < kGiveUpMs && child->Running()) {
    if (visible && *visible < 0 && e2e::FindVisibleWindow(child->pid(), QR_MAIN_CLASS)) *visible = e2e::NowMs() - t0;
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
  child->End();
  Sleep(150);  // the ended process's windows and tray icon leave the desktop
  return took;
}

}  // namespace

void StartupBench(const Options& o) {
  ScratchCopy app(L"QingheRide.exe", IniWith(Loopback(o.servicePort), Loopback(o.servicePort)));
  ScratchCopy minimal(L"minimal_window.exe", "");
  if (!app.ok() || !minimal.ok()) {
    std::printf("start-up: could not make the scratch copies\n");
    return;
  }
  auto appReady = [](DWORD pid) { return ReadyMainWindow(pid) != nullptr; };
  auto minimalReady = [](DWORD pid) { return e2e::FindVisibleWindow(pid, L"QrMinimalWindow") != nullptr; };
  // One unmeasured start of each loads the files into the page cache.
  (void)TimeToReady(app, appReady);
  (void)TimeToReady(minimal, minimalReady);
  std::vector<double> a, av, m, mb;
  int failed = 0;
  for (int i = 0; i < o.runs; ++i) {
    const double tm = TimeToReady(minimal, minimalReady);
    double tv = -1;
    const double ta = TimeToReady(app, appReady, L"", &tv);
    const double tb = TimeToReady(minimal, minimalReady, L"--browsers");
    if (tm < 0 || ta < 0 || tb < 0 || tv < 0) {
      ++failed;
      continue;
    }
    m.push_back(tm);
    a.push_back(ta);
    av.push_back(tv);
    mb.push_back(tb);
  }
  auto low = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); };
  const double ratio = Median(m) > 0 ? Median(a) / Median(m) : 0;
  PrintTable("Start-up: process start to main window visible with pickers filled (" + std::to_string(a.size()) +
                 " runs each, alternating; poll every " + std::to_string(kPollMs) + " ms" +
                 (failed ? ", " + std::to_string(failed) + " runs without a window" : "") + ")",
             {"program", "median ms", "min ms", "max ms"},
             {{"minimal_window.exe (empty window)", Fixed(Median(m), 1), Fixed(low(m), 1), Fixed(Max(m), 1)},
              {"QingheRide.exe", Fixed(Median(a), 1), Fixed(low(a), 1), Fixed(Max(a), 1)},
              {"  its main window first seen visible (pickers not yet asked)", Fixed(Median(av), 1), Fixed(low(av), 1),
               Fixed(Max(av), 1)},
              {"**ratio QingheRide / minimal** (goal <= 1.3)", Fixed(ratio, 2), "", ""},
              {"for scale: minimal_window.exe --browsers (OLE + 2 WebBrowser objects)", Fixed(Median(mb), 1),
               Fixed(low(mb), 1), Fixed(Max(mb), 1)},
              {"  its ratio to the empty window", Fixed(Median(m) > 0 ? Median(mb) / Median(m) : 0, 2), "", ""}});
  PrintGoal("start-up <= 1.3x an empty window (medians of the same run)",
            Fixed(ratio, 2) + "x (" + Fixed(Median(a), 1) + " / " + Fixed(Median(m), 1) + " ms)",
            !a.empty() && ratio > 0 && AtMostAsPrinted(ratio, kGoalRatio, 2));
}

}  // namespace bench
