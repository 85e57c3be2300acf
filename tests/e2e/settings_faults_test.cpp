// config.ini in bad shapes: start-up completes with the documented control states, the tray
// menu's exit still ends the process without a crash, and a second start comes up as the first
// one ended.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "win/control_ids.h"
#include "driver/app_under_test.h"
#include "driver/input.h"
#include "driver/poll.h"
#include "driver/tray_driver.h"
#include "driver/windows_of.h"

namespace {

using e2e::AppUnderTest;

enum class Place { kPlain, kReadOnlyFile, kReadOnlyFolder, kIniIsFolder };

struct BadSettings {
  const char* name;
  std::function<std::optional<std::string>()> bytes;  // nothing: no config.ini
  Place place;
  int type, province, city, cityCount;
  size_t startLength;
};

std::string Garbage() {
  // Fixed pseudo-random bytes: NULs, control bytes, high bytes, no "[system]" anywhere.
  std::string out;
  unsigned x = 2463534242u;
  for (int i = 0; i < 8192; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    out += static_cast<char>(x & 0xFF);
  }
  return out;
}

std::vector<BadSettings> Cases() {
  const std::string good = e2e::IniBytes({"type=2", "province=16", "city=1", "start=abc"});
  return {
      {"Missing", [] { return std::nullopt; }, Place::kPlain, 0, 0, 0, 4, 0},
      {"Empty", [] { return std::string(); }, Place::kPlain, 0, 0, 0, 4, 0},
      {"BinaryGarbage", [] { return Garbage(); }, Place::kPlain, 0, 0, 0, 4, 0},
      // A 1 MB value: the 300-byte read keeps 299 of it, and the keys after it are still found.
      {"OneMegabyteLong",
       [] { return e2e::IniBytes({"type=1", "start=" + std::string(1u << 20, 'x'), "province=16", "city=16"}); },
       Place::kPlain, 1, 16, 16, 17, 299},
      {"ReadOnlyFile", [good] { return good; }, Place::kReadOnlyFile, 2, 16, 1, 17, 3},
      {"ReadOnlyFolder", [good] { return good; }, Place::kReadOnlyFolder, 2, 16, 1, 17, 3},
      // A folder where the file should be: every read and every write fails for real.
      {"IniIsAFolder", [] { return std::nullopt; }, Place::kIniIsFolder, 0, 0, 0, 4, 0},
      // type no number, province outside 16 bits, city not in the list, start too long, stop bytes
      // that no code page maps cleanly.
      {"EveryKeyBad",
       [] {
         return e2e::IniBytes({"type=abc", "start=" + std::string(400, 'y'), "stop=\xFF\xFE\x81", "province=70000",
                               "city=-2"});
       },
       Place::kPlain, -1, -1, -1, 0, 299},
  };
}

void ExpectStates(AppUnderTest& app, const BadSettings& c, const char* run) {
  SCOPED_TRACE(run);
  EXPECT_EQ(e2e::ComboSelection(app.Control(IDC_CMBTYPE)), c.type);
  EXPECT_EQ(e2e::ComboSelection(app.Control(IDC_CMBPROVINCE)), c.province);
  EXPECT_EQ(e2e::ComboCount(app.Control(IDC_CMBCITY)), c.cityCount);
  EXPECT_EQ(e2e::ComboSelection(app.Control(IDC_CMBCITY)), c.city);
  EXPECT_EQ(e2e::TextOf(app.Control(IDC_TXTSTART)).size(), c.startLength);
  EXPECT_EQ(e2e::ComboCount(app.Control(IDC_CMBPROVINCE)), 28);
  EXPECT_EQ(e2e::TextOf(app.Control(IDC_TXT)), L"");
}

// The tray menu's 退出程序 with OK; the exit code, or nothing when the process did not end.
std::optional<DWORD> ExitThroughTray(AppUnderTest& app) {
  const DWORD pid = app.process().pid();
  if (!e2e::PickTrayCommand(app.main(), pid, 4)) {
    e2e::PressKey(VK_ESCAPE);  // closes a menu left open
    ADD_FAILURE() << "退出程序 could not be picked from the tray menu";
    return std::nullopt;
  }
  if (!e2e::AnswerConfirmation(pid, IDOK)) {
    ADD_FAILURE() << "no confirmation box took OK after 退出程序";
    return std::nullopt;
  }
  return app.process().WaitExit(5000);
}

class SettingsFault : public ::testing::TestWithParam<BadSettings> {};

TEST_P(SettingsFault, StartsWithDocumentedStatesExitsAndStartsAgain) {
  const BadSettings& c = GetParam();
  AppUnderTest app(c.bytes());
  ASSERT_TRUE(app.Ready());
  if (c.place == Place::kReadOnlyFile) {
    ASSERT_TRUE(SetFileAttributesW(app.IniPath().c_str(), FILE_ATTRIBUTE_READONLY));
  }
  // Windows and Wine ignore the mark on a folder for writes; what is checked is that nothing in
  // the program trips over it. The folder case below makes the writes fail for real.
  if (c.place == Place::kReadOnlyFolder) {
    ASSERT_TRUE(SetFileAttributesW(app.folder().c_str(), FILE_ATTRIBUTE_READONLY));
  }
  if (c.place == Place::kIniIsFolder) {
    ASSERT_TRUE(CreateDirectoryW(app.IniPath().c_str(), nullptr));
  }
  const std::optional<std::string> before = app.ReadIni();

  ASSERT_NE(app.Start(), nullptr) << "no main window";
  ExpectStates(app, c, "first start");
  const std::optional<DWORD> code = ExitThroughTray(app);
  ASSERT_TRUE(code.has_value()) << "the exit command did not end the process";
  EXPECT_LT(*code, 0xC0000000u) << "ended by an exception";
  const std::optional<std::string> after = app.ReadIni();
  if (c.place == Place::kIniIsFolder) {
    EXPECT_FALSE(after.has_value()) << "config.ini should still be a folder";
  }
  if (c.place == Place::kPlain) {
    ASSERT_TRUE(after.has_value()) << "the exit wrote no config.ini";
    EXPECT_NE(after->find("[system]"), std::string::npos);
  }
  std::printf("[ figures  ] %s: exit code %lu, config.ini %s by the exit\n", c.name, static_cast<unsigned long>(*code),
              before == after ? "unchanged" : "written");

  // What the first run left (or could not change) brings the same states back.
  ASSERT_NE(app.Start(), nullptr) << "no main window on the second start";
  ExpectStates(app, c, "second start");
  (void)SetFileAttributesW(app.folder().c_str(), FILE_ATTRIBUTE_NORMAL);  // the scratch folder goes at teardown
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsFault, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
