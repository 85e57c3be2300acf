// Names as riders type them: folding, stations by folded name, lines by their keys, and a number
// several networks share answered with every line it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/u16.h"
#include "live_service.h"
#include "page_reader.h"
#include "query/extraction.h"
#include "service/http/search_answer.h"
#include "service/model/city_finish.h"
#include "service/model/names.h"
#include "service/model/route_planner.h"
#include "service/pages/page_frame.h"
#include "service/pages/result_pages.h"

namespace qs {
namespace {

TEST(Names, FoldingJoinsFormsThatMeanTheSame) {
  const struct {
    const char* typed;
    const char* folded;
  } cases[] = {
      {"西直门（公交站）", "西直门(公交站)"},
      {"西直门【公交站】", "西直门(公交站)"},
      {"《西直门》〔北〕「南」", "(西直门)(北)(南)"},
      {"　西 直\t门 ", "西直门"},
      {"西\u200b直\u00a0门", "西直门"},
      {"Ｋ１路", "k1路"},
      {"BRT１号线", "brt1号线"},
      {"西直門", "西直门"},
      {"廣州火車站", "广州火车站"},
      {"臺灣", "台湾"},
      {"薴", "苎"},  // 薴 → 苧 → 苎, followed to the end
      {"乾", "乾"},  // its own first simplified variant: stays
      {"北京西站·南广场", "北京西站·南广场"},
      {"北京西站・南广场", "北京西站·南广场"},
      {"甲—乙－丙–丁", "甲-乙-丙-丁"},
      {"广州，火车站、东：南；北。", "广州,火车站,东:南;北."},
      {"“西”‘直’", "\"西\"'直'"},
      {"𠀀", "𠀀"},  // beyond the BMP, unchanged
      {"", ""},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(FoldName(k.typed), k.folded) << k.typed;
    EXPECT_EQ(FoldName(k.folded), k.folded) << "folding twice changes nothing: " << k.folded;
  }
}

TEST(Names, BytesThatAreNotUtf8FoldAsReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    std::string bytes, folded;
  } cases[] = {
      {"\xFF西", r + "西"},
      {"西\xE9\x97", "西" + r + r},                  // a sequence cut short, byte by byte
      {"\xC0\xAF", r + r},                           // overlong "/"
      {"\xED\xA0\x80", r + r + r},                   // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},           // beyond U+10FFFF
      {"\xE9\x96\x80\x80", "门" + r},                 // 門 then a stray continuation byte
      {std::string("a\0b", 3), "ab"},                // control characters are dropped
  };
  for (const auto& k : cases) EXPECT_EQ(FoldName(k.bytes), k.folded) << k.folded;
}

// A city built by hand: stops by name, lines by name, ref, network and aliases.
struct CityBuilder {
  City c;
  CityBuilder() {
    c.name = "广州";
    c.province = "25";
    c.cid = "8";
  }
  CityBuilder& Add(const std::string& name, const std::string& ref, const std::string& network,
                   std::vector<std::string> aliases, std::vector<std::string> stops) {
    Line l{name, "6:00", "22:00", "2元", {}};
    l.ref = ref;
    l.network = network;
    l.aliases = std::move(aliases);
    Direction d{"上行", {}};
    for (const std::string& s : stops) d.stops.push_back(c.AddStop(s));
    l.directions.push_back(std::move(d));
    c.lines.push_back(std::move(l));
    return *this;
  }
  City Finish() {
    FinishCity(c);
    return std::move(c);
  }
};

City LinesCity() {
  return CityBuilder()
      .Add("K1路", "K1", "广州公交", {}, {"甲", "乙"})
      .Add("K10路", "K10", "广州公交", {}, {"甲", "丙"})
      .Add("1路", "1", "广州公交", {}, {"甲", "丁"})
      .Add("机场巴士1线", "1", "广州机场巴士", {}, {"机场", "甲"})
      .Add("快1路", "快1", "广州公交", {}, {"乙", "丙"})
      .Add("BRT1", "BRT1", "", {}, {"丙", "丁"})
      .Add("旅游1线", "游1", "广州公交", {}, {"丁", "甲"})
      .Add("300快内", "300快内", "", {}, {"甲", "乙"})
      .Add("6路", "6路", "", {}, {"乙", "丁"})
      .Add("夜2路（甲→乙）", "", "", {"公交夜2路"}, {"甲", "乙"})
      .Add("地铁3号线", "3号线", "", {}, {"丙", "乙"})
      .Finish();
}

std::string Names(const std::vector<const Line*>& lines) {
  std::string out;
  for (const Line* l : lines) out += (out.empty() ? "" : " ") + l->name;
  return out;
}

TEST(Names, LinesAnswerToEveryFormRidersType) {
  const City c = LinesCity();
  const struct {
    const char* typed;
    const char* lines;  // space-separated names, in the city's order; "" none
  } cases[] = {
      // The ref with or without 路/线, in either case and width, with or without 公交 or the network.
      {"K1", "K1路"}, {"k1", "K1路"}, {"K1路", "K1路"}, {"k1路", "K1路"}, {"K1线", "K1路"},
      {"Ｋ１", "K1路"}, {"ｋ１路", "K1路"}, {"公交K1路", "K1路"}, {"广州公交K1路", "K1路"},
      {"广州公交k1", "K1路"}, {" K 1 路", "K1路"}, {"K10", "K10路"},
      // Prefixes belong to the number.
      {"快1", "快1路"}, {"快1路", "快1路"}, {"BRT1", "BRT1"}, {"brt1路", "BRT1"}, {"游1", "旅游1线"},
      {"旅游1线", "旅游1线"}, {"300快内", "300快内"}, {"３００快内", "300快内"},
      // A ref that holds 路 itself; a name the route master gives; 号线.
      {"6", "6路"}, {"6路", "6路"}, {"夜2", "夜2路（甲→乙）"}, {"夜2路", "夜2路（甲→乙）"},
      {"公交夜2路", "夜2路（甲→乙）"}, {"夜2路（甲→乙）", "夜2路（甲→乙）"}, {"3", "地铁3号线"},
      {"地铁3号线", "地铁3号线"}, {"3号线", "地铁3号线"},
      // Two networks share ref 1: the number finds both, a full name only its own.
      {"1", "1路 机场巴士1线"}, {"１", "1路 机场巴士1线"}, {"1线", "1路 机场巴士1线"},
      {"1路", "1路"}, {"广州公交1路", "1路"}, {"机场巴士1线", "机场巴士1线"},
      {"广州机场巴士1", "机场巴士1线"},
      // Nothing: other numbers, a prefix alone, a part of a number.
      {"2", ""}, {"K", ""}, {"路", ""}, {"公交", ""}, {"10", ""}, {"K1快", ""}, {"", ""}, {"  ", ""},
  };
  for (const auto& k : cases) EXPECT_EQ(Names(FindLines(c, k.typed)), k.lines) << "typed: " << k.typed;
}

City StationsCity() {
  return CityBuilder()
      .Add("1路", "", "", {}, {"西直门", "西直门(公交站)", "西直门外", "广州火车站", "T3航站楼"})
      .Add("2路", "", "", {}, {"火车东站", "广州 东站", "天河"})
      .Finish();
}

TEST(Names, StationsAnswerToFoldedExactThenPrefixThenContainingNames) {
  const City c = StationsCity();
  const struct {
    const char* typed;
    std::vector<std::string> stops;
  } cases[] = {
      {"西直门（公交站）", {"西直门(公交站)"}},
      {"西直门 【公交站】", {"西直门(公交站)"}},
      {"西直门(公交站)", {"西直门(公交站)"}},
      {"西直门", {"西直门"}},  // exact beats the prefix
      {"西直門", {"西直门"}},
      {"西直", {"西直门", "西直门(公交站)", "西直门外"}},
      {"西直門外", {"西直门外"}},
      {"火车站", {"广州火车站"}},  // no name begins with it: containing
      {"火車站", {"广州火车站"}},
      {"火车", {"火车东站"}},      // a prefix beats containing
      {"东站", {"广州 东站", "火车东站"}},  // in the order of their folded names
      {"广州东站", {"广州 东站"}},
      {"t3航站楼", {"T3航站楼"}},
      {"公交站", {"西直门(公交站)"}},
      {"北京", {}},
      {"", {}},
      {"　", {}},
  };
  for (const auto& k : cases) {
    std::vector<std::string> got;
    for (int s : MatchStops(c, k.typed)) got.push_back(c.stops[s]);
    EXPECT_EQ(got, k.stops) << "typed: " << k.typed;
  }
}

TEST(Names, ALineQueryNamingSeveralLinesAnswersEachInsideOneCut) {
  std::vector<City> cities{LinesCity()};
  Answer a = AnswerSearch(cities, "p=25&cid=8&q=1&k=pp&enc=utf8", false);
  ASSERT_EQ(a.status, 200);
  auto page = qs_test::ReadPage(a.body, a.contentType);
  const std::string box = qr::Utf8(qr::ExtractQueryResult(qr::QueryMode::Line, *page));
  const size_t city = box.find("1路（甲→丁）"), airport = box.find("机场巴士1线（机场→甲）");
  ASSERT_NE(city, std::string::npos) << box;
  ASSERT_NE(airport, std::string::npos) << box;
  EXPECT_LT(city, airport);
  EXPECT_EQ(box.find("复制此结果"), std::string::npos);
  // The full name: that line alone, the page a single line always had.
  Answer one = AnswerSearch(cities, "p=25&cid=8&q=" + qs_test::Enc("机场巴士1线") + "&k=pp&enc=utf8", false);
  const Line* airportLine = FindLines(cities[0], "机场巴士1线").at(0);
  EXPECT_EQ(one.body, LinePage(PageCharset{true}, cities[0], *airportLine));
}

TEST(Names, TheServiceFindsTraditionalFullWidthAndContainedNames) {
  using qr::QueryMode;
  const std::string beijing = "/search.php?p=1&cid=6&q=", guangzhou = "/search.php?p=25&cid=8&q=";
  const std::u16string station = qs_test::ResultBoxText(beijing + qs_test::Enc("西直门外") + "&k=p", QueryMode::Station);
  EXPECT_NE(station, qr::kNoAnswerMessage);
  EXPECT_EQ(qs_test::ResultBoxText(beijing + qs_test::Enc("西直門外") + "&k=p", QueryMode::Station), station);
  const std::u16string line = qs_test::ResultBoxText(beijing + qs_test::Enc("特4路") + "&k=pp", QueryMode::Line);
  EXPECT_NE(line, qr::kNoAnswerMessage);
  EXPECT_EQ(qs_test::ResultBoxText(beijing + qs_test::Enc("特４") + "&k=pp", QueryMode::Line), line);
  const std::u16string contained = qs_test::ResultBoxText(guangzhou + qs_test::Enc("火车站") + "&k=p", QueryMode::Station);
  EXPECT_EQ(contained, qs_test::ResultBoxText(guangzhou + qs_test::Enc("广州火车站") + "&k=p", QueryMode::Station));
}

}  // namespace
}  // namespace qs
