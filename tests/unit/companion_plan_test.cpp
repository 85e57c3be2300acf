// The bundled service's start: which host it serves, the [feeds] lines, the command line it gets
// (read back as CommandLineToArgvW would), the log's last lines and the texts the user reads.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/iconv_codec.h"
#include "base/u16.h"
#include "companion/companion_plan.h"

namespace qr {
namespace {

TEST(CompanionPlan, StartsOnlyForTheLoopbackDefaultHost) {
  const struct {
    const char16_t* host;
    bool companion;
  } kCases[] = {
      {u"127.0.0.1:18432", true},     {u"localhost:18432", true},
      {u"127.0.0.1", false},          // port 80: somebody's web server
      {u"127.0.0.1:18433", false},    {u"bus.example.org:18432", false},
      {u"192.168.1.5:18432", false},  {u"", false},
      {u"127.0.0.1:184320", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsCompanionHost(c.host), c.companion) << Utf8(c.host);
}

// config.ini as users leave it: written by the program in the code page, then edited in Notepad,
// which saves UTF-8 with or without its mark.
TEST(CompanionPlan, FeedLinesReadInTheFilesOwnEncoding) {
  IconvCodePage gbk("GBK");
  using Lines = std::vector<std::pair<std::u16string, std::u16string>>;
  const std::string utf8 = "[system]\r\ncity=1\r\n[Feeds]\r\n; 北京\r\n 6 = \"D:\\公交 数据\\北京.zip\" \r\n7=E:\\杭州\r\n[other]\r\n8=x\r\n";
  const Lines expected = {{u"6", u"D:\\公交 数据\\北京.zip"}, {u"7", u"E:\\杭州"}};
  EXPECT_EQ(FeedLinesOf(utf8, gbk), expected);
  EXPECT_EQ(FeedLinesOf("\xEF\xBB\xBF" + utf8, gbk), expected);
  EXPECT_EQ(FeedLinesOf(gbk.Encode(U16(utf8)), gbk), expected);  // the ANSI code page
  EXPECT_EQ(FeedLinesOf("[feeds]\n6\n", gbk), (Lines{{u"6", u""}}));  // named, then refused by FeedsFrom
  EXPECT_EQ(FeedLinesOf("[system]\nprovince=2\n", gbk), Lines{});
  EXPECT_EQ(FeedLinesOf("", gbk), Lines{});
}

TEST(CompanionPlan, FeedsAreCityIdAndPathLinesInFileOrder) {
  std::vector<std::u16string> skipped;
  // Whatever the path's kind: the service tells GTFS from OpenStreetMap itself.
  const auto feeds = FeedsFrom({{u"6", u"D:\\公交数据\\北京.zip"},
                                {u"北京", u"D:\\x.zip"},  // a name, not the catalogue's number
                                {u"7", u""},
                                {u"", u"D:\\y.zip"},
                                {u"101", u"\\\\server\\share\\gtfs"},
                                {u"8", u"D:\\地图\\china-latest.osm.pbf"},
                                {u"4", u"D:\\地图\\china-latest.osm.pbf"},
                                {u"1234567", u"D:\\z.zip"}},  // longer than any catalogue id
                               &skipped);
  const std::vector<CompanionFeed> expected = {{u"6", u"D:\\公交数据\\北京.zip"},
                                               {u"101", u"\\\\server\\share\\gtfs"},
                                               {u"8", u"D:\\地图\\china-latest.osm.pbf"},
                                               {u"4", u"D:\\地图\\china-latest.osm.pbf"}};
  EXPECT_EQ(feeds, expected);
  EXPECT_EQ(skipped, (std::vector<std::u16string>{u"北京=D:\\x.zip", u"7=", u"=D:\\y.zip", u"1234567=D:\\z.zip"}));
}

// CommandLineToArgvW's reading of one argument (after the program name), for the round trip.
std::vector<std::u16string> SplitLikeWindows(std::u16string_view line) {
  std::vector<std::u16string> args;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i == line.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == u'\\') ++slashes, ++i;
      if (i < line.size() && line[i] == u'"') {
        arg.append(slashes / 2, u'\\');
        if (slashes % 2) {
          arg.push_back(u'"');
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(slashes, u'\\');
        if (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) arg.push_back(line[i++]);
      }
    }
    args.push_back(arg);
  }
  return args;
}

TEST(CompanionPlan, ArgumentsSurviveTheCommandLine) {
  const char16_t* kArgs[] = {
      u"C:\\Users\\张伟\\AppData\\Local\\Programs\\QingheRide\\qinghe-service.exe",
      u"C:\\Program Files\\青禾\\qinghe-service.exe",
      u"6=D:\\公交 数据\\",   // a folder with a space and a trailing backslash
      u"6=D:\\a\\\\b",
      u"say \"hi\"\\",
      u"",
      u"tab\there",
  };
  for (const char16_t* a : kArgs) {
    const std::u16string line = u"prog " + QuoteArgument(a) + u" end";
    const auto args = SplitLikeWindows(line);
    ASSERT_EQ(args.size(), 3u) << Utf8(line);
    EXPECT_EQ(args[1], a) << Utf8(line);
    EXPECT_EQ(args[2], u"end");
  }
  EXPECT_EQ(QuoteArgument(u"plain"), u"plain");
}

TEST(CompanionPlan, CommandLineNamesPortLogReadyEventAndFeeds) {
  const std::u16string line = CompanionCommandLine(u"C:\\青禾\\qinghe-service.exe", u"C:\\青禾\\qinghe-service.log", 0x1c4,
                                                   {{u"6", u"D:\\公交 数据\\北京.zip"},
                                                    {u"8", u"D:\\地图\\china-latest.osm.pbf"},
                                                    {u"4", u"D:\\地图\\china-latest.osm.pbf"}});
  EXPECT_EQ(SplitLikeWindows(line),
            (std::vector<std::u16string>{u"C:\\青禾\\qinghe-service.exe", u"--port", u"18432", u"--log",
                                         u"C:\\青禾\\qinghe-service.log", u"--ready-event", u"452",
                                         u"--feed", u"6=D:\\公交 数据\\北京.zip",
                                         u"--feed", u"8=D:\\地图\\china-latest.osm.pbf",
                                         u"--feed", u"4=D:\\地图\\china-latest.osm.pbf"}));
}

TEST(CompanionPlan, LogTailKeepsTheLastWholeLines) {
  const struct {
    const char* log;
    bool whole;
    const char16_t* tail;
  } kCases[] = {
      {"a\nb\nc\nd\ne\n", true, u"b\r\nc\r\nd\r\ne"},
      {"data: 1\r\ngtfs: refused D:\\公交\\x.zip: no such folder or zip file\r\n", true,
       u"data: 1\r\ngtfs: refused D:\\公交\\x.zip: no such folder or zip file"},
      {"half line\nwhole\n", false, u"whole"},  // the read began inside a line
      {"only a cut", false, u""},
      {"\n\n\n", true, u""},
      {"", true, u""},
  };
  for (const auto& c : kCases) EXPECT_EQ(LogTail(c.log, 4, c.whole), c.tail) << c.log;
}

TEST(CompanionPlan, FailureTextsNameTheLogAndWhatWentWrong) {
  const std::u16string ended = CompanionFailureText(CompanionFailure::Ended, u"gtfs: refused x.zip", u"C:\\青禾\\qinghe-service.log");
  EXPECT_TRUE(Contains(ended, u"gtfs: refused x.zip"));
  EXPECT_TRUE(Contains(ended, u"C:\\青禾\\qinghe-service.log"));
  EXPECT_TRUE(Contains(CompanionFailureText(CompanionFailure::Missing, u"", u"L"), u"qinghe-service.exe"));
  EXPECT_TRUE(Contains(CompanionFailureText(CompanionFailure::StillLoading, u"", u"L"), u"正在加载"));
  // None of them reads as an answer or as the no-answer text: the user must see it is the service.
  for (auto f : {CompanionFailure::Missing, CompanionFailure::CannotStart, CompanionFailure::Ended,
                 CompanionFailure::StillLoading})
    EXPECT_TRUE(Contains(CompanionFailureText(f, u"", u"L"), u"服务")) << static_cast<int>(f);
}

}  // namespace
}  // namespace qr
