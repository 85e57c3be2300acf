/*
 * Turns config.ini and the service's log into what the bundled bus-route service needs and what
 * the user reads, with no state kept between calls. FeedLinesOf decodes the file's bytes and
 * collects the [feeds] lines, FeedsFrom keeps the ones with a city id and a path, and
 * CompanionCommandLine quotes each argument with QuoteArgument. On a failed start, LogTail picks
 * the log's last lines and CompanionFailureText wraps them in the result-box text.
 */
#include "companion/companion_plan.h"

#include "base/u16.h"
#include "settings/endpoints.h"

namespace qr {

bool IsCompanionHost(std::u16string_view busHost) {
  // Splits at the last colon and compares the port as decimal text, so a host without a colon,
  // another spelling of loopback, or a port written with a leading zero is not matched.
  const size_t colon = busHost.rfind(u':');
  if (colon == std::u16string_view::npos) return false;
  const std::u16string_view host = busHost.substr(0, colon), port = busHost.substr(colon + 1);
  return (host == u"127.0.0.1" || host == u"localhost") && port == U16(std::to_string(kDefaultServicePort));
}

namespace {

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r')) s.remove_suffix(1);
  return s;
}

// Only A–Z are folded, so "[FEEDS]" and "[Feeds]" both open the section while other characters
// must match exactly.
bool SameAsciiLetters(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<std::pair<std::u16string, std::u16string>> FeedLinesOf(std::string_view iniBytes, const CodePage& codePage) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  // The mark is removed first so that the UTF-8 round-trip test below judges only the text itself.
  if (iniBytes.substr(0, kMark.size()) == kMark) iniBytes.remove_prefix(kMark.size());
  std::u16string text = U16(iniBytes);
  // Bytes whose UTF-8 decoding does not re-encode to the same bytes are taken as the ANSI code
  // page instead.
  if (Utf8(text) != iniBytes) text = codePage.Decode(iniBytes);
  std::vector<std::pair<std::u16string, std::u16string>> lines;
  bool inFeeds = false;
  for (std::u16string_view line : Split(text, u'\n')) {
    line = Trim(line);
    if (line.empty() || line.front() == u';' || line.front() == u'#') continue;
    if (line.front() == u'[') {
      const size_t close = line.find(u']');
      // Every header switches the state, so lines after any other section, or after a header
      // without ']', are ignored.
      inFeeds = close != std::u16string_view::npos && SameAsciiLetters(Trim(line.substr(1, close - 1)), kFeedsSection);
      continue;
    }
    if (!inFeeds) continue;
    const size_t eq = line.find(u'=');
    // A line without '=' becomes a key with an empty value, which FeedsFrom then skips.
    const std::u16string_view key = Trim(line.substr(0, eq));
    std::u16string_view value = eq == std::u16string_view::npos ? std::u16string_view() : Trim(line.substr(eq + 1));
    // A path in quotes, as Explorer's "copy as path" gives it.
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') value = value.substr(1, value.size() - 2);
    lines.emplace_back(std::u16string(key), std::u16string(value));
  }
  return lines;
}

std::vector<CompanionFeed> FeedsFrom(const std::vector<std::pair<std::u16string, std::u16string>>& lines,
                                     std::vector<std::u16string>* skipped) {
  std::vector<CompanionFeed> feeds;
  for (const auto& [key, value] : lines) {
    // The key must be one to six ASCII digits: "6" and "06" pass, "x" or "1234567" is skipped and
    // recorded as "key=value" when `skipped` is not null.
    const bool digits = !key.empty() && key.size() <= 6 &&
                        key.find_first_not_of(u"0123456789") == std::u16string::npos;
    if (!digits || value.empty()) {
      if (skipped) skipped->push_back(key + u"=" + value);
      continue;
    }
    feeds.push_back({key, value});
  }
  return feeds;
}

std::u16string QuoteArgument(std::u16string_view argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string_view::npos)
    return std::u16string(argument);
  // Backslashes are literal except before a quote: there they are doubled, and so are the ones
  // before the closing quote.
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, u'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, u'\\');
  out.push_back(u'"');
  return out;
}

std::u16string CompanionCommandLine(std::u16string_view exe, std::u16string_view log, unsigned long long readyHandle,
                                    const std::vector<CompanionFeed>& feeds) {
  std::u16string line = QuoteArgument(exe) + u" --port " + U16(std::to_string(kDefaultServicePort)) + u" --log " +
                        QuoteArgument(log) + u" --ready-event " + U16(std::to_string(readyHandle));
  // City and path are quoted together as one argument, so a path with spaces stays whole.
  for (const CompanionFeed& feed : feeds) line += u" --feed " + QuoteArgument(feed.city + u"=" + feed.path);
  return line;
}

std::u16string LogTail(std::string_view tail, size_t lines, bool tailIsWholeFile) {
  // A tail read from mid-file may begin inside a line, so everything up to the first newline is
  // dropped; with no newline at all nothing is kept.
  if (!tailIsWholeFile) {
    const size_t firstBreak = tail.find('\n');
    tail = firstBreak == std::string_view::npos ? std::string_view() : tail.substr(firstBreak + 1);
  }
  std::vector<std::string_view> kept;
  size_t end = tail.size();
  while (end > 0 && kept.size() < lines) {
    const size_t start = tail.rfind('\n', end - 1);
    const size_t from = start == std::string_view::npos ? 0 : start + 1;
    std::string_view line = tail.substr(from, end - from);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (!line.empty()) kept.push_back(line);
    if (start == std::string_view::npos) break;
    end = start;
  }
  std::u16string out;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if (!out.empty()) out += u"\r\n";
    out += U16(*it);
  }
  return out;
}

std::u16string CompanionFailureText(CompanionFailure failure, std::u16string_view logTail, std::u16string_view logPath) {
  std::u16string text;
  // Missing and StillLoading return at once; CannotStart and Ended fall through to add the log
  // tail, if any, and the [feeds] hint with the log path.
  switch (failure) {
    case CompanionFailure::Missing:
      return u"没有找到公交查询服务：程序文件夹中缺少 qinghe-service.exe。请重新安装青禾乘车宝，"
             u"或在 config.ini 的 [system] 中用 bushost 指定查询服务器。";
    case CompanionFailure::CannotStart:
      text = u"本机的公交查询服务无法启动（系统拒绝运行 qinghe-service.exe）。";
      break;
    case CompanionFailure::Ended:
      text = u"本机的公交查询服务没能启动，它的最后消息是：";
      break;
    case CompanionFailure::StillLoading:
      return u"本机的公交查询服务正在加载数据，请稍后再按“查询”。\r\n日志：" + std::u16string(logPath);
  }
  if (!logTail.empty()) text += u"\r\n\r\n" + std::u16string(logTail);
  text += u"\r\n\r\n如果用了 config.ini 中 [feeds] 的数据文件，请检查文件路径和内容。\r\n日志：" + std::u16string(logPath);
  return text;
}

}  // namespace qr
