// Where the program under test and the reference service are, as the test command hands them over.
#pragma once
#include <string>

namespace e2e {

// Folder of the driver exe; QingheRide.exe is built beside it unless QR_EXE names another file.
std::wstring DriverFolder();
std::wstring ProgramUnderTest();
// Loopback ports of the reference service serving GBK pages (QR_SERVICE_PORT) and UTF-8 pages
// (QR_SERVICE_UTF8_PORT); 0 when not given.
unsigned ServicePort();
unsigned Utf8ServicePort();
// The reference service answering 北京 from a real GTFS feed (QR_SERVICE_GTFS_PORT); 0 when not given.
unsigned GtfsServicePort();
// A port on 127.0.0.1 where nothing listens (bound, then released).
unsigned ClosedPort();
// Text in the system's ANSI code page, as the profile functions write it.
std::string ToAnsi(const std::wstring& text);
bool AnsiIsChinese();  // code page 936

}  // namespace e2e
