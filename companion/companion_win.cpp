#include "companion/companion_win.h"

#include <string>
#include <utility>
#include <vector>

#include "base/codepage_win.h"
#include "companion/companion_plan.h"
#include "settings/settings_win.h"
#include "win/files_win.h"

namespace qr {
namespace {

// Loading a whole city's feed takes seconds; a province's a good deal more. Past this the query
// says so and the service goes on loading for the next one.
constexpr DWORD kListenWaitMs = 45000;
constexpr size_t kLogTailBytes = 4096;
constexpr size_t kLogTailLines = 4;

bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Beside config.ini, where the user looks; where that folder is read-only (a portable copy under
// Program Files), the user's local application data.
std::wstring ChooseLogPath(const std::wstring& folder) {
  const std::wstring beside = folder + L"\\" + W(kCompanionLog);
  if (OpenFile(beside, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS))
    return beside;
  wchar_t local[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return beside;
  const std::wstring own = std::wstring(local) + L"\\QingheRide";
  (void)CreateDirectoryW(own.c_str(), nullptr);  // there already is fine
  return own + L"\\" + W(kCompanionLog);
}

// The log's end, for the user: the service writes its reason last.
std::u16string ReadLogTail(const std::wstring& path) {
  const UniqueHandle file = OpenFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    OPEN_EXISTING);
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size)) return {};
  const LONGLONG from = size.QuadPart > static_cast<LONGLONG>(kLogTailBytes) ? size.QuadPart - kLogTailBytes : 0;
  LARGE_INTEGER at{};
  at.QuadPart = from;
  if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) return {};
  std::string bytes(kLogTailBytes, '\0');
  DWORD got = 0;
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) return {};
  bytes.resize(got);
  return LogTail(bytes, kLogTailLines, from == 0);
}

}  // namespace

CompanionService::CompanionService(std::wstring folder) : folder_(std::move(folder)) {}

CompanionService::~CompanionService() { Stop(); }

std::optional<std::u16string> CompanionService::EnsureListening(HANDLE cancelled) {
  HANDLE process = nullptr, ready = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Started before and ended since (it may have been closed by hand): once more.
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) {
      process_.reset();
      ready_.reset();
    }
    if (!process_) {
      if (std::optional<std::u16string> failed = Start()) return failed;
    }
    process = process_.get();
    ready = ready_.get();
  }
  // Only this worker waits on them, and only Stop (at exit) closes them under the lock: waits end
  // at the process's end then.
  const HANDLE waits[] = {ready, process, cancelled};
  switch (WaitForMultipleObjects(cancelled ? 3 : 2, waits, FALSE, kListenWaitMs)) {
    case WAIT_OBJECT_0: return std::nullopt;
    case WAIT_OBJECT_0 + 1:
      return CompanionFailureText(CompanionFailure::Ended, ReadLogTail(log_), U(log_)) + skippedNote_;
    case WAIT_OBJECT_0 + 2: return std::u16string();  // superseded: nobody shows it
    default: return CompanionFailureText(CompanionFailure::StillLoading, {}, U(log_));
  }
}

std::optional<std::u16string> CompanionService::Start() {
  const std::wstring exe = folder_ + L"\\" + W(kCompanionExe);
  log_ = ChooseLogPath(folder_);
  if (!FileExists(exe)) return CompanionFailureText(CompanionFailure::Missing, {}, U(log_));

  std::vector<std::u16string> skipped;
  const std::vector<CompanionFeed> feeds =
      FeedsFrom(FeedLinesOf(ReadSmallFile(IniPath()).value_or(std::string()), WinCodePage()), &skipped);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueHandle ready(CreateEventW(&inherit, TRUE, FALSE, nullptr));
  if (!ready) return CompanionFailureText(CompanionFailure::CannotStart, {}, U(log_));
  std::wstring line = W(CompanionCommandLine(U(exe), U(log_), reinterpret_cast<ULONG_PTR>(ready.get()), feeds));

  // The event is the one inheritable handle this program makes, so inheriting hands down nothing
  // else. (A handle list would say so explicitly, but Wine then hands down nothing at all.)
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr,
                      folder_.c_str(), &si, &pi))
    return CompanionFailureText(CompanionFailure::CannotStart, {}, U(log_));
  UniqueHandle process(pi.hProcess), thread(pi.hThread);
  // In the job before it runs a single instruction; refused (an older Windows inside another
  // job), Stop still ends it at exit. Made here, not at start: most runs never need it.
  if (!job_) {
    job_.reset(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job_ && !SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
      job_.reset();
  }
  if (job_) (void)AssignProcessToJobObject(job_.get(), process.get());
  (void)ResumeThread(thread.get());  // a thread that never resumes ends in the listen wait's time-out
  process_ = std::move(process);
  ready_ = std::move(ready);
  skippedNote_.clear();
  for (const std::u16string& l : skipped) skippedNote_ += u"\r\n[feeds] 中这一行没有用上（应为“城市编号=文件”）：" + l;
  return std::nullopt;
}

void CompanionService::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!process_) return;
  (void)TerminateProcess(process_.get(), 0);  // it keeps nothing that a stop could lose
  (void)WaitForSingleObject(process_.get(), 2000);  // its port is free once it has gone
  process_.reset();
  ready_.reset();
}

}  // namespace qr
