#include "query/extraction.h"

#include "base/u16.h"

namespace qr {

std::u16string CutMarkedText(std::u16string_view body, QueryMode mode) {
  // A page without both markers in order holds no answer: without the start marker, what lies
  // before the end marker is the page's header, not a result.
  const size_t start = body.find(kStartMarker);
  if (start == std::u16string_view::npos) return std::u16string(kNoAnswerMessage);
  const size_t end = body.find(kEndMarker);
  const size_t from = start + kStartMarker.size();
  if (end == std::u16string_view::npos || end < from) return std::u16string(kNoAnswerMessage);
  std::u16string r(body.substr(from, end - from));
  if (mode == QueryMode::Transfer) r = ReplaceAll(r, u"[返程方案]", u"");
  if (mode == QueryMode::Line) r = ReplaceAll(r, u"-", u"→");
  // A cut that held nothing but return links is as empty as one that held nothing.
  if (r.empty()) return std::u16string(kNoAnswerMessage);
  return ReplaceAll(r, u"\r\n", u"\r\n\r\n");
}

std::u16string CollectStationCells(const Page& page) {
  std::u16string text;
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
  // Every taken piece ends in a line break, so an empty text means no cell was taken.
  if (text.empty() || Contains(text, kErrorPageText)) return std::u16string(kNoAnswerMessage);
  return text;
}

std::u16string ExtractQueryResult(std::optional<QueryMode> mode, const Page& page) {
  if (!mode) return std::u16string(kNoAnswerMessage);
  switch (*mode) {
    case QueryMode::Transfer:
    case QueryMode::Line: return CutMarkedText(page.BodyText(), *mode);
    case QueryMode::Station: return CollectStationCells(page);
  }
  return std::u16string(kNoAnswerMessage);
}

}  // namespace qr
