#include "query/extraction.h"

#include "base/u16.h"

namespace qr {

std::u16string CutMarkedText(std::u16string_view body, QueryMode mode) {
  // A page without both markers in order holds no answer: without the start marker, what lies
  // before the end marker is the page's header, not a result.
  const size_t start = FindText(body, kStartMarker);
  if (start == std::u16string_view::npos) return std::u16string(kNoAnswerMessage);
  const size_t end = FindText(body, kEndMarker);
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
    const size_t j = FindUnit(cut, i, u'\n', special);
    if (j == std::u16string_view::npos) {
      r.append(cut.substr(i));
      break;
    }
    r.append(cut.substr(i, j - i));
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

namespace {

// Whether the cell's text names a line (holds 路, 行 or 经); every '-' in it becomes an arrow on
// the way. Once a word is seen only '-' is looked for.
bool MarkLineCell(std::u16string& text, size_t at) {
  bool namesLine = false;
  for (size_t i = at;; ++i) {
    i = namesLine ? FindUnit(text, i, u'-') : FindUnit(text, i, u'-', u'路', u'行', u'经');
    if (i == std::u16string::npos) return namesLine;
    if (text[i] == u'-') text[i] = u'→';
    else namesLine = true;
  }
}

}  // namespace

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
      if (!MarkLineCell(text, at)) {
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
