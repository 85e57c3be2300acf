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
  // One pass over the cut: return links dropped (transfer), '-' as an arrow (line), each CR LF
  // doubled, the doubling seeing the text as it is after the drop.
  const std::u16string_view cut = body.substr(from, end - from);
  constexpr std::u16string_view kReturnLink = u"[返程方案]";
  const char16_t special = mode == QueryMode::Transfer ? kReturnLink[0] : mode == QueryMode::Line ? u'-' : u'\n';
  std::u16string r;
  r.reserve(cut.size() + cut.size() / 8);
  size_t i = 0;
  while (i < cut.size()) {
    // Plain characters up to the next LF or mode character go over in one piece.
    size_t j = i;
    while (j < cut.size() && cut[j] != u'\n' && cut[j] != special) ++j;
    r.append(cut.substr(i, j - i));
    if (j == cut.size()) break;
    i = j + 1;
    const char16_t c = cut[j];
    if (c == u'\n') {
      r.push_back(c);
      if (r.size() >= 2 && r[r.size() - 2] == u'\r') r.append(u"\r\n");
    } else if (mode == QueryMode::Line) {
      r.push_back(u'→');
    } else if (cut.substr(j, kReturnLink.size()) == kReturnLink) {
      i = j + kReturnLink.size();
    } else {
      r.push_back(c);
    }
  }
  // A cut that held nothing but return links is as empty as one that held nothing.
  if (r.empty()) return std::u16string(kNoAnswerMessage);
  return r;
}

std::u16string CollectStationCells(const Page& page) {
  constexpr std::u16string_view kPieceEnd = u"\r\n\r\n";
  std::u16string text;
  // Sized once: a cell's text appears again in the cell around its table and each piece gains a
  // line break, so a result page's cells come to about twice its text. Growing a large answer
  // step by step instead costs more in fresh memory than rendering it.
  text.reserve(page.TextSizeHint() * 5 / 2);
  const size_t count = page.ElementCount();
  for (size_t i = 0; i < count; ++i) {
    const std::u16string_view tag = page.TagName(i);
    if (tag.size() != 2 || tag[0] != u'T' || (tag[1] != u'H' && tag[1] != u'D')) continue;
    const size_t at = text.size();
    page.AppendInnerText(i, text);
    if (tag[1] == u'D') {
      // The cell is rendered in place and taken back when it names no line. One pass: '-'
      // becomes an arrow while looking for a line's words.
      bool namesLine = false;
      for (char16_t *c = text.data() + at, *stop = text.data() + text.size(); c != stop; ++c) {
        const char16_t ch = *c;
        if (ch < u'经') {  // the lowest of the three words
          if (ch == u'-') *c = u'→';
        } else {
          namesLine |= ch == u'路' || ch == u'行' || ch == u'经';
        }
      }
      if (!namesLine) {
        text.resize(at);
        continue;
      }
    }
    text.append(kPieceEnd);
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
