// config.ini: restore at start from prepared files (bad values included) and the exact bytes the
// exit command and the end of the session save.
#include <gtest/gtest.h>

#include "win/control_ids.h"
#include "driver/app_under_test.h"
#include "driver/environment.h"
#include "driver/loopback_faults.h"
#include "driver/input.h"
#include "driver/poll.h"
#include "driver/tray_driver.h"
#include "driver/windows_of.h"

namespace {

using e2e::AppUnderTest;

// A text the ANSI code page holds: Chinese under 936, a Latin-1 letter under 1252.
std::wstring LocalText() { return e2e::AnsiIsChinese() ? L"天安门西" : L"Caf\u00e9 Nord"; }

struct Restore {
  const char* name;
  std::vector<std::string> lines;  // nothing at all: no config.ini
  bool noFile;
  int type, province, city, cityCount;
  const wchar_t* startCaption;
};

class RestoreFromFile : public ::testing::TestWithParam<Restore> {};

TEST_P(RestoreFromFile, SelectsWhatTheFileAllows) {
  const Restore& r = GetParam();
  AppUnderTest app(r.noFile ? std::nullopt : std::optional<std::string>(e2e::IniBytes(r.lines)));
  ASSERT_TRUE(app.Ready());
  ASSERT_NE(app.Start(), nullptr);
  EXPECT_EQ(e2e::ComboSelection(app.Control(IDC_CMBTYPE)), r.type);
  EXPECT_EQ(e2e::ComboSelection(app.Control(IDC_CMBPROVINCE)), r.province);
  EXPECT_EQ(e2e::ComboCount(app.Control(IDC_CMBCITY)), r.cityCount);
  EXPECT_EQ(e2e::ComboSelection(app.Control(IDC_CMBCITY)), r.city);
  EXPECT_EQ(e2e::TextOf(app.Control(IDC_LABSTART)), r.startCaption);
  EXPECT_EQ(e2e::Visible(app.Control(IDC_TXTSTOP)), r.type <= 0);
  EXPECT_EQ(e2e::TextOf(app.Control(IDC_TXT)), L"");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreFromFile,
    ::testing::Values(
        Restore{"NoFile", {}, true, 0, 0, 0, 4, L"出发地"},
        Restore{"HalfRoundsToEven", {"type=1.5"}, false, 2, 0, 0, 4, L"站点名"},
        Restore{"TwoAndAHalf", {"type= 2.5 ", "province=16", "city=16"}, false, 2, 16, 16, 17, L"站点名"},
        Restore{"TypeOutOfList", {"type=5"}, false, -1, 0, 0, 4, L"出发地"},
        Restore{"TypeEmpty", {"type="}, false, -1, 0, 0, 4, L"出发地"},
        Restore{"LineMode", {"type=1", "province=24", "city=44"}, false, 1, 24, 44, 45, L"路线名"},
        Restore{"NoProvince", {"province=-1", "city=0"}, false, 0, -1, -1, 0, L"出发地"},
        Restore{"ProvinceOutOfList", {"province=40"}, false, 0, -1, -1, 0, L"出发地"},
        Restore{"CityMinusOne", {"province=16", "city=-1"}, false, 0, 16, -1, 17, L"出发地"},
        Restore{"CityOutOfList", {"province=0", "city=4"}, false, 0, 0, -1, 4, L"出发地"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RestoreTexts, StartAndHiddenStopComeBackInTheCodePage) {
  const std::wstring text = LocalText();
  AppUnderTest app(e2e::IniBytes({"type=2", "start=" + e2e::ToAnsi(text), "stop=" + e2e::ToAnsi(text + L"2")}));
  ASSERT_TRUE(app.Ready());
  ASSERT_NE(app.Start(), nullptr);
  EXPECT_EQ(e2e::TextOf(app.Control(IDC_TXTSTART)), text);
  EXPECT_EQ(e2e::TextOf(app.Control(IDC_TXTSTOP)), text + L"2");
  EXPECT_FALSE(e2e::Visible(app.Control(IDC_TXTSTOP)));
}

TEST(RestoreTexts, FileSavedAsUtf8WithAMarkIsReadAndKept) {
  // Notepad's "UTF-8 with BOM": the mark goes, the text moves to the code page, nothing else changes.
  const std::wstring text = LocalText();
  const std::string rest = "[system]\r\ntype=2\r\nstart=";
  const std::string tail = "\r\n\r\n[notes]\r\nkeep=1\r\n";
  AppUnderTest app("\xEF\xBB\xBF" + rest + e2e::ToCodePage(text, CP_UTF8) + tail);
  ASSERT_TRUE(app.Ready());
  ASSERT_NE(app.Start(), nullptr);
  EXPECT_EQ(e2e::ComboSelection(app.Control(IDC_CMBTYPE)), 2);
  EXPECT_EQ(e2e::TextOf(app.Control(IDC_TXTSTART)), text);
  EXPECT_EQ(app.ReadIni(), rest + e2e::ToAnsi(text) + tail);
}

// Runs the tray menu's exit command as a user does: the icon's right-button callback on picTray,
// the fourth menu item, OK in the confirmation box.
bool ExitThroughTrayMenu(AppUnderTest& app) {
  const DWORD pid = app.process().pid();
  if (!e2e::PickTrayCommand(app.main(), pid, 4)) {
    ADD_FAILURE() << "the tray menu did not run 退出程序";
    return false;
  }
  if (!e2e::AnswerConfirmation(pid, IDOK)) {
    ADD_FAILURE() << "no confirmation box after 退出程序";
    return false;
  }
  return app.process().WaitExit(e2e::kUiTimeoutMs).has_value();
}

TEST(SaveSettings, ExitWritesTheSixLinesOfAFreshFile) {
  AppUnderTest app(std::nullopt);
  ASSERT_TRUE(app.Ready());
  ASSERT_NE(app.Start(), nullptr);
  const std::wstring start = LocalText(), stop = L"1路 & +x";
  e2e::ChooseComboItem(app.Control(IDC_CMBTYPE), 2);
  e2e::ChooseComboItem(app.Control(IDC_CMBPROVINCE), 16);  // 湖南, no city picked afterwards
  SendMessageW(app.Control(IDC_TXTSTART), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(start.c_str()));
  SendMessageW(app.Control(IDC_TXTSTOP), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(stop.c_str()));
  ASSERT_TRUE(ExitThroughTrayMenu(app)) << "the exit command did not end the process";
  std::optional<std::string> saved = app.ReadIni();
  ASSERT_TRUE(saved.has_value()) << "no config.ini after exit";
  EXPECT_EQ(*saved, "[system]\r\nprovince=16\r\ncity=-1\r\ntype=2\r\nstart=" + e2e::ToAnsi(start) +
                        "\r\nstop=" + e2e::ToAnsi(stop) + "\r\n");
}

// The session-end messages as the system sends them to a top-level window at log-off: the query,
// then the end with its outcome.
bool EndSession(HWND main, bool ending) {
  DWORD_PTR agreed = 0, ignored = 0;
  if (!SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &agreed)) return false;
  EXPECT_EQ(agreed, static_cast<DWORD_PTR>(TRUE)) << "the log-off was refused";
  return SendMessageTimeoutW(main, WM_ENDSESSION, ending ? TRUE : FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                             &ignored) != 0;
}

// A tray program is normally ended by log-off or shutdown, which saves as the exit command does.
TEST(SaveSettings, SessionEndWritesTheSixLinesAndACancelledLogOffNothing) {
  AppUnderTest app(std::nullopt);
  ASSERT_TRUE(app.Ready());
  ASSERT_NE(app.Start(), nullptr);
  const std::wstring start = LocalText(), stop = L"1路 & +x";
  e2e::ChooseComboItem(app.Control(IDC_CMBTYPE), 2);
  e2e::ChooseComboItem(app.Control(IDC_CMBPROVINCE), 16);
  // Both texts are checked by the saved bytes below.
  (void)SendMessageW(app.Control(IDC_TXTSTART), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(start.c_str()));
  (void)SendMessageW(app.Control(IDC_TXTSTOP), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(stop.c_str()));
  ASSERT_TRUE(EndSession(app.main(), false)) << "the main window did not answer the session messages";
  EXPECT_FALSE(app.ReadIni().has_value()) << "a cancelled log-off wrote config.ini";
  ASSERT_TRUE(EndSession(app.main(), true)) << "the main window did not answer the session messages";
  EXPECT_EQ(app.ReadIni(), "[system]\r\nprovince=16\r\ncity=-1\r\ntype=2\r\nstart=" + e2e::ToAnsi(start) +
                               "\r\nstop=" + e2e::ToAnsi(stop) + "\r\n");
}

TEST(SaveSettings, FolderNamedOutsideTheCodePageIsReadAndWritten) {
  // Under code page 1252 the folder's name has no ANSI form: the file is reached by its real path.
  AppUnderTest app(e2e::IniBytes({"type=1", "province=24", "city=44"}), L"青禾");
  ASSERT_TRUE(app.Ready());
  ASSERT_NE(app.Start(), nullptr);
  EXPECT_EQ(e2e::ComboSelection(app.Control(IDC_CMBTYPE)), 1);
  EXPECT_EQ(e2e::ComboSelection(app.Control(IDC_CMBPROVINCE)), 24);
  EXPECT_EQ(e2e::ComboSelection(app.Control(IDC_CMBCITY)), 44);
  e2e::ChooseComboItem(app.Control(IDC_CMBTYPE), 2);
  SendMessageW(app.Control(IDC_TXTSTART), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"x1"));
  ASSERT_TRUE(ExitThroughTrayMenu(app)) << "the exit command did not end the process";
  EXPECT_EQ(app.ReadIni(), "[system]\r\ntype=2\r\nprovince=24\r\ncity=44\r\nstart=x1\r\nstop=\r\n");
}

}  // namespace
