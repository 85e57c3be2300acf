// One qinghe-service process shared by the tests of a suite, and the extraction run on its pages.
#pragma once
#include <memory>
#include <string>

#include "query/query_mode.h"
#include "service_process.h"

namespace qs_test {

ServiceProcess& SharedService();

// Fetches `target` and returns what the result box would show for query mode `mode`.
std::u16string ResultBoxText(const std::string& target, qr::QueryMode mode);
// The same from another running service.
std::u16string ResultBoxText(const ServiceProcess& service, const std::string& target, qr::QueryMode mode);

// The percent-encoded UTF-8 form of a name, as the client sends it.
std::string Enc(const std::string& utf8);

}  // namespace qs_test
