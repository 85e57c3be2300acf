// Two starts of the same copy in the same instant: both processes are created suspended and
// released back to back; exactly one main window comes up and the other shows "该程序已运行".
#include <gtest/gtest.h>

#include <cstdio>

#include "win/control_ids.h"
#include "driver/app_under_test.h"
#include "driver/environment.h"
#include "driver/poll.h"
#include "driver/windows_of.h"

namespace {

using e2e::AppUnderTest;
using e2e::Process;
using e2e::UniqueHandle;

// The race is run this many times because a single try could fall either way; the last line prints
// how often the process released first was the one that won.
constexpr int kTries = 20;

// The process is created but not yet running; its first thread stays suspended until ResumeThread
// is called on this handle.
struct Suspended {
  Process process;
  UniqueHandle thread;
};

// Starts the program from the app's folder, with that folder as the working directory and the
// quoted path as the command line. It returns nullopt when CreateProcessW fails, and both returned
// handles end up owned by the result.
std::optional<Suspended> StartSuspended(const AppUnderTest& app) {
  const std::wstring exe = app.folder() + L"\\QingheRide.exe";
  std::wstring cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      app.folder().c_str(), &si, &pi))
    return std::nullopt;
  return Suspended{Process(UniqueHandle(pi.hProcess), pi.dwProcessId), UniqueHandle(pi.hThread)};
}

TEST(InstanceRace, OfTwoSimultaneousStartsExactlyOneSurvives) {
  AppUnderTest app(std::nullopt);
  ASSERT_TRUE(app.Ready());
  int firstWon = 0;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    SCOPED_TRACE("try " + std::to_string(attempt));
    // Both processes are created before either is resumed, so the two ResumeThread calls come back
    // to back and neither has a head start from process creation.
    std::optional<Suspended> a = StartSuspended(app), b = StartSuspended(app);
    ASSERT_TRUE(a && b);
    ASSERT_NE(ResumeThread(a->thread.get()), static_cast<DWORD>(-1));
    ASSERT_NE(ResumeThread(b->thread.get()), static_cast<DWORD>(-1));

    Process* both[2] = {&a->process, &b->process};
    HWND main[2] = {}, box[2] = {};
    // Also counts as settled when both show a main window or either process has ended, so the wait
    // stops early on those failures. The asserts below then report which one happened.
    auto settled = [&] {
      for (int i = 0; i < 2; ++i) {
        main[i] = e2e::FindVisibleWindow(both[i]->pid(), QR_MAIN_CLASS);
        box[i] = e2e::FindDialog(both[i]->pid(), L"提示");
      }
      const bool oneEach = (main[0] && box[1]) || (main[1] && box[0]);
      return oneEach || (main[0] && main[1]) || !both[0]->Running() || !both[1]->Running();
    };
    ASSERT_TRUE(e2e::WaitFor(settled, e2e::kStartTimeoutMs)) << "neither a main window nor the box came up";
    ASSERT_TRUE(both[0]->Running() && both[1]->Running()) << "a process ended before the box was answered";
    ASSERT_FALSE(main[0] && main[1]) << "both instances opened their main window";
    // If process 0 has no main window, process 1 is taken as the winner; for example, with main[0]
    // null and main[1] set, winner is 1 and loser is 0.
    const int winner = main[0] ? 0 : 1, loser = 1 - winner;
    firstWon += winner == 0;
    EXPECT_EQ(box[winner], nullptr) << "the surviving instance shows the box as well";

    // The loser is expected to exit once its box is acknowledged.
    HWND ok = GetDlgItem(box[loser], IDOK);
    ASSERT_NE(ok, nullptr);
    (void)SendMessageW(ok, BM_CLICK, 0, 0);  // checked by the exit below
    EXPECT_TRUE(both[loser]->WaitExit(e2e::kUiTimeoutMs).has_value()) << "the refused instance did not end";
    EXPECT_TRUE(both[winner]->Running());
    EXPECT_TRUE(e2e::TopWindowsOf(both[loser]->pid(), QR_MAIN_CLASS).empty());
    // The winner is killed on every try, so the next try starts with no instance of the program
    // running.
    both[winner]->Terminate();
    if (HasFatalFailure()) return;
  }
  std::printf("[ figures  ] %d tries: the first-released process won %d times\n", kTries, firstWon);
}

}  // namespace
