// Province → cities and the query modes' labels, driven through the pickers as a user picks.
#include <gtest/gtest.h>

#include "win/control_ids.h"
#include "driver/app_under_test.h"
#include "driver/input.h"
#include "driver/windows_of.h"

namespace {

using e2e::AppUnderTest;

// Builds a city item as the combo shows it: the name, 16 spaces, a comma, then the id; City(L"长沙",
// 52) is "长沙" followed by 16 spaces and ",52".
std::wstring City(const std::wstring& name, int id) { return name + std::wstring(16, L' ') + L"," + std::to_wstring(id); }
// Builds a province item with 9 spaces before the comma. In the checks below the number is the
// item's position counted from 1: index 0 gives 1, index 16 gives 17.
std::wstring Province(const std::wstring& name, int n) { return name + std::wstring(9, L' ') + L"," + std::to_wstring(n); }

// Each test gets a freshly started program built with the default settings, because the fixture
// object and its app are created anew per test.
class Pickers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_.Ready());
    ASSERT_NE(app_.Start(), nullptr);
  }
  AppUnderTest app_{std::nullopt};
};

TEST_F(Pickers, ProvinceChoiceRebuildsTheCityListWithIds) {
  HWND province = app_.Control(IDC_CMBPROVINCE), city = app_.Control(IDC_CMBCITY);
  std::vector<std::wstring> provinces = e2e::ComboItems(province);
  ASSERT_EQ(provinces.size(), 28u);
  EXPECT_EQ(provinces.front(), Province(L"直辖市", 1));
  EXPECT_EQ(provinces[16], Province(L"湖南", 17));
  EXPECT_EQ(provinces.back(), Province(L"安徽", 28));

  // Index 16 is 湖南. Choosing it should refill the city list with 17 items and leave nothing
  // selected (-1).
  e2e::ChooseComboItem(province, 16);
  std::vector<std::wstring> hunan = e2e::ComboItems(city);
  ASSERT_EQ(hunan.size(), 17u);
  EXPECT_EQ(hunan.front(), City(L"长沙", 52));
  EXPECT_EQ(hunan[15], City(L"醴陵", 390));
  EXPECT_EQ(hunan.back(), City(L"湘西", 439));
  EXPECT_EQ(e2e::ComboSelection(city), -1);

  // Back and forth: never stale or doubled items.
  for (int round = 0; round < 2; ++round) {
    e2e::ChooseComboItem(province, 0);
    EXPECT_EQ(e2e::ComboItems(city),
              (std::vector<std::wstring>{City(L"北京", 6), City(L"上海", 2), City(L"天津", 3), City(L"重庆", 17)}));
    EXPECT_EQ(e2e::ComboSelection(city), -1);
  }
  e2e::ChooseComboItem(province, 24);
  EXPECT_EQ(e2e::ComboCount(city), 45);  // 广东
  e2e::ChooseComboItem(province, 21);
  EXPECT_EQ(e2e::ComboCount(city), 3);  // 海南
}

TEST_F(Pickers, EachModeSetsItsLabelAndDestinationBox) {
  HWND type = app_.Control(IDC_CMBTYPE), stop = app_.Control(IDC_TXTSTOP);
  HWND labStart = app_.Control(IDC_LABSTART), labStop = app_.Control(IDC_LABSTOP);
  // The destination is filled in before any mode change, so the last check in the loop shows that
  // hiding the box keeps its text.
  e2e::TypeInto(stop, L"西直门");
  // The cases switch back into modes 2 and 0 after leaving them, so each label and visibility must
  // be restored, not only set once.
  struct Case {
    int mode;
    const wchar_t* startCaption;
    bool destination;
  };
  for (const Case& c : {Case{1, L"路线名", false}, Case{2, L"站点名", false}, Case{0, L"出发地", true},
                        Case{2, L"站点名", false}, Case{0, L"出发地", true}}) {
    SCOPED_TRACE(c.mode);
    e2e::ChooseComboItem(type, c.mode);
    EXPECT_EQ(e2e::ComboSelection(type), c.mode);
    EXPECT_EQ(e2e::TextOf(labStart), c.startCaption);
    EXPECT_EQ(e2e::TextOf(labStop), L"目的地");
    EXPECT_EQ(e2e::Visible(stop), c.destination);
    EXPECT_EQ(e2e::Visible(labStop), c.destination);
    EXPECT_EQ(e2e::TextOf(stop), L"西直门") << "hiding keeps the destination";
  }
}

}  // namespace
