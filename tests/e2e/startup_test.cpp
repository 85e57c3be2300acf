// Start-up and the main window: single instance, caption and layout at 96 DPI, close hides,
// the result box follows the window's size.
#include <gtest/gtest.h>

#include <map>

#include "win/control_ids.h"
#include "driver/app_under_test.h"
#include "driver/environment.h"
#include "driver/instance_mutex.h"
#include "driver/input.h"
#include "driver/poll.h"
#include "driver/windows_of.h"

namespace {

using e2e::AppUnderTest;

// The whole caption, hotkey names included, is compared in two tests below, so one change here
// covers both.
constexpr wchar_t kCaption[] = L"青禾乘车宝 Ctrl+Q快速搜索网络文件 Ctrl+W快速上网";

// A second copy started while the first runs must show the 提示 box, make no main window, wait for
// OK and then end, leaving the first copy and config.ini as they were.
TEST(Startup, SecondInstanceShowsTheBoxAndEndsWithoutTouchingAnything) {
  AppUnderTest app(std::nullopt);
  ASSERT_TRUE(app.Ready());
  HWND first = app.Start();
  ASSERT_NE(first, nullptr);

  std::optional<e2e::Process> second = app.StartProcess();
  ASSERT_TRUE(second.has_value());
  HWND box = nullptr;
  ASSERT_TRUE(e2e::WaitFor([&] { return (box = e2e::FindDialog(second->pid(), L"提示")) != nullptr; },
                           e2e::kStartTimeoutMs))
      << "no box titled 提示 from the second instance";
  bool saysRunning = false;
  // Every child of the box is checked, so the message counts wherever it sits among the box's
  // controls.
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    saysRunning = saysRunning || e2e::TextOf(c) == L"该程序已运行";
  }
  EXPECT_TRUE(saysRunning);
  EXPECT_TRUE(e2e::TopWindowsOf(second->pid(), QR_MAIN_CLASS).empty()) << "the second instance made a main window";
  // Checked before OK is pressed: the second process is still alive only because the box is
  // waiting for its answer.
  EXPECT_TRUE(second->Running()) << "the box must wait for the user";

  HWND ok = GetDlgItem(box, IDOK);
  ASSERT_NE(ok, nullptr);
  (void)SendMessageW(ok, BM_CLICK, 0, 0);  // checked by the exit below
  EXPECT_TRUE(second->WaitExit(e2e::kUiTimeoutMs).has_value()) << "the refused instance did not end";

  // Neither copy has exited yet, so any config.ini here would have come from the refused start.
  EXPECT_FALSE(app.ReadIni().has_value()) << "config.ini was created";
  EXPECT_TRUE(app.process().Running());
  EXPECT_TRUE(IsWindowVisible(first));
  EXPECT_EQ(e2e::TextOf(first), kCaption);
}

TEST(Startup, MutexThisUserMayNotOpenCountsAsRunning) {
  // What an elevated first copy leaves a normal second one: the name exists, opening it is denied.
  const e2e::UniqueHandle elevated = e2e::HoldUnopenableInstanceMutex();
  ASSERT_TRUE(elevated);
  // These two checks prove the setup: the mutex name exists, yet opening it for SYNCHRONIZE fails
  // with ERROR_ACCESS_DENIED rather than ERROR_FILE_NOT_FOUND, which would mean no mutex at all.
  ASSERT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, e2e::kInstanceMutex), nullptr);
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  AppUnderTest app(std::nullopt);
  ASSERT_TRUE(app.Ready());
  std::optional<e2e::Process> second = app.StartProcess();
  ASSERT_TRUE(second.has_value());
  HWND box = nullptr;
  // EXPECT rather than ASSERT, so that the lines below still try to end the second process when
  // the box never shows.
  EXPECT_TRUE(e2e::WaitFor([&] { return (box = e2e::FindDialog(second->pid(), L"提示")) != nullptr; },
                           e2e::kStartTimeoutMs))
      << "no box titled 提示: the start went on";
  EXPECT_TRUE(e2e::TopWindowsOf(second->pid(), QR_MAIN_CLASS).empty());
  // OK is clicked only on a box that was found; without one, the exit wait below fails as well.
  if (HWND ok = box ? GetDlgItem(box, IDOK) : nullptr) (void)SendMessageW(ok, BM_CLICK, 0, 0);  // exit checked below
  EXPECT_TRUE(second->WaitExit(e2e::kUiTimeoutMs).has_value());
  EXPECT_FALSE(app.ReadIni().has_value()) << "config.ini was created";
}

TEST(MainWindow, CaptionAndControlsAtTheirPlacesAt96Dpi) {
  AppUnderTest app(std::nullopt);
  ASSERT_TRUE(app.Ready());
  HWND main = app.Start();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(e2e::TextOf(main), kCaption);

  // Written out at 96 DPI (the form's twips / 15), not read from the table the window is built
  // from: a wrong row there must show here.
  RECT client{};
  ASSERT_TRUE(GetClientRect(main, &client));
  // The client area at 96 DPI; every place below is measured against it.
  EXPECT_EQ(client.right, 881);
  EXPECT_EQ(client.bottom, 579);
  struct Place {
    int id;
    const char* name;
    long left, top, width, height;  // -1: not checked (the result box's size follows the window;
                                    // a closed drop-down list is as high as its font makes it)
  };
  // webads starts at -4, so it reaches past the client's left edge, and its width of 1287 goes
  // past the right edge at 881.
  const Place places[] = {
      {IDC_PICTRAY, "picTray", 872, 504, 89, 33},     {IDC_CMBTYPE, "cmbType", 352, 64, 129, -1},
      {IDC_TXTSTART, "txtStart", 536, 64, 105, 18},   {IDC_TXTSTOP, "txtStop", 696, 64, 105, 18},
      {IDC_CMDSEARCH, "cmdSearch", 808, 64, 57, 20},  {IDC_CMBPROVINCE, "cmbProvince", 72, 64, 89, -1},
      {IDC_CMBCITY, "cmbCity", 168, 64, 89, -1},      {IDC_TXT, "txt", 8, 88, -1, -1},
      {IDC_COVEREDBOX, "coveredBox", 32, 152, 337, 33},         {IDC_WEBADS, "webads", -4, 0, 1287, 60},
      {IDC_MODELABEL, "modeLabel", 296, 68, 73, 17},        {IDC_LABSTART, "labStart", 488, 68, 49, 17},
      {IDC_LABSTOP, "labStop", 648, 68, 49, 17},      {IDC_CITYLABEL, "cityLabel", 16, 68, 49, 17},
  };  // `web` may sit off screen under the result box
  for (const Place& p : places) {
    HWND h = app.Control(p.id);
    ASSERT_NE(h, nullptr) << p.name;
    const RECT r = e2e::PlaceInParent(h);
    EXPECT_EQ(r.left, p.left) << p.name;
    EXPECT_EQ(r.top, p.top) << p.name;
    // A size of -1 skips that dimension, while left and top are always compared.
    if (p.width >= 0) {
      EXPECT_EQ(r.right - r.left, p.width) << p.name;
    }
    if (p.height >= 0) {
      EXPECT_EQ(r.bottom - r.top, p.height) << p.name;
    }
  }
  // picTray has a place and a class, but it is never shown.
  EXPECT_FALSE(IsWindowVisible(app.Control(IDC_PICTRAY)));
  EXPECT_EQ(e2e::ClassOf(app.Control(IDC_PICTRAY)), QR_TRAY_CLASS);
  EXPECT_EQ(e2e::TextOf(app.Control(IDC_COVEREDBOX)), L"Text1");
  EXPECT_EQ(e2e::TextOf(app.Control(IDC_CMDSEARCH)), L"查询");
  EXPECT_EQ(e2e::TextOf(app.Control(IDC_CITYLABEL)), L"城市选择");
  EXPECT_EQ(e2e::TextOf(app.Control(IDC_MODELABEL)), L"查询方式");
  EXPECT_EQ(e2e::ComboItems(app.Control(IDC_CMBTYPE)),
            (std::vector<std::wstring>{L"公交换乘查询", L"公交线路查询", L"公交站点查询"}));
}

TEST(MainWindow, ResultBoxFollowsTheOuterSizeAndNothingElseMoves) {
  AppUnderTest app(std::nullopt);
  ASSERT_TRUE(app.Ready());
  HWND main = app.Start();
  ASSERT_NE(main, nullptr);
  HWND txt = app.Control(IDC_TXT);
  RECT outer{};
  ASSERT_TRUE(GetWindowRect(main, &outer));
  auto size = [](HWND h) {
    RECT r{};
    (void)GetWindowRect(h, &r);  // a zero rectangle fails the comparisons
    return std::pair<long, long>(r.right - r.left, r.bottom - r.top);
  };
  const long w = outer.right - outer.left, h = outer.bottom - outer.top;
  // The rule is box size = outer window size minus 22 by 130; for example, a 900x620 window gives
  // an 878x490 box. The check polls because the rule may be applied only after the window first
  // shows.
  EXPECT_TRUE(e2e::WaitFor([&] { return size(txt) == std::make_pair(w - 22, h - 130); }, e2e::kUiTimeoutMs))
      << "rule not applied at the first showing: result box " << size(txt).first << "x" << size(txt).second
      << " in a window of " << w << "x" << h;
  // Taken before the resize, so the comparison below shows that the button stays put while the box
  // grows.
  const RECT buttonBefore = e2e::PlaceInParent(app.Control(IDC_CMDSEARCH));

  // SWP_NOMOVE and SWP_NOZORDER keep the position and z-order, so only the size changes, by 47 x
  // 31, and the box should grow by the same amounts.
  ASSERT_TRUE(SetWindowPos(main, nullptr, 0, 0, w + 47, h + 31, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_TRUE(e2e::WaitFor([&] { return size(txt) == std::make_pair(w - 22 + 47, h - 130 + 31); }, e2e::kUiTimeoutMs))
      << "result box " << size(txt).first << "x" << size(txt).second;
  RECT place = e2e::PlaceInParent(txt);
  EXPECT_EQ(place.left, 8);
  EXPECT_EQ(place.top, 88);
  RECT buttonAfter = e2e::PlaceInParent(app.Control(IDC_CMDSEARCH));
  EXPECT_TRUE(EqualRect(&buttonBefore, &buttonAfter));

  // Smaller than the rule allows in height: that dimension stays, the width still follows.
  ASSERT_TRUE(SetWindowPos(main, nullptr, 0, 0, w - 30, 100, SWP_NOMOVE | SWP_NOZORDER));
  RECT now{};
  ASSERT_TRUE(GetWindowRect(main, &now));
  // The system may keep the window taller than asked. Only when it really is below 130 would the
  // rule give the box no height: then the box keeps its last height, h-130+31, and its width still
  // becomes the new width minus 22.
  if (now.bottom - now.top < 130) {
    EXPECT_TRUE(e2e::WaitFor([&] { return size(txt).first == (now.right - now.left) - 22; }, e2e::kUiTimeoutMs));
    EXPECT_EQ(size(txt).second, h - 130 + 31);
  }
}

TEST(MainWindow, CloseHidesAndKeepsEverything) {
  AppUnderTest app(std::nullopt);
  ASSERT_TRUE(app.Ready());
  HWND main = app.Start();
  ASSERT_NE(main, nullptr);
  // Typed as input rather than set by a message, so the text is what a user would leave behind.
  e2e::TypeInto(app.Control(IDC_TXTSTART), L"天安门西");
  ASSERT_EQ(e2e::TextOf(app.Control(IDC_TXTSTART)), L"天安门西");

  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  EXPECT_TRUE(e2e::WaitFor([&] { return !IsWindowVisible(main); }, e2e::kUiTimeoutMs)) << "close did not hide";
  // Answered once the window has handled everything sent before it, the close included.
  DWORD_PTR unused = 0;
  EXPECT_NE(SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_BLOCK, e2e::kUiTimeoutMs, &unused), 0);
  // The close only hid the window: the process, the window handle and the typed text all survive.
  EXPECT_TRUE(app.process().Running());
  EXPECT_TRUE(IsWindow(main));
  EXPECT_EQ(e2e::TextOf(app.Control(IDC_TXTSTART)), L"天安门西");
  // Hiding saves nothing; config.ini is written only by the exit command and by the end of a
  // session.
  EXPECT_FALSE(app.ReadIni().has_value()) << "closing wrote config.ini";
}

}  // namespace
