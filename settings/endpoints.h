// The web endpoints' defaults: the bundled reference service on loopback, so a fresh machine works
// with no network; the program and the service both take them from here. config.ini [system]
// bushost/adhost/searchhost/portalhost override the program's hosts.
#pragma once
#include <string>

namespace qr {
inline constexpr char16_t kDefaultHost[] = u"127.0.0.1:18432";
inline constexpr unsigned short kDefaultServicePort = 18432;
// Every running reference service holds this named mutex (created, never owned): an installer
// finds a running service by opening it.
inline constexpr wchar_t kServiceInstanceMutex[] = L"Local\\QingheRide.Service";
inline constexpr char16_t kAdPath[] = u"/ads/qingheride_ads.htm";
inline constexpr char16_t kFileSearchPath[] = u"/ads/qinghefiles.asp";
inline constexpr char16_t kPortalPath[] = u"/?432";

// Each endpoint's host: "host" or "host:port".
struct Endpoints {
  std::u16string bus, ad, search, portal;
  friend bool operator==(const Endpoints&, const Endpoints&) = default;
};
}  // namespace qr
