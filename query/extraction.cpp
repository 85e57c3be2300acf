#include "query/extraction.h"

#include "base/u16.h"

namespace qr {

std::u16string CutMarkedText(std::u16string_view body, QueryMode mode) {
  // Positions from 1, 0 for absent; a missing start marker still counts as position 0, so the
  // cut then begins at position 4 of the body.
  const long long p1 = static_cast<long long>(FindPos(body, kStartMarker));
  const long long p2 = static_cast<long long>(FindPos(body, kEndMarker));
  const long long start = p1 + static_cast<long long>(kStartMarker.size());
  const long long length = p2 - p1 - static_cast<long long>(kStartMarker.size());
  std::u16string r;
  if (length >= 0 && start <= static_cast<long long>(body.size())) {
    r = body.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length));
  }
  if (mode == QueryMode::Transfer) r = ReplaceAll(r, u"[返程方案]", u"");
  if (mode == QueryMode::Line) r = ReplaceAll(r, u"-", u"→");
  return ReplaceAll(r, u"\r\n", u"\r\n\r\n");
}

std::u16string CollectStationCells(std::u16string text, const Page& page) {
  for (size_t i = 0; i < page.ElementCount(); ++i) {
    const std::u16string_view tag = page.TagName(i);
    if (tag == u"TH") {
      text += page.InnerText(i);
      text += u"\r\n\r\n";
    } else if (tag == u"TD") {
      const std::u16string cell = page.InnerText(i);
      if (Contains(cell, u"路") || Contains(cell, u"行") || Contains(cell, u"经")) {
        text += ReplaceAll(cell, u"-", u"→");
        text += u"\r\n\r\n";
      }
    }
  }
  if (Contains(text, kErrorPageText)) return std::u16string(kNoAnswerMessage);
  return text;
}

std::u16string ExtractQueryResult(std::optional<QueryMode> mode, const Page& page) {
  std::u16string text(kNoAnswerMessage);
  if (!mode) return text;
  switch (*mode) {
    case QueryMode::Transfer:
    case QueryMode::Line: return CutMarkedText(page.BodyText(), *mode);
    case QueryMode::Station: return CollectStationCells(std::move(text), page);
  }
  return text;
}

}  // namespace qr
