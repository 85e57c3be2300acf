// The table of hostile requests (hostile_requests.tsv) against the real exe: each case's bytes on
// a new connection, sent whole and then byte by byte, must bring exactly the answers its row
// names, in order, and leave the connection open (a probe gets its own answer next) or closed.
// A request hidden in another's body, a body without a length, a lone LF or a stray empty line
// must never make the server answer something nobody asked for.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service_process.h"

namespace qs_test {
namespace {

using Clock = std::chrono::steady_clock;

struct Case {
  std::string name, bytes;
  std::vector<int> statuses;
  bool open = false;
};

// The escapes of the table's second column.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '{') {  // {C*N}
      const size_t star = s.find('*', i), end = s.find('}', i);
      out.append(std::stoul(s.substr(star + 1, end - star - 1)), s[i + 1]);
      i = end;
    } else if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[++i];
      if (c == 'r') out += '\r';
      else if (c == 'n') out += '\n';
      else if (c == 't') out += '\t';
      else if (c == '0') out += '\0';
      else if (c == 'x') {
        out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else out += c;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<Case> ReadTable() {
  std::ifstream in(QR_HOSTILE_TABLE);
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    if (f.size() < 3) continue;
    Case c{f[0], Unescape(f[1]), {}, false};
    std::stringstream answers(f[2]);
    for (std::string w; answers >> w;) {
      if (w == "open") c.open = true;
      else if (w != "close" && w != "-") c.statuses.push_back(std::stoi(w));
    }
    cases.push_back(c);
  }
  return cases;
}

// A client connection that reads answers framed by their Content-Length.
class Client {
 public:
  explicit Client(int port) : fd_(ConnectLoopback(port)) {
    const int yes = 1;
    (void)setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);  // byte by byte means a packet a byte
  }
  ~Client() { close(fd_); }
  bool connected() const { return fd_ >= 0; }
  // The server may refuse and close mid-way; what was sent until then is what counts.
  void Send(const std::string& bytes, bool byteByByte) {
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = byteByByte ? 1 : bytes.size() - at;
      const ssize_t sent = send(fd_, bytes.data() + at, n, MSG_NOSIGNAL);
      if (sent <= 0) return;
      at += static_cast<size_t>(sent);
    }
  }
  // The next answer's status; 0 when the connection ended (or nothing came in 5 s) first.
  int NextAnswer() {
    size_t headEnd;
    while ((headEnd = got_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill()) return 0;
    }
    const std::string head = got_.substr(0, headEnd + 4);
    if (head.rfind("HTTP/1.1 ", 0) != 0) return 0;
    size_t length = 0;
    std::string lower = head;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const size_t at = lower.find("\r\ncontent-length:");
    if (at != std::string::npos) length = std::stoul(head.substr(at + 17));
    while (got_.size() < head.size() + length) {
      if (!Fill()) return 0;
    }
    got_.erase(0, head.size() + length);
    return std::stoi(head.substr(9, 3));
  }
  // True when the server closes with nothing more to say.
  bool EndsNow() { return got_.empty() && !Fill() && ended_; }

 private:
  bool Fill() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    char buf[65536];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    got_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int fd_;
  bool ended_ = false;
  std::string got_;
};

std::string Show(const std::vector<int>& statuses, bool open) {
  std::string s;
  for (int v : statuses) s += std::to_string(v) + " ";
  return s + (open ? "open" : "close");
}

TEST(HostileRequests, EachGetsExactlyItsAnswersWholeAndByteByByte) {
  const std::vector<Case> cases = ReadTable();
  ASSERT_FALSE(cases.empty()) << QR_HOSTILE_TABLE;
  ServiceProcess service;
  ASSERT_GT(service.port(), 0);
  for (bool byteByByte : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (byteByByte ? " (byte by byte)" : " (whole)"));
      Client client(service.port());
      ASSERT_TRUE(client.connected());
      client.Send(c.bytes, byteByByte);
      std::vector<int> got;
      for (size_t i = 0; i < c.statuses.size(); ++i) got.push_back(client.NextAnswer());
      bool open = false;
      if (c.open) {
        client.Send("GET /nothing-probe HTTP/1.1\r\nHost: t\r\n\r\n", false);
        open = client.NextAnswer() == 404;
      } else {
        EXPECT_TRUE(client.EndsNow()) << "more came after the answers, or the connection stayed open";
      }
      EXPECT_EQ(Show(got, open), Show(c.statuses, c.open));
    }
  }
  EXPECT_TRUE(service.running());
  // Nothing hidden in a refused request was run: this is the first /metrics answered.
  EXPECT_NE(service.Get("/metrics").body.find("qinghe_requests_total{kind=\"metrics\",code=\"2xx\"} 0\n"),
            std::string::npos);
}

}  // namespace
}  // namespace qs_test
