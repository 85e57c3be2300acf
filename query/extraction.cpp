#include "query/extraction.h"

#include "base/u16.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Whether the cell's text [c, stop) names a line (holds 路, 行 or 经); every '-' in it becomes an
// arrow on the way. Eight units a step where the processor has vectors: the cells of a result
// page hold about twice its text.
bool MarkLineCell(char16_t* c, char16_t* const stop) {
  bool namesLine = false;
#if defined(__SSE2__)
  const auto unit = [](char16_t u) { return _mm_set1_epi16(static_cast<short>(u)); };
  const __m128i dash = unit(u'-'), arrow = unit(u'→'), lu = unit(u'路'), xing = unit(u'行'), jing = unit(u'经');
  for (; stop - c >= 8; c += 8) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i words = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(w, lu), _mm_cmpeq_epi16(w, xing)),
                                       _mm_cmpeq_epi16(w, jing));
    namesLine |= _mm_movemask_epi8(words) != 0;
    const __m128i dashes = _mm_cmpeq_epi16(w, dash);
    if (_mm_movemask_epi8(dashes) != 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c),
                       _mm_or_si128(_mm_andnot_si128(dashes, w), _mm_and_si128(dashes, arrow)));
    }
  }
#endif
  for (; c != stop; ++c) {
    const char16_t ch = *c;
    if (ch < u'经') {  // the lowest of the three words
      if (ch == u'-') *c = u'→';
    } else {
      namesLine |= ch == u'路' || ch == u'行' || ch == u'经';
    }
  }
  return namesLine;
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
      if (!MarkLineCell(text.data() + at, text.data() + text.size())) {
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
