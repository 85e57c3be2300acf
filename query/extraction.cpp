#include "query/extraction.h"

#include <algorithm>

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
  const std::u16string_view cut = body.substr(from, end - from);
  std::u16string r;
  if (mode == QueryMode::Transfer) {
    r = ReplaceAll(cut, u"[返程方案]", u"");
  } else {
    r = cut;
    if (mode == QueryMode::Line) std::replace(r.begin(), r.end(), u'-', u'→');
  }
  // A cut that held nothing but return links is as empty as one that held nothing.
  if (r.empty()) return std::u16string(kNoAnswerMessage);
  return ReplaceAll(r, u"\r\n", u"\r\n\r\n");
}

std::u16string CollectStationCells(const Page& page) {
  std::u16string text;
  for (size_t i = 0; i < page.ElementCount(); ++i) {
    const std::u16string_view tag = page.TagName(i);
    if (tag == u"TH") {
      page.AppendInnerText(i, text);
      text += u"\r\n\r\n";
    } else if (tag == u"TD") {
      // The cell is rendered in place and taken back when it names no line.
      const size_t at = text.size();
      page.AppendInnerText(i, text);
      const std::u16string_view cell = std::u16string_view(text).substr(at);
      if (cell.find_first_of(u"路行经") == std::u16string_view::npos) {
        text.resize(at);
        continue;
      }
      std::replace(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), u'-', u'→');
      text += u"\r\n\r\n";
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
