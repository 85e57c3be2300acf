// The service's own start: what it refuses, with which exit code and which one line.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "feed_fixture.h"
#include "service_process.h"

namespace {

struct Ran {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

Ran RunService(const std::string& args) {
  Ran run;
  std::FILE* p = popen((std::string(QR_SERVICE_EXE) + " " + args + " 2>&1 </dev/null").c_str(), "r");
  if (!p) return run;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) run.output += buf;
  const int status = pclose(p);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(ServiceStart, UsageErrorsAndAnUnwritableLogAreRefusedAtOnce) {
  const struct {
    std::string args;
    int exitCode;
    std::string line;
  } cases[] = {
      {"--port 0 --ready-event 12", 2, "qinghe-service: --ready-event is for Windows only (an inherited event handle)"},
      {"--port 70000", 2, "qinghe-service: --port takes 0 to 65535, not 70000"},
      {"--port 0 --log /nonexistent/青禾/服务日志.log", 1,
       "cannot write the log /nonexistent/青禾/服务日志.log: No such file or directory"},
  };
  for (const auto& c : cases) {
    const Ran run = RunService(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args << "\n" << run.output;
    EXPECT_EQ(run.output.find(c.line + "\n"), 0u) << c.args << "\n" << run.output;
    EXPECT_EQ(run.output.find("listening"), std::string::npos) << run.output;
    if (c.exitCode == 2) {
      EXPECT_NE(run.output.find("usage: qinghe-service"), std::string::npos) << run.output;
    }
  }
}

// A second copy on a taken port must not share it (SO_REUSEPORT would let it).
TEST(ServiceStart, ASecondCopyOnATakenPortSaysSoAndExits1) {
  qs_test::ServiceProcess first;
  ASSERT_GT(first.port(), 0) << first.startOutput();
  const std::string port = std::to_string(first.port());
  const std::string refusal =
      "cannot listen on 127.0.0.1:" + port + ": the port is in use (is another qinghe-service running?)";

  qs_test::ServiceProcess second({"--port", port});
  EXPECT_EQ(second.port(), 0) << second.startOutput();
  EXPECT_NE(second.startOutput().find(refusal + "\n"), std::string::npos) << second.startOutput();
  EXPECT_EQ(second.Terminate(10), 1);

  // The same with --log, to a Chinese file name: the line goes to the file (created anew), none to stderr.
  const std::string log = qs_test::WriteTempFile("服务日志.log", "an older run's line\n");
  const Ran logged = RunService("--port " + port + " --log " + log);
  EXPECT_EQ(logged.exitCode, 1);
  EXPECT_EQ(logged.output, "");
  EXPECT_EQ(ReadFile(log), refusal + "\n");

  EXPECT_TRUE(first.running());
  EXPECT_EQ(first.Get("/search.php?p=1&cid=6&k=pp&q=1").status, 200);
}

}  // namespace
