/*
 * Fetches pages from a running qinghe-service and runs the client's result-box extraction on them;
 * the form without a service uses one process, started on first use and kept for the whole test
 * binary.
 */
#include "live_service.h"

#include "base/web_text.h"
#include "page_reader.h"
#include "query/extraction.h"

namespace qs_test {

ServiceProcess& SharedService() {
  static ServiceProcess service("--faults");  // the fault pages are tested too
  return service;
}

std::u16string ResultBoxText(const std::string& target, qr::QueryMode mode) {
  return ResultBoxText(SharedService(), target, mode);
}

std::u16string ResultBoxText(const ServiceProcess& service, const std::string& target, qr::QueryMode mode) {
  RawReply r = service.Get(target);
  // The page is read with the reply's own Content-Type.
  auto page = ReadPage(r.body, HeaderValue(r, "Content-Type"));
  return qr::ExtractQueryResult(mode, *page);
}

std::string Enc(const std::string& utf8) { return qr::PercentEncode(utf8); }

}  // namespace qs_test
