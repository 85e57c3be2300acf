#include "html/tags.h"

#include <array>
#include <initializer_list>
#include <string>

namespace qr::html {
namespace {

constexpr std::string_view kNames[] = {
#define QR_TAG_NAME(n) #n,
    QR_HTML_TAGS(QR_TAG_NAME)
#undef QR_TAG_NAME
};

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

// Names are looked up once per tag of a page: an open-addressed table with a cheap hash, built at
// compile time, beats a general hash map several times over.
constexpr size_t kSlots = 512;
static_assert(kFirstOtherTag * 3 < kSlots);
constexpr size_t kMaxName = 16;

constexpr uint32_t NameHash(std::string_view s) {
  uint32_t h = static_cast<uint32_t>(s.size());
  for (char c : s) h = h * 31 + static_cast<unsigned char>(c);
  return (h ^ (h >> 9)) & (kSlots - 1);
}

struct Tables {
  std::array<uint16_t, kSlots> slots{};  // tag id + 1; 0 for an empty slot
  char16_t upper[kFirstOtherTag][kMaxName]{};
};

constexpr Tables MakeTables() {
  Tables t;
  for (uint16_t i = 0; i < kFirstOtherTag; ++i) {
    uint32_t at = NameHash(kNames[i]);
    while (t.slots[at] != 0) at = (at + 1) & (kSlots - 1);
    t.slots[at] = static_cast<uint16_t>(i + 1);
    if (kNames[i].size() >= kMaxName) throw "a tag name is too long for the table";  // fails the build
    for (size_t k = 0; k < kNames[i].size(); ++k) {
      const char c = kNames[i][k];
      t.upper[i][k] = static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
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
  for (uint32_t at = NameHash(lowerName); kTables.slots[at] != 0; at = (at + 1) & (kSlots - 1)) {
    const std::string_view name = kNames[kTables.slots[at] - 1];
    if (name.size() != lowerName.size()) continue;
    size_t k = 0;
    while (k < name.size() && name[k] == lowerName[k]) ++k;
    if (k == name.size()) return static_cast<uint16_t>(kTables.slots[at] - 1);
  }
  return static_cast<uint16_t>(kFirstOtherTag);
}

std::u16string_view KnownTagName(uint16_t tag) {
  return tag < kFirstOtherTag ? std::u16string_view(kTables.upper[tag], kNames[tag].size()) : std::u16string_view();
}

}  // namespace qr::html
