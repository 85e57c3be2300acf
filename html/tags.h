// Tag names the reader knows, with the parsing and rendering properties it needs of each.
#pragma once
#include <cstdint>
#include <string_view>

namespace qr::html {

// Known tags; names the reader does not know get ids from kFirstOtherTag on, per document.
#define QR_HTML_TAGS(X)                                                                        \
  X(a) X(address) X(applet) X(area) X(article) X(aside) X(audio) X(b) X(base) X(basefont)     \
  X(bgsound) X(big) X(blockquote) X(body) X(br) X(button) X(canvas) X(caption) X(center)     \
  X(code) X(col) X(colgroup) X(dd) X(details) X(dialog) X(dir) X(div) X(dl) X(dt) X(em)      \
  X(embed) X(fieldset) X(figcaption) X(figure) X(font) X(footer) X(form) X(frame)            \
  X(frameset) X(h1) X(h2) X(h3) X(h4) X(h5) X(h6) X(head) X(header) X(hgroup) X(hr) X(html)  \
  X(i) X(iframe) X(img) X(input) X(keygen) X(label) X(legend) X(li) X(link) X(listing)       \
  X(main) X(marquee) X(menu) X(meta) X(nav) X(nobr) X(noembed) X(noframes) X(noscript)       \
  X(object) X(ol) X(optgroup) X(option) X(p) X(param) X(plaintext) X(pre) X(rb) X(rp) X(rt)  \
  X(rtc) X(s) X(script) X(section) X(select) X(small) X(source) X(span) X(strike) X(strong)   \
  X(style) X(summary) X(table) X(tbody) X(td) X(template) X(textarea) X(tfoot) X(th)         \
  X(thead) X(title) X(tr) X(track) X(tt) X(u) X(ul) X(video) X(wbr) X(xmp)

enum Tag : uint16_t {
#define QR_TAG_ENUM(n) k_##n,
  QR_HTML_TAGS(QR_TAG_ENUM)
#undef QR_TAG_ENUM
  kFirstOtherTag
};

enum TagFlag : uint32_t {
  kBlock = 1u << 0,         // starts and ends a line in rendered text
  kNotRendered = 1u << 1,   // contributes no rendered text
  kCell = 1u << 2,          // separated from the previous cell by a tab
  kPreformatted = 1u << 3,  // white space kept
  kVoid = 1u << 4,          // never has content
  kSpecial = 1u << 5,       // stops the search of a stray end tag
  kClosesP = 1u << 6,       // an open <p> ends before it
  kImpliedEnd = 1u << 7,    // ended by the start of a sibling or parent's end
  kHeadContent = 1u << 8,   // belongs in <head> when seen before <body>
  kRawText = 1u << 9,       // content is text up to the matching end tag
  kEscapableRaw = 1u << 10, // like raw text, character references decoded
  kScopeDefault = 1u << 11, // boundaries of the scopes of the tree construction rules
  kScopeButton = 1u << 12,
  kScopeList = 1u << 13,
  kScopeTable = 1u << 14,
  kResetMode = 1u << 15,    // decides the insertion mode when the stack shrinks
};

// Flags of the known tags, by id; asked for on every node, so the lookup is inline.
extern const uint32_t kTagFlags[kFirstOtherTag];
inline uint32_t TagFlags(uint16_t tag) { return tag < kFirstOtherTag ? kTagFlags[tag] : 0; }
inline bool Has(uint16_t tag, uint32_t flag) { return (TagFlags(tag) & flag) != 0; }
// Lower-case name to id, kFirstOtherTag when unknown.
uint16_t LookupTag(std::string_view lowerName);
// The same for a name of `size` bytes, 1 to 8, given as its bytes in a 64-bit key, the first in
// the lowest byte: the tokenizer builds the key as it reads the name.
uint16_t LookupTagKey(uint64_t key, size_t size);
// Upper-case names of the known tags, by id; inline too, as the extraction asks every element's.
extern const std::u16string_view kKnownTagNames[kFirstOtherTag];
inline std::u16string_view KnownTagName(uint16_t tag) {
  return tag < kFirstOtherTag ? kKnownTagNames[tag] : std::u16string_view();
}

}  // namespace qr::html
