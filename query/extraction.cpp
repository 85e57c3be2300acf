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
  // One pass over the cut: return links dropped (transfer), '-' as an arrow (line), each CR LF
  // doubled, the doubling seeing the text as it is after the drop.
  const std::u16string_view cut = body.substr(from, end - from);
  constexpr std::u16string_view kReturnLink = u"[返程方案]";
  std::u16string r;
  r.reserve(cut.size() + cut.size() / 8);
  for (size_t i = 0; i < cut.size(); ++i) {
    char16_t c = cut[i];
    if (mode == QueryMode::Transfer && c == kReturnLink[0] && cut.substr(i, kReturnLink.size()) == kReturnLink) {
      i += kReturnLink.size() - 1;
      continue;
    }
    if (mode == QueryMode::Line && c == u'-') c = u'→';
    r.push_back(c);
    if (c == u'\n' && r.size() >= 2 && r[r.size() - 2] == u'\r') r.append(u"\r\n");
  }
  // A cut that held nothing but return links is as empty as one that held nothing.
  if (r.empty()) return std::u16string(kNoAnswerMessage);
  return r;
}

std::u16string CollectStationCells(const Page& page) {
  std::u16string text;
  // Sized once: a cell's text appears again in the cell around its table and each piece gains a
  // line break, so a result page's cells come to about twice its text. Growing a large answer
  // step by step instead costs more in fresh memory than rendering it.
  text.reserve(page.TextSizeHint() * 5 / 2);
  for (size_t i = 0; i < page.ElementCount(); ++i) {
    const std::u16string_view tag = page.TagName(i);
    if (tag == u"TH") {
      page.AppendInnerText(i, text);
      text += u"\r\n\r\n";
    } else if (tag == u"TD") {
      // The cell is rendered in place and taken back when it names no line.
      const size_t at = text.size();
      page.AppendInnerText(i, text);
      // One pass: '-' becomes an arrow while looking for a line's words.
      bool namesLine = false;
      for (size_t k = at; k < text.size(); ++k) {
        const char16_t c = text[k];
        if (c == u'-') text[k] = u'→';
        else if (c == u'路' || c == u'行' || c == u'经') namesLine = true;
      }
      if (!namesLine) {
        text.resize(at);
        continue;
      }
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
