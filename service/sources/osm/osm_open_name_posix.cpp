/*
 * Outside Windows, the UTF-8 path is handed to libosmium's open unchanged, with no code-page
 * conversion.
 */
#include "service/sources/osm/osm_open_name.h"

namespace qs {

std::string OsmOpenName(const std::string& utf8Path) { return utf8Path; }

}  // namespace qs
