// The small pages beside the bus search: ad strip, file search and portal.
#pragma once
#include <string>

#include "service/pages/page_frame.h"

namespace qs {

// A strip 60 px high that fills any width, for the main window's top edge.
std::string AdPage(const PageCharset& cs);

// The file-search page. Its window shows the page from x = 80 to 624 px and the top 91 px, so the
// search input is centred at (352, 45). With a non-empty `query` (UTF-8) it lists matching files.
std::string FileSearchPage(const PageCharset& cs, const std::string& query);

// The portal page (qr::kPortalPath, and / with any query).
std::string PortalPage(const PageCharset& cs);

// Input box geometry of the file-search page, in page pixels.
inline constexpr int kFileInputLeft = 232, kFileInputTop = 33, kFileInputWidth = 240, kFileInputHeight = 24;

}  // namespace qs
