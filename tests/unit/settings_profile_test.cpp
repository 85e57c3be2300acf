// The settings rules over a fake profile and a fake form that behaves like the main window's
// controls at load: every list without a selection, the city list empty until a province is
// selected, and selecting a province refilling the cities from the catalogue.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/u16.h"
#include "catalogue/catalogue.h"
#include "settings/settings.h"

namespace qr {
namespace {

// [system] key=value lines; other sections answer nothing, so a rule reading the wrong section
// gets defaults.
class FakeProfile final : public Profile {
 public:
  // With no values, every ReadIniValue returns its default.
  FakeProfile() = default;
  // Each line splits at its first '=', so a value may hold further '=' signs and blanks. An empty
  // value is stored as an empty string, not left out.
  explicit FakeProfile(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      const size_t eq = line.find('=');
      values_[U16(line.substr(0, eq))] = U16(line.substr(eq + 1));
    }
  }

  // Only a missing key yields the default. A key stored with an empty value returns the empty
  // string, which the TypeEmptyIsNotTheDefault case relies on.
  std::u16string ReadIniValue(std::u16string_view section, std::u16string_view key,
                              std::u16string_view defaultValue) const override {
    if (section != u"system") return std::u16string(defaultValue);
    const auto it = values_.find(std::u16string(key));
    return it == values_.end() ? std::u16string(defaultValue) : it->second;
  }

  // Every attempt is recorded before its outcome, so a failing write still appears in writes.
  // Writes to other sections are recorded but not stored.
  bool Write(std::u16string_view section, std::u16string_view key, std::u16string_view value) override {
    writes.push_back(Utf8(section) + "/" + Utf8(key) + "=" + Utf8(value));
    if (key == failingKey) return false;
    if (section == u"system") values_[std::u16string(key)] = value;
    return true;
  }

  // Reads back without a default, so a test can tell a key that was never stored from one stored
  // empty.
  std::optional<std::u16string> Value(std::u16string_view key) const {
    const auto it = values_.find(std::u16string(key));
    return it == values_.end() ? std::nullopt : std::optional(it->second);
  }

  std::vector<std::string> writes;  // every attempt, in order
  std::u16string_view failingKey;   // its writes fail and store nothing

 private:
  std::map<std::u16string, std::u16string> values_;
};

// Mimics the main window's lists: the type list has 3 items, the province list has the catalogue's
// provinces, and the city list has whatever the last province selection filled in.
class FakeForm final : public SettingsForm {
 public:
  FakeForm() : provinces_(ProvinceItems()) {}

  int ItemCount(SettingKey list) const override {
    switch (list) {
      case SettingKey::Type: return 3;
      case SettingKey::Province: return static_cast<int>(provinces_.size());
      case SettingKey::City: return static_cast<int>(cities_.size());
      default: return 0;
    }
  }
  int SelectedIndex(SettingKey list) const override { return selected_.at(list); }
  // Each call is logged before it takes effect, so the restore tests see every selection
  // RestoreSettings makes, including ones that change nothing.
  void Select(SettingKey list, int index) override {
    events.push_back(Name(list) + "=" + std::to_string(index));
    selected_[list] = index;
    if (list != SettingKey::Province) return;
    // The province's selection handler: the city list refilled, nothing selected in it.
    cities_ = index >= 0 ? CityItemsFor(provinces_[static_cast<size_t>(index)]) : std::vector<std::u16string>();
    selected_[SettingKey::City] = -1;
    // The logged count shows that the refill happened and where it falls among the other events.
    events.push_back("cities=" + std::to_string(cities_.size()));
  }
  std::u16string Text(SettingKey box) const override { return texts_.at(box); }
  void SetText(SettingKey box, std::u16string_view text) override {
    events.push_back(Name(box) + "=" + Utf8(text));
    texts_[box] = text;
  }

  std::vector<std::string> events;

 private:
  static std::string Name(SettingKey key) {
    switch (key) {
      case SettingKey::Type: return "type";
      case SettingKey::Province: return "province";
      case SettingKey::City: return "city";
      case SettingKey::Start: return "start";
      case SettingKey::Stop: return "stop";
    }
    return "?";
  }

  std::vector<std::u16string> provinces_, cities_;
  // Start and Stop need entries here because Text uses at. The lists start at -1 to match the
  // controls at load.
  std::map<SettingKey, int> selected_{{SettingKey::Type, -1}, {SettingKey::Province, -1}, {SettingKey::City, -1}};
  std::map<SettingKey, std::u16string> texts_{{SettingKey::Start, u""}, {SettingKey::Stop, u""}};
};

// One restore case: the [system] lines to load, then the expected type, province and city
// selections and the size of the city list. -1 means no selection.
struct Restored {
  const char* name;
  std::vector<std::string> lines;  // of [system]; none at all stands for a missing file
  int type, province, city, cityCount;
  const char* start = "";
  const char* stop = "";
};

class RestoreFromProfile : public ::testing::TestWithParam<Restored> {};

// Restoring trims blanks and rounds halves to even, so 1.5 and 2.5 both give 2. A list stays
// unselected for an empty, non-numeric, negative, out-of-range or over-16-bit value; 65538 is used
// because cut to 16 bits it would be 2, a valid type. A city index is checked against the list
// refilled for the restored province, so 40 is valid for province 24's 45 cities.
TEST_P(RestoreFromProfile, SelectsWhatTheValuesAllow) {
  const Restored& r = GetParam();
  FakeForm form;
  // With no file, every list gets index 0, so the city list is filled for province 0 and its first
  // city is selected.
  RestoreSettings(form, FakeProfile(r.lines));
  EXPECT_EQ(form.SelectedIndex(SettingKey::Type), r.type);
  EXPECT_EQ(form.SelectedIndex(SettingKey::Province), r.province);
  EXPECT_EQ(form.ItemCount(SettingKey::City), r.cityCount);
  EXPECT_EQ(form.SelectedIndex(SettingKey::City), r.city);
  EXPECT_EQ(Utf8(form.Text(SettingKey::Start)), r.start);
  EXPECT_EQ(Utf8(form.Text(SettingKey::Stop)), r.stop);
}

// Province 0 (直辖市) has 4 cities, 16 (湖南) 17, 24 45.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreFromProfile,
    ::testing::Values(
        Restored{"NoFile", {}, 0, 0, 0, 4},
        Restored{"AllFive", {"type=2", "start=天安门西", "stop=1路 & +x", "province=16", "city=3"}, 2, 16, 3, 17,
                 "天安门西", "1路 & +x"},
        Restored{"HalfRoundsToEven", {"type=1.5"}, 2, 0, 0, 4},
        Restored{"TwoAndAHalf", {"type= 2.5 ", "province=16", "city=16"}, 2, 16, 16, 17},
        Restored{"LineMode", {"type=1", "province=24", "city=44"}, 1, 24, 44, 45},
        Restored{"TypeOutOfList", {"type=5"}, -1, 0, 0, 4},
        Restored{"TypeEmptyIsNotTheDefault", {"type="}, -1, 0, 0, 4},
        Restored{"TypeNotANumber", {"type=abc"}, -1, 0, 0, 4},
        Restored{"TypeBeyond16Bits", {"type=65538"}, -1, 0, 0, 4},
        Restored{"TypeMinusOne", {"type=-1"}, -1, 0, 0, 4},
        Restored{"NoProvince", {"province=-1", "city=0"}, 0, -1, -1, 0},
        Restored{"NoProvinceNoCity", {"province=-1", "city=-1"}, 0, -1, -1, 0},
        Restored{"ProvinceOutOfList", {"province=40"}, 0, -1, -1, 0},
        Restored{"ProvinceEmpty", {"province="}, 0, -1, -1, 0},
        Restored{"ProvinceBeyond16Bits", {"province=70000", "city=0"}, 0, -1, -1, 0},
        Restored{"ProvinceWithoutCity", {"province=16"}, 0, 16, 0, 17},
        Restored{"CityMinusOne", {"province=16", "city=-1"}, 0, 16, -1, 17},
        Restored{"CityMinusTwo", {"province=16", "city=-2"}, 0, 16, -1, 17},
        Restored{"CityOutOfList", {"province=0", "city=4"}, 0, 0, -1, 4},
        Restored{"CityFromTheRefilledList", {"province=24", "city=40"}, 0, 24, 40, 45},
        Restored{"CityHalfRounds", {"province=16", "city=0.5"}, 0, 16, 0, 17},
        Restored{"TextsTakenAsTheyAre", {"start= 1.5 ", "stop=-1"}, 0, 0, 0, 4, " 1.5 ", "-1"},
        Restored{"EveryIndexBad", {"type=abc", "start=s", "stop=t", "province=70000", "city=-2"}, -1, -1, -1, 0,
                 "s", "t"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RestoreSettings, RunsTypeStartStopProvinceCityWithTheRefillBeforeTheCity) {
  FakeForm form;
  // The profile's lines are shuffled to show that the order comes from RestoreSettings itself:
  // type, start, stop, province, then city. The city is selected only after the province's refill.
  RestoreSettings(form, FakeProfile({"city=3", "province=16", "stop=b", "start=a", "type=1"}));
  EXPECT_EQ(form.events, (std::vector<std::string>{"type=1", "start=a", "stop=b", "province=16", "cities=17",
                                                   "city=3"}));
}

TEST(RestoreSettings, BadValuesLeaveTheirListsUntouched) {
  FakeForm form;
  form.Select(SettingKey::Type, 2);
  form.Select(SettingKey::Province, 24);
  form.Select(SettingKey::City, 5);
  form.events.clear();
  // Each value is bad for its list: 3 is past the three types, an empty province is no number, and
  // 45 is past province 24's cities 0–44. Only the two texts are written, and they are empty
  // because their keys are missing.
  RestoreSettings(form, FakeProfile({"type=3", "province=", "city=45"}));
  // No selection call at all: clearing one would run its handler, which is not "left alone".
  EXPECT_EQ(form.events, (std::vector<std::string>{"start=", "stop="}));
  EXPECT_EQ(form.SelectedIndex(SettingKey::Type), 2);
  EXPECT_EQ(form.SelectedIndex(SettingKey::Province), 24);
  EXPECT_EQ(form.SelectedIndex(SettingKey::City), 5);
}

// The state a user leaves: another province picked and no city afterwards.
FakeForm LeftByUser() {
  FakeForm form;
  form.Select(SettingKey::Type, 2);
  // Selecting province 16 refills 17 cities and clears the city, so the saved city is -1.
  form.Select(SettingKey::Province, 16);
  form.SetText(SettingKey::Start, u"天安门西");
  form.SetText(SettingKey::Stop, u"1路 & +x");
  return form;
}

TEST(SaveSettings, WritesProvinceCityTypeStartStopIntoSystem) {
  FakeProfile profile;
  SaveSettings(LeftByUser(), profile);
  // The write order (province, city, type, start, stop) differs from the restore order. Texts are
  // written as they stand, blanks and symbols included.
  EXPECT_EQ(profile.writes, (std::vector<std::string>{"system/province=16", "system/city=-1", "system/type=2",
                                                      "system/start=天安门西", "system/stop=1路 & +x"}));
}

TEST(SaveSettings, WhatIsSavedComesBack) {
  FakeProfile profile;
  SaveSettings(LeftByUser(), profile);
  FakeForm next;
  RestoreSettings(next, profile);
  EXPECT_EQ(next.SelectedIndex(SettingKey::Type), 2);
  EXPECT_EQ(next.SelectedIndex(SettingKey::Province), 16);
  EXPECT_EQ(next.ItemCount(SettingKey::City), 17);
  // A saved -1 comes back as no city, the same as the CityMinusOne case, while the province's 17
  // cities are refilled.
  EXPECT_EQ(next.SelectedIndex(SettingKey::City), -1);
  EXPECT_EQ(next.Text(SettingKey::Start), u"天安门西");
  EXPECT_EQ(next.Text(SettingKey::Stop), u"1路 & +x");
}

TEST(SaveSettings, AFailedWriteDoesNotStopTheOthers) {
  const FakeForm form = LeftByUser();
  const std::map<std::u16string_view, std::u16string_view> expected{
      {u"province", u"16"}, {u"city", u"-1"}, {u"type", u"2"}, {u"start", u"天安门西"}, {u"stop", u"1路 & +x"}};
  // Each key fails in turn. All five writes are still attempted and every other value is stored,
  // while the failing key stores nothing.
  for (const auto& [failing, unused] : expected) {
    SCOPED_TRACE(Utf8(failing));
    FakeProfile profile;
    profile.failingKey = failing;
    SaveSettings(form, profile);
    EXPECT_EQ(profile.writes.size(), 5u);
    for (const auto& [key, value] : expected) {
      if (key == failing)
        EXPECT_EQ(profile.Value(key), std::nullopt);
      else
        EXPECT_EQ(profile.Value(key), std::u16string(value)) << Utf8(key);
    }
  }
}

struct EndpointCase {
  const char* name;
  std::vector<std::string> lines;
  // expected holds the four hosts in the order bushost, adhost, searchhost, portalhost.
  Endpoints expected;
};

class EndpointsFromProfile : public ::testing::TestWithParam<EndpointCase> {};

// Each key is checked on its own and falls back to kDefaultHost unless its value is a host name or
// address with an optional port from 1 to 65535. Empty values, ports 0 and 65536, an empty port or
// host, two colons, a scheme, a path, a user part, blanks and the non-ASCII name are all rejected.
TEST_P(EndpointsFromProfile, ValidHostsOverrideTheDefaults) {
  EXPECT_EQ(ReadEndpoints(FakeProfile(GetParam().lines)), GetParam().expected);
}

// A copy of kDefaultHost as a u16string, so the expected Endpoints below can be built from it.
const std::u16string kDefault(kDefaultHost);

INSTANTIATE_TEST_SUITE_P(
    Cases, EndpointsFromProfile,
    ::testing::Values(
        EndpointCase{"NoKeys", {}, {kDefault, kDefault, kDefault, kDefault}},
        EndpointCase{"EachKeyItsOwnEndpoint",
                     {"bushost=bus.example.cn", "adhost=127.0.0.1:8080", "searchhost=s-1.example.cn:65535",
                      "portalhost=portal"},
                     {u"bus.example.cn", u"127.0.0.1:8080", u"s-1.example.cn:65535", u"portal"}},
        EndpointCase{"OneKeyAlone", {"adhost=ads.example.cn:81"}, {kDefault, u"ads.example.cn:81", kDefault, kDefault}},
        EndpointCase{"BadValuesIgnored",
                     {"bushost=", "adhost=h:0", "searchhost=http://h", "portalhost=北京.cn"},
                     {kDefault, kDefault, kDefault, kDefault}},
        EndpointCase{"BadPortsIgnored",
                     {"bushost=h:65536", "adhost=h:", "searchhost=:80", "portalhost=h:1:2"},
                     {kDefault, kDefault, kDefault, kDefault}},
        EndpointCase{"BlanksAndPathsIgnored",
                     {"bushost= h", "adhost=h/x", "searchhost=a b", "portalhost=user@h"},
                     {kDefault, kDefault, kDefault, kDefault}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qr
