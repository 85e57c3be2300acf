// Idle: what a shown, untouched program does over 10 s. A message hook cannot reach into another
// process under Wine, so the wake-ups are counted where they happen: every wake of a thread is a
// context switch in Linux's /proc/<pid>/task/*/status, which Wine's Z: drive shows. The CPU time
// of the threads (their utime and stime there, as Wine gives no times of another process) backs it up. The empty-window program gives the floor of Wine itself.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "bench_common.h"
#include "driver/poll.h"
#include "driver/windows_of.h"

namespace bench {
namespace {

constexpr DWORD kIdleMs = 10000;
constexpr DWORD kSettleMs = 2000;

// Per thread: context switches and CPU ticks (utime + stime, in clock ticks of 10 ms).
struct ThreadCounts {
  long long switches = 0, ticks = 0;
};
using Snapshot = std::map<std::wstring, ThreadCounts>;

Snapshot TakeSnapshot(const std::wstring& proc) {
  Snapshot out;
  ForEachEntry(proc + L"\\task", [&](const std::wstring& tid) {
    ThreadCounts c;
    const std::string status = ReadWhole(proc + L"\\task\\" + tid + L"\\status");
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      const size_t at = status.find(key);
      if (at != std::string::npos) c.switches += std::atoll(status.c_str() + at + std::string(key).size());
    }
    // Fields 14 and 15 of stat, counted after the command name's closing parenthesis (field 2).
    const std::string stat = ReadWhole(proc + L"\\task\\" + tid + L"\\stat");
    const size_t close = stat.rfind(')');
    if (close != std::string::npos) {
      std::istringstream fields(stat.substr(close + 1));
      std::string f;
      for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i >= 14) c.ticks += std::atoll(f.c_str());
      }
    }
    out[tid] = c;
  });
  return out;
}

struct Delta {
  long long switches = 0, ticks = 0;
  int threads = 0, started = 0, ended = 0;
};

// What the threads did between two snapshots; a thread that ended in between takes its last
// counts with it, so it is counted as ended.
Delta Between(const Snapshot& a, const Snapshot& b) {
  Delta d;
  d.threads = static_cast<int>(b.size());
  for (const auto& [tid, after] : b) {
    const auto before = a.find(tid);
    const ThreadCounts base = before == a.end() ? ThreadCounts{} : before->second;
    d.started += before == a.end();
    d.switches += after.switches - base.switches;
    d.ticks += after.ticks - base.ticks;
  }
  for (const auto& entry : a) d.ended += b.count(entry.first) == 0;
  return d;
}

struct Idle {
  double wakesPerSecond = -1, cpuMs = -1;
  int threads = 0, started = 0, ended = 0;
};

Idle Measure(const ScratchCopy& copy, bool app, bool hidden) {
  Idle out;
  std::optional<Child> child = copy.ok() ? Child::Start(copy) : std::nullopt;
  if (!child) {
    std::fprintf(stderr, "idle: could not start %ls (copy %s, error %lu)\n", copy.exe().c_str(), copy.ok() ? "ok" : "failed", GetLastError());
    return out;
  }
  const bool up = e2e::WaitFor([&] {
    return app ? ReadyMainWindow(child->pid()) != nullptr
               : e2e::FindVisibleWindow(child->pid(), L"QrMinimalWindow") != nullptr;
  }, 15000);
  if (!up) {
    std::fprintf(stderr, "idle: %s did not come up\n", app ? "QingheRide.exe" : "minimal_window.exe");
    return out;
  }
  if (hidden) {
    // Closing only hides the window to the tray; no text box has the caret any more.
    HWND main = ReadyMainWindow(child->pid());
    (void)PostMessageW(main, WM_CLOSE, 0, 0);
    if (!e2e::WaitFor([&] { return !IsWindowVisible(main); }, 3000)) return out;
  }
  Sleep(kSettleMs);  // the ad strip's page and the start-up work are over
  const std::wstring proc = ProcFolderOf(copy.token());
  if (proc.empty()) {
    std::fprintf(stderr, "idle: no /proc entry holds %s\n", copy.token().c_str());
    return out;
  }
  const Snapshot s0 = TakeSnapshot(proc);
  Sleep(kIdleMs);
  const Delta d = Between(s0, TakeSnapshot(proc));
  out.wakesPerSecond = static_cast<double>(d.switches) * 1000.0 / kIdleMs;
  out.cpuMs = static_cast<double>(d.ticks) * 10.0;
  out.threads = d.threads;
  out.started = d.started;
  out.ended = d.ended;
  return out;
}

}  // namespace

void IdleBench(const Options& o) {
  const int runs = o.runs >= 3 ? 3 : o.runs;  // 3 × 12 s each
  ScratchCopy app(L"QingheRide.exe", IniWith(Loopback(o.servicePort), Loopback(o.servicePort)));
  ScratchCopy minimal(L"minimal_window.exe", "");
  std::vector<double> aw, ac, mw, mc;
  std::vector<double> hw, hc;
  Idle lastApp, lastMinimal, lastHidden;
  for (int r = 0; r < runs; ++r) {
    const Idle m = Measure(minimal, false, false);
    const Idle a = Measure(app, true, false);
    const Idle h = Measure(app, true, true);
    if (m.wakesPerSecond >= 0) mw.push_back(m.wakesPerSecond), mc.push_back(m.cpuMs), lastMinimal = m;
    if (a.wakesPerSecond >= 0) aw.push_back(a.wakesPerSecond), ac.push_back(a.cpuMs), lastApp = a;
    if (h.wakesPerSecond >= 0) hw.push_back(h.wakesPerSecond), hc.push_back(h.cpuMs), lastHidden = h;
  }
  auto threads = [](const Idle& i) {
    return std::to_string(i.threads) + " (" + std::to_string(i.started) + " started, " + std::to_string(i.ended) +
           " ended)";
  };
  PrintTable("Idle for 10 s, 2 s after start-up (median of " + std::to_string(aw.size()) +
                 " runs): wake-ups = Linux context switches of all the process's threads; CPU from their "
                 "utime + stime (10 ms ticks)",
             {"program", "wake-ups per s", "CPU ms in 10 s", "threads at the end (last run)"},
             {{"minimal_window.exe", Fixed(Median(mw), 1), Fixed(Median(mc), 0), threads(lastMinimal)},
              {"QingheRide.exe, shown (caret in the first text box)", Fixed(Median(aw), 1), Fixed(Median(ac), 0),
               threads(lastApp)},
              {"QingheRide.exe, hidden to the tray", Fixed(Median(hw), 1), Fixed(Median(hc), 0), threads(lastHidden)}});
}

}  // namespace bench
