/*
 * Builds at compile time every per-tag table the parser consults: the flag word of each known tag,
 * its upper-case name, and an open-addressed hash table keyed by the name packed into a 64-bit
 * integer. LookupTag packs names of up to eight bytes and probes that table through LookupTagKey,
 * and compares longer names against every known name in turn. The empty name and any name not
 * found get kFirstOtherTag, the first id outside the known set.
 */
#include "html/tags.h"

#include <array>
#include <initializer_list>
#include <string>

namespace qr::html {
namespace {

// Lower-case names indexed by tag id, expanded from the same tag list as the flags and upper-case
// names below.
constexpr std::string_view kNames[] = {
#define QR_TAG_NAME(n) #n,
    QR_HTML_TAGS(QR_TAG_NAME)
#undef QR_TAG_NAME
};

// Each Mark ORs its flag into the listed tags, so a tag can carry many: p ends up with kBlock,
// kSpecial, kClosesP and kImpliedEnd.
constexpr std::array<uint32_t, kFirstOtherTag> MakeFlags() {
  std::array<uint32_t, kFirstOtherTag> flags{};
  auto Mark = [&flags](uint32_t flag, std::initializer_list<Tag> tags) {
    for (Tag t : tags) flags[t] |= flag;
  };
  Mark(kBlock, {k_address, k_article, k_aside, k_blockquote, k_body, k_caption, k_center, k_dd,
                k_details, k_dialog, k_dir, k_div, k_dl, k_dt, k_fieldset, k_figcaption, k_figure,
                k_footer, k_form, k_h1, k_h2, k_h3, k_h4, k_h5, k_h6, k_header, k_hgroup, k_hr,
                k_html, k_legend, k_li, k_listing, k_main, k_menu, k_nav, k_ol, k_optgroup,
                k_option, k_p, k_plaintext, k_pre, k_section, k_summary, k_table, k_tr, k_ul,
                k_xmp});
  Mark(kNotRendered, {k_audio, k_base, k_basefont, k_bgsound, k_canvas, k_head, k_iframe,
                      k_link, k_meta, k_noembed, k_noframes, k_noscript, k_param, k_script,
                      k_source, k_style, k_template, k_textarea, k_title, k_track, k_video});
  Mark(kCell, {k_td, k_th});
  Mark(kPreformatted, {k_pre, k_listing, k_plaintext, k_xmp});
  Mark(kVoid, {k_area, k_base, k_basefont, k_bgsound, k_br, k_col, k_embed, k_frame, k_hr,
               k_img, k_input, k_keygen, k_link, k_meta, k_param, k_source, k_track, k_wbr});
  Mark(kSpecial, {k_address, k_applet, k_area, k_article, k_aside, k_base, k_basefont, k_bgsound,
                  k_blockquote, k_body, k_br, k_button, k_caption, k_center, k_col, k_colgroup,
                  k_dd, k_details, k_dir, k_div, k_dl, k_dt, k_embed, k_fieldset, k_figcaption,
                  k_figure, k_footer, k_form, k_frame, k_frameset, k_h1, k_h2, k_h3, k_h4, k_h5,
                  k_h6, k_head, k_header, k_hgroup, k_hr, k_html, k_iframe, k_img, k_input,
                  k_keygen, k_li, k_link, k_listing, k_main, k_marquee, k_menu, k_meta, k_nav,
                  k_noembed, k_noframes, k_noscript, k_object, k_ol, k_p, k_param, k_plaintext,
                  k_pre, k_script, k_section, k_select, k_source, k_style, k_summary, k_table,
                  k_tbody, k_td, k_template, k_textarea, k_tfoot, k_th, k_thead, k_title, k_tr,
                  k_track, k_ul, k_wbr, k_xmp});
  Mark(kClosesP, {k_address, k_article, k_aside, k_blockquote, k_center, k_details, k_dialog,
                  k_dir, k_div, k_dl, k_fieldset, k_figcaption, k_figure, k_footer, k_header,
                  k_hgroup, k_main, k_menu, k_nav, k_ol, k_p, k_section, k_summary, k_ul, k_h1,
                  k_h2, k_h3, k_h4, k_h5, k_h6, k_pre, k_listing, k_form, k_plaintext, k_hr,
                  k_xmp});
  Mark(kImpliedEnd, {k_dd, k_dt, k_li, k_optgroup, k_option, k_p, k_rb, k_rp, k_rt, k_rtc});
  Mark(kHeadContent, {k_base, k_basefont, k_bgsound, k_link, k_meta, k_noframes, k_script,
                      k_style, k_title});
  Mark(kRawText, {k_script, k_style, k_xmp, k_iframe, k_noembed, k_noframes});
  Mark(kEscapableRaw, {k_title, k_textarea});
  // These bound the default, button and list scopes alike; button and list scope each add their
  // own boundaries below, and table scope has only html, table and template.
  const std::initializer_list<Tag> scope = {k_applet, k_caption, k_html, k_table, k_td, k_th,
                                            k_marquee, k_object, k_template};
  Mark(kScopeDefault | kScopeButton | kScopeList, scope);
  Mark(kScopeButton, {k_button});
  Mark(kScopeList, {k_ol, k_ul});
  Mark(kScopeTable, {k_html, k_table, k_template});
  Mark(kResetMode, {k_select, k_td, k_th, k_tr, k_tbody, k_thead, k_tfoot, k_caption,
                    k_colgroup, k_table, k_head, k_body, k_html, k_template});
  return flags;
}

constexpr std::array<uint32_t, kFirstOtherTag> kFlags = MakeFlags();

// Names are looked up once per tag of a page. A name of up to eight bytes is one 64-bit key, so
// the table built at compile time finds it with a multiply, a shift and a comparison or two.
constexpr size_t kSlots = 512;
// Keeps the table under a third full, so every probe sequence reaches an empty slot and a lookup
// of an absent name ends.
static_assert(kFirstOtherTag * 3 < kSlots);
// Upper-case names live in fixed rows of this many units, so MakeTables rejects any name that does
// not fit.
constexpr size_t kMaxName = 16;
constexpr size_t kKeyBytes = 8;

// Byte k goes to bits 8k..8k+7: "br" gives 0x7262; shorter names leave the high bytes zero, which
// is why lookups compare the size as well.
constexpr uint64_t NameKey(std::string_view s) {
  uint64_t key = 0;
  for (size_t k = 0; k < s.size(); ++k) key |= static_cast<uint64_t>(static_cast<unsigned char>(s[k])) << (8 * k);
  return key;
}

// The product's top nine bits pick one of the 512 slots.
constexpr uint32_t KeySlot(uint64_t key) { return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 55); }
static_assert(kSlots == 512);  // the shift above keeps nine bits

struct Tables {
  std::array<uint64_t, kSlots> keys{};
  std::array<uint16_t, kSlots> ids{};  // tag id + 1; 0 for an empty slot
  char16_t upper[kFirstOtherTag][kMaxName]{};
};

constexpr Tables MakeTables() {
  Tables t;
  for (uint16_t i = 0; i < kFirstOtherTag; ++i) {
    if (kNames[i].size() >= kMaxName) throw "a tag name is too long for the table";  // fails the build
    for (size_t k = 0; k < kNames[i].size(); ++k) {
      const char c = kNames[i][k];
      // Only ASCII letters are raised, so digits stay: h1 becomes H1.
      t.upper[i][k] = static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    // Longer names still get an upper-case row but no slot; LookupTag scans kNames for them.
    if (kNames[i].size() > kKeyBytes) continue;  // found by comparison
    const uint64_t key = NameKey(kNames[i]);
    uint32_t at = KeySlot(key);
    while (t.ids[at] != 0) at = (at + 1) & (kSlots - 1);
    t.keys[at] = key;
    // The id is stored plus one because tag id 0 is a real tag and 0 has to mark an empty slot.
    t.ids[at] = static_cast<uint16_t>(i + 1);
  }
  return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

// Computed at compile time.
const uint32_t kTagFlags[kFirstOtherTag] = {
#define QR_TAG_FLAGS(n) kFlags[k_##n],
    QR_HTML_TAGS(QR_TAG_FLAGS)
#undef QR_TAG_FLAGS
};

uint16_t LookupTag(std::string_view lowerName) {
  if (lowerName.empty()) return static_cast<uint16_t>(kFirstOtherTag);
  if (lowerName.size() <= kKeyBytes) return LookupTagKey(NameKey(lowerName), lowerName.size());
  // Names over eight bytes were never put in the hash table, so they are compared one by one.
  for (uint16_t id = 0; id < kFirstOtherTag; ++id) {
    if (kNames[id] == lowerName) return id;
  }
  return static_cast<uint16_t>(kFirstOtherTag);
}

uint16_t LookupTagKey(uint64_t key, size_t size) {
  // Probing stops at the first empty slot, which the load limit above guarantees exists.
  for (uint32_t at = KeySlot(key); kTables.ids[at] != 0; at = (at + 1) & (kSlots - 1)) {
    // The size too: a NUL in a page's name must not match a shorter known name.
    const uint16_t id = static_cast<uint16_t>(kTables.ids[at] - 1);
    if (kTables.keys[at] == key && kNames[id].size() == size) return id;
  }
  return static_cast<uint16_t>(kFirstOtherTag);
}

// Views into the rows of kTables, which is a constant for the whole program; the length comes from
// kNames because the rows are zero padded.
const std::u16string_view kKnownTagNames[kFirstOtherTag] = {
#define QR_TAG_UPPER(n) std::u16string_view(kTables.upper[k_##n], kNames[k_##n].size()),
    QR_HTML_TAGS(QR_TAG_UPPER)
#undef QR_TAG_UPPER
};

}  // namespace qr::html
