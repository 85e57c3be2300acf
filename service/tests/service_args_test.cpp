/*
 * Checks ParseServiceArgs, which builds a ServiceArgs from the command line on top of given
 * defaults. It returns nothing when it refuses, with the reason written to the out string. The
 * windows flag decides whether --ready-event is accepted. Feed options get a GTFS or OSM kind from
 * their path, and an OSM path with no city id counts as a region. WaitForKeyBeforeClosing is
 * checked against console facts.
 */
#include "service/http/service_args.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "service/http/console_rules.h"

namespace qs {
namespace {

// Each row expects either a refusal whose reason contains error, or the listed values; fields a
// row leaves out keep the defaults given here.
struct ArgsCase {
  std::vector<std::string> args;
  bool windows;
  std::string error;  // "": accepted; else a part of why
  std::string logFile = {};
  std::optional<std::uintptr_t> readyEvent = {};
  // These match the defaults set below, so rows without --port or --data expect them unchanged.
  int port = 18432;
  std::string data = "/srv/data";
  bool help = false;
};

TEST(ServiceArgs, ReadsEachOptionAndRefusesWhatItCannotUse) {
  // Accepted rows show that the last --port wins, that --help still parses the rest, and that the
  // largest uintptr_t fits. --ready-event 0 is refused just like hex or negative values.
  const ArgsCase cases[] = {
      {{}, false, ""},
      {{"--port", "0", "--utf8"}, false, "", "", {}, 0},
      {{"--port", "65535", "--port", "80"}, false, "", "", {}, 80},  // the last one counts
      {{"--data", "/opt/青禾/data"}, false, "", "", {}, 18432, "/opt/青禾/data"},
      {{"--log", "C:\\青禾\\服务日志.log"}, true, "", "C:\\青禾\\服务日志.log"},
      {{"--log", "/tmp/s.log", "--port", "0"}, false, "", "/tmp/s.log", {}, 0},
      {{"--ready-event", "1234"}, true, "", "", 1234},
      {{"--port", "0", "--help"}, false, "", "", {}, 0, "/srv/data", true},
      {{"--ready-event", "18446744073709551615"}, true, "", "", UINTPTR_MAX},
      // Natively there is no handle to inherit: a usage error, not an ignored option.
      {{"--ready-event", "1234"}, false, "--ready-event is for Windows only"},
      {{"--ready-event", "0"}, true, "decimal value"},
      {{"--ready-event", "0x1C"}, true, "decimal value"},
      {{"--ready-event", "-5"}, true, "decimal value"},
      {{"--ready-event"}, true, "--ready-event needs a value"},
      {{"--log"}, false, "--log needs a value"},
      {{"--log", ""}, false, "--log needs a file"},
      {{"--port", "65536"}, false, "--port takes 0 to 65535"},
      {{"--port", "-1"}, false, "--port takes 0 to 65535"},
      {{"--port", "80x"}, false, "--port takes 0 to 65535"},
      {{"--gtfs", "=feed.zip"}, false, "--gtfs takes CITYID=PATH"},
      {{"--osm"}, false, "--osm needs a value"},
      {{"--verbose"}, false, "unknown argument --verbose"},
      {{"--max-connections", "0"}, false, "--max-connections takes 1 to 100000"},
      {{"--max-queue", "100001"}, false, "--max-queue takes 1 to 100000"},
      {{"--workers", "257"}, false, "--workers takes 1 to 256"},
      {{"--idle-timeout", "0"}, false, "--idle-timeout takes 1 to 3600 seconds"},
      {{"--idle-timeout", "1.5"}, false, "--idle-timeout takes 1 to 3600 seconds"},
  };
  // Only port and data are set; every other field keeps ServiceArgs' own initial value.
  ServiceArgs defaults;
  defaults.port = 18432;
  defaults.data = "/srv/data";
  for (const ArgsCase& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    // A failure names the arguments and whether they were parsed as Windows or native.
    SCOPED_TRACE(shown + (c.windows ? "(Windows)" : "(native)"));
    std::string why;
    const std::optional<ServiceArgs> got = ParseServiceArgs(c.args, defaults, c.windows, &why);
    if (!c.error.empty()) {
      EXPECT_FALSE(got);
      // Reasons are matched by substring, so a message may carry more than the row gives.
      EXPECT_NE(why.find(c.error), std::string::npos) << why;
      continue;
    }
    ASSERT_TRUE(got) << why;
    EXPECT_EQ(got->port, c.port);
    EXPECT_EQ(got->data, c.data);
    EXPECT_EQ(got->logFile, c.logFile);
    EXPECT_EQ(got->readyEvent, c.readyEvent);
    EXPECT_EQ(got->help, c.help);
  }
  std::string why;
  // The bounds are checked once here with in-range values, since the row struct has no fields for
  // them.
  const auto bounds = ParseServiceArgs(
      {"--max-connections", "3000", "--max-queue", "16", "--workers", "4", "--idle-timeout", "30"}, defaults, false, &why);
  ASSERT_TRUE(bounds) << why;
  EXPECT_EQ(bounds->maxConnections, 3000u);
  EXPECT_EQ(bounds->maxQueue, 16u);
  EXPECT_EQ(bounds->workers, 4u);
  EXPECT_EQ(bounds->idleSeconds, 30);
}

// --feed takes its kind from the loaders' rules; --gtfs and --osm name it. One file may be named
// for several cities.
TEST(ServiceArgs, FeedsTakeTheirKindFromThePath) {
  // A real folder is created because a missing one is refused below, as /data/beijing is. Its
  // non-ASCII name checks that such paths pass through unchanged.
  const std::string folder = (std::filesystem::temp_directory_path() / "qr-args-gtfs-文件夹").string();
  std::filesystem::create_directories(folder);
  ServiceArgs defaults;
  std::string why;
  // Kinds come from the path with case ignored: a .zip or a folder is GTFS, .osm.pbf is OSM, and
  // .osm.pbf.zip is GTFS by its last suffix. Only the first '=' splits, so 9=/f/g=h keeps g=h in
  // the path. --gtfs and --osm set the kind outright, and one file may serve cities 4 and 30.
  const auto got = ParseServiceArgs({"--feed", "6=C:\\青禾\\feed.zip", "--feed", "8=" + folder, "--feed", "4=/m/CHINA.OSM.PBF",
                                     "--feed", "30=/m/CHINA.OSM.PBF", "--gtfs", "9=/f/g=h", "--osm", "7=x.osm.pbf",
                                     "--feed", "11=/d/osm.pbf.zip"},
                                    defaults, false, &why);
  ASSERT_TRUE(got) << why;
  EXPECT_EQ(got->feeds, (std::vector<FeedArg>{{"6", "C:\\青禾\\feed.zip", "gtfs"},
                                              {"8", folder, "gtfs"},
                                              {"4", "/m/CHINA.OSM.PBF", "osm"},
                                              {"30", "/m/CHINA.OSM.PBF", "osm"},
                                              {"9", "/f/g=h", "gtfs"},
                                              {"7", "x.osm.pbf", "osm"},
                                              {"11", "/d/osm.pbf.zip", "gtfs"}}));
  // With no --walk-metres given, the walking distance is 300.
  EXPECT_EQ(got->walkMetres, 300);
#ifdef QR_OSM_XML
  // Builds with QR_OSM_XML also take .osm and .osm.bz2, whatever their case.
  const auto xml = ParseServiceArgs({"--feed", "6=a.osm", "--feed", "7=b.OSM.BZ2"}, defaults, false, &why);
  ASSERT_TRUE(xml) << why;
  EXPECT_EQ(xml->feeds, (std::vector<FeedArg>{{"6", "a.osm", "osm"}, {"7", "b.OSM.BZ2", "osm"}}));
#endif
  // Without a city id before an '=': a whole region's file.
  const auto region = ParseServiceArgs({"--osm", "china-latest.osm.pbf", "--osm", "D:\\a=b\\z.osm.pbf"}, defaults, true, &why);
  ASSERT_TRUE(region) << why;
  // Regions keep their order, and none of them becomes a feed.
  EXPECT_EQ(region->osmRegions, (std::vector<std::string>{"china-latest.osm.pbf", "D:\\a=b\\z.osm.pbf"}));
  EXPECT_TRUE(region->feeds.empty());

  const struct {
    std::vector<std::string> args;
    std::string error;
  } refused[] = {
      // No loader takes it: the message names the path and every kind there is.
      {{"--feed", "6=/data/beijing"},
       "--feed 6=/data/beijing: /data/beijing: neither a GTFS feed (a .zip or a folder) nor an OpenStreetMap extract"},
      {{"--feed", "6=/data/beijing.osm.gz"}, "/data/beijing.osm.gz: neither a GTFS feed"},
      {{"--feed", "6="}, "--feed takes CITYID=PATH"},
      {{"--feed", "=x.zip"}, "--feed takes CITYID=PATH"},
      {{"--feed"}, "--feed needs a value"},
      {{"--gtfs", "6="}, "--gtfs takes CITYID=PATH"},
      {{"--osm", "6="}, "--osm takes CITYID=FILE"},
      {{"--walk-metres", "2001"}, "--walk-metres takes 0 to 2000"},
      {{"--walk-metres", "-1"}, "--walk-metres takes 0 to 2000"},
      {{"--walk-metres", "1e3"}, "--walk-metres takes 0 to 2000"},
#ifndef QR_OSM_XML
      // A kind this build cannot read says so, not that the kind is unknown.
      {{"--feed", "6=a.osm"}, "a.osm: this build reads .osm.pbf extracts only"},
#endif
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.args.front() + " " + (r.args.size() > 1 ? r.args[1] : ""));
    // Every refused row is parsed as native.
    EXPECT_FALSE(ParseServiceArgs(r.args, defaults, false, &why));
    EXPECT_NE(why.find(r.error), std::string::npos) << why;
  }
  // Both ends, 0 and 2000, are accepted, as is a value between them.
  for (const char* metres : {"0", "2000", "450"}) {
    const auto walk = ParseServiceArgs({"--walk-metres", metres}, defaults, false, &why);
    ASSERT_TRUE(walk) << why;
    EXPECT_EQ(walk->walkMetres, std::stoi(metres));
  }
  std::filesystem::remove_all(folder);
}

TEST(ConsoleRules, OnlyAFailedServiceAloneOnAVisibleConsoleWaitsForAKey) {
  // Only the first two rows wait: a nonzero exit with no log file, a console stdin, one process on
  // the console and a visible window. Changing any one of these facts stops the wait.
  struct Case {
    int exitCode;
    ConsoleFacts facts;
    bool waits;
  };
  //                 log file, stdin console, processes, visible
  const Case cases[] = {
      {1, {false, true, 1, true}, true},    // started from its shortcut, refused a feed
      {2, {false, true, 1, true}, true},    // a usage error in the shortcut's target
      {0, {false, true, 1, true}, false},   // ended cleanly (Ctrl+C)
      {1, {true, true, 1, true}, false},    // --log: the starting program shows the log
      {1, {false, false, 1, true}, false},  // stdin redirected: nobody can answer
      {1, {false, true, 2, true}, false},   // started from a command prompt: the message stays there
      {1, {false, true, 1, false}, false},  // started hidden
      {1, {false, true, 0, false}, false},  // no console at all
  };
  for (const Case& c : cases) {
    // The failure message spells out every fact, because the rows differ in one field at a time.
    EXPECT_EQ(WaitForKeyBeforeClosing(c.exitCode, c.facts), c.waits)
        << "exit " << c.exitCode << " log " << c.facts.logToFile << " stdin " << c.facts.stdinIsConsole
        << " processes " << c.facts.processesOnConsole << " visible " << c.facts.windowVisible;
  }
}

}  // namespace
}  // namespace qs
