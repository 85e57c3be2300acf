// The bus-route service that ships beside the program: when the program may start it, how it is
// started, and what the user reads when it cannot be. Windows runs it (companion_win.h).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/codepage.h"

namespace qr {

// The section of config.ini that names real data for the service the program starts: one line a
// city, "城市编号=文件", e.g. "6=D:\公交数据\北京.zip". The program reads it, never writes it.
inline constexpr char16_t kFeedsSection[] = u"feeds";
inline constexpr char16_t kCompanionExe[] = u"qinghe-service.exe";
inline constexpr char16_t kCompanionLog[] = u"qinghe-service.log";

// True when `busHost` is where the bundled service answers once started with its defaults: the
// loopback address on the service's default port. Any other host or port is somebody else's.
bool IsCompanionHost(std::u16string_view busHost);

// The [feeds] lines (key, value; trimmed, a quoted path unquoted) of config.ini's bytes: UTF-8
// when the bytes are (Notepad saves so, with or without its mark), else the ANSI code page, as the
// profile functions read the file.
std::vector<std::pair<std::u16string, std::u16string>> FeedLinesOf(std::string_view iniBytes, const CodePage& codePage);

// One feed for the service: the catalogue city id and the path, passed as "--feed CITY=PATH"; the
// service tells the kind (GTFS, OpenStreetMap) by its own rules and reads a file named for several
// cities once.
struct CompanionFeed {
  std::u16string city, path;
  bool operator==(const CompanionFeed&) const = default;
};
// The [feeds] lines in file order; a line without a city id or a path is left out and named in
// `skipped` (shown to the user when the start fails).
std::vector<CompanionFeed> FeedsFrom(const std::vector<std::pair<std::u16string, std::u16string>>& lines,
                                     std::vector<std::u16string>* skipped);

// One argument quoted so that CommandLineToArgvW (and the C runtime) give it back unchanged.
std::u16string QuoteArgument(std::u16string_view argument);
// The service's whole command line: its defaults' port, the log file, the handle it signals once it
// listens, then the feeds.
std::u16string CompanionCommandLine(std::u16string_view exe, std::u16string_view log, unsigned long long readyHandle,
                                    const std::vector<CompanionFeed>& feeds);

// The last `lines` non-empty lines of a log (UTF-8; a line cut by the start of `tail` is dropped).
std::u16string LogTail(std::string_view tail, size_t lines, bool tailIsWholeFile);

// What the result box says when the service could not be started or stopped before it listened.
enum class CompanionFailure {
  Missing,      // no service beside the program
  CannotStart,  // the system refused to start it
  Ended,        // it ended before it listened (its log says why)
  StillLoading, // it has not finished loading its data yet
};
std::u16string CompanionFailureText(CompanionFailure failure, std::u16string_view logTail, std::u16string_view logPath);

}  // namespace qr
