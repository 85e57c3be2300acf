/*
 * Builds the DOM tree from the tokenizer's tokens, in the manner of browsers' HTML tree
 * construction with a reduced set of insertion modes. Builder::Run pulls each token; Process sends
 * it to the foreign-content rules when the current node is SVG or MathML, else ProcessHtml
 * dispatches on mode_ to one handler per mode. The handlers share the stack of open elements
 * open_, mode_, and the head and body nodes; many change mode_ and then call Process again on the
 * same token, so the mode must be set before that call. Raw-text content is taken from the
 * tokenizer right after its element is inserted, and foster_ is on only while one token from a
 * table mode is handled.
 */
#include "html/tree_builder.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "html/open_elements.h"
#include "html/tags.h"
#include "html/tokenizer.h"

namespace qr::html {
namespace {

// Everything before <body> is one mode: head content goes to head_ from kBeforeBody, and raw text
// is read at once by the tokenizer. kInSelectInTable differs from kInSelect only in that table
// tags close the select.
enum class Mode { kBeforeBody, kInBody, kInTable, kInCaption, kInColumnGroup, kInTableBody, kInRow, kInCell,
                  kInSelect, kInSelectInTable, kInFrameset };

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
bool IsHeading(uint16_t t) { return t >= k_h1 && t <= k_h6; }
// The elements whose direct content is fostered out of an open table.
bool IsTableish(uint16_t t) { return t == k_table || t == k_tbody || t == k_tfoot || t == k_thead || t == k_tr; }
// Membership in a fixed set: the compiler turns the comparisons into a bit test.
template <Tag... Tags>
bool OneOf(uint16_t t) {
  return ((t == Tags) || ...);
}
// Runtime form, for CloseListItem, whose set of items depends on the tag.
bool OneOf(uint16_t t, std::initializer_list<Tag> tags) {
  for (Tag x : tags) {
    if (t == x) return true;
  }
  return false;
}

class Builder {
 public:
  Builder(std::string_view bytes, ByteText& text, DomTree& tree) : tree_(tree), tok_(bytes, text, tree) {}

  void Run() {
    // The root sits at stack index 0; every popping loop stops at Size() > 1, so it is never
    // popped.
    Push(tree_.Root());
    for (Token t = tok_.Next(); t.kind != Token::kEof; t = tok_.Next()) {
      // After <pre> or <listing> only the next token is looked at: "<pre>\nabc" keeps "abc", and a
      // text token that is just "\n" is dropped whole.
      if (skipLf_) {
        skipLf_ = false;
        if (t.kind == Token::kText && tree_.Chars()[t.begin] == u'\n' && ++t.begin == t.end) continue;
      }
      Process(t);
      // After each token the tokenizer learns whether the new current node is foreign: CDATA is
      // text there, and NUL is U+FFFD except at an HTML text point.
      if (foreignSeen_) {
        bool foreign = Foreign(tree_.At(open_.CurrentNode()));
        tok_.SetForeign(foreign, foreign && !TakesHtmlText(open_.CurrentNode()));
      }
    }
    // A page of only head content, or of nothing, still gets a head and a body.
    if (body_ == kNoNode && !frameset_) StartBody();
  }

 private:
  // ---- the stack of open elements ----
  using Scope = OpenElements::Scope;
  static constexpr Scope kDefault = OpenElements::kDefault, kButton = OpenElements::kButton,
                         kList = OpenElements::kList, kTable = OpenElements::kTable;

  uint16_t Current() const { return open_.Current(); }
  void Push(uint32_t node) { open_.Push(node, tree_.At(node).tag); }
  void Pop() { open_.Pop(); }
  bool Open(uint16_t tag) const { return open_.Open(tag); }
  bool InScope(uint16_t tag, Scope s) const { return open_.InScope(tag, s); }
  void PopUntil(uint16_t tag) { open_.PopUntil(tag); }
  void GenerateImpliedEnd(uint16_t except = kTextNode) { open_.PopImpliedEnds(except); }
  void ClearTo(std::initializer_list<uint16_t> context) { open_.PopUntilCurrentIn(context); }
  void CloseP() {
    GenerateImpliedEnd(k_p);
    PopUntil(k_p);
  }

  // ---- inserting ----
  uint32_t Insert(uint16_t tag, uint8_t flags) {
    uint32_t target = open_.CurrentNode();
    if (foster_ && IsTableish(Current()) && Open(k_table)) {
      uint32_t table = open_.NodeAt(open_.LastPos(k_table));
      uint32_t parent = tree_.At(table).parent;
      if (parent != kNoNode) return tree_.AddElement(parent, tag, flags, table);
    }
    return tree_.AddElement(target, tag, flags);
  }
  void InsertText(uint32_t begin, uint32_t end) {
    // Visible text makes it a page with a body: a later <frameset> is then ignored. (A NUL, dropped
    // or shown as U+FFFD, does not count.)
    for (uint32_t i = begin; framesetOk_ && i < end; ++i) {
      const auto c = tree_.Chars()[i];
      if (!IsSpace(c) && c != 0 && c != u'\uFFFD') framesetOk_ = false;
    }
    // Fostered the same way as elements; a table with no parent falls back to the current node.
    if (foster_ && IsTableish(Current()) && Open(k_table)) {
      uint32_t table = open_.NodeAt(open_.LastPos(k_table));
      uint32_t parent = tree_.At(table).parent;
      if (parent != kNoNode) return tree_.AddText(parent, begin, end, table);
    }
    tree_.AddText(open_.CurrentNode(), begin, end);
  }
  void PushNew(const Token& t) { Push(Insert(t.tag, t.flags)); }
  // Void and raw-text elements: inserted, never left open.
  void InsertLeaf(const Token& t) {
    uint32_t node = Insert(t.tag, t.flags);
    bool escapable = Has(t.tag, kEscapableRaw);
    if (!escapable && !Has(t.tag, kRawText)) return;
    Token text = tok_.RawText(t.tag, escapable);
    // A newline right after <textarea> is dropped from the range, as for <pre>.
    if (t.tag == k_textarea && text.begin < text.end && tree_.Chars()[text.begin] == u'\n') ++text.begin;
    tree_.AddText(node, text.begin, text.end);
  }

  void StartBody() {
    // The head is made first when still absent, so the root's children are head, then body.
    if (head_ == kNoNode) head_ = tree_.AddElement(tree_.Root(), k_head, 0);
    body_ = tree_.AddElement(tree_.Root(), k_body, 0);
    Push(body_);
    mode_ = Mode::kInBody;
  }

  bool WhitespaceOnly(const Token& t) const {
    for (uint32_t i = t.begin; i < t.end; ++i) {
      if (!IsSpace(tree_.Chars()[i])) return false;
    }
    return true;
  }

  void ResetMode() {
    // Mode comes from the element at the position LastModePos reports; none means in body.
    size_t at = open_.LastModePos();
    if (at == OpenElements::kNoPos) { mode_ = Mode::kInBody; return; }
    switch (open_.TagAt(at)) {
      case k_select: {
        // The select is in a table only when an open table lies below it on the stack.
        bool inTable = Open(k_table) && open_.LastPos(k_table) < at;
        mode_ = inTable ? Mode::kInSelectInTable : Mode::kInSelect;
        return;
      }
      case k_td: case k_th: mode_ = Mode::kInCell; return;
      case k_tr: mode_ = Mode::kInRow; return;
      case k_tbody: case k_thead: case k_tfoot: mode_ = Mode::kInTableBody; return;
      case k_caption: mode_ = Mode::kInCaption; return;
      case k_colgroup: mode_ = Mode::kInColumnGroup; return;
      case k_table: mode_ = Mode::kInTable; return;
      case k_template: mode_ = Mode::kInBody; return;
      // Before a body exists, for example after a template closed in the head, parsing goes back
      // to kBeforeBody.
      default: mode_ = body_ == kNoNode ? Mode::kBeforeBody : Mode::kInBody; return;
    }
  }

  // ---- SVG and MathML ----
  static bool Foreign(const Node& n) { return n.flags & (kSvg | kMathMl); }
  static bool In(uint16_t tag, const std::vector<uint16_t>& tags) {
    for (uint16_t x : tags) {
      if (x == tag) return true;
    }
    return false;
  }
  // Points inside SVG and MathML where text (and, but for a few, start tags) are HTML again.
  bool TakesHtmlText(uint32_t node) const {
    const Node& n = tree_.At(node);
    // SVG nodes are checked against htmlInSvg_, MathML nodes against textInMath_.
    return In(n.tag, (n.flags & kSvg) ? htmlInSvg_ : textInMath_);
  }
  // Text, start tags and doctypes take the foreign rules when the current node is foreign and not
  // an HTML point; end tags take them whenever it is foreign, so </foreignObject> is matched by
  // name.
  bool ForeignRules(const Token& t) const {
    if (!foreignSeen_ || t.kind == Token::kEof) return false;
    const Node& n = tree_.At(open_.CurrentNode());
    if (!Foreign(n) || t.kind == Token::kEndTag) return Foreign(n);
    return !TakesHtmlText(open_.CurrentNode());
  }
  std::string LowerName(uint16_t tag) const {
    std::string name;
    // ASCII lowering of the stored name, so names compare in any case.
    for (char16_t c : tree_.TagName(tag)) name.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c));
    return name;
  }
  // <svg> or <math>: names the reader does not know, so only unknown tags need the look.
  uint8_t ForeignRoot(uint16_t tag) const {
    if (tag < kFirstOtherTag) return 0;
    std::u16string_view name = tree_.TagName(tag);
    return name == u"SVG" ? kSvg : name == u"MATH" ? kMathMl : 0;
  }
  void InsertForeign(const Token& t, uint8_t ns) {
    if (!foreignSeen_) {  // the names these rules need, made once a page has such content
      for (std::string_view n : {"foreignobject", "desc", "title"}) htmlInSvg_.push_back(tree_.ForeignTagId(n));
      for (std::string_view n : {"mi", "mo", "mn", "ms", "mtext"}) textInMath_.push_back(tree_.ForeignTagId(n));
      // leaveOthers_ holds HTML ids, as it is compared with HTML start tags; the other two hold
      // foreign ids, compared with foreign nodes.
      for (std::string_view n : {"ruby", "sub", "sup", "var"}) leaveOthers_.push_back(tree_.TagId(n));
    }
    foreignSeen_ = true;
    // Each foreign element is re-keyed by ForeignTagId of its lower-case name, so the comparisons
    // with htmlInSvg_ and textInMath_ hold whatever id the tokenizer gave it.
    const uint16_t tag = tree_.ForeignTagId(LowerName(t.tag));
    uint8_t flags = static_cast<uint8_t>(t.flags | ns);
    // An SVG's title and description are never drawn (they are its tooltip and its text for readers).
    if (ns == kSvg && (tag == htmlInSvg_[1] || tag == htmlInSvg_[2])) flags |= kHiddenAttr;
    uint32_t node = Insert(tag, flags);
    // A "/>" element is not pushed, so "<circle/>" takes no content.
    if (!t.selfClosing) Push(node);
  }
  // HTML tags that end SVG and MathML content, as in browsers.
  bool LeavesForeign(uint16_t tag) const {
    return IsHeading(tag) || In(tag, leaveOthers_) || OneOf<k_b, k_big, k_blockquote, k_body, k_br, k_center, k_code, k_dd, k_div,
                                         k_dl, k_dt, k_em, k_embed, k_head, k_hr, k_i, k_img, k_li,
                                         k_listing, k_menu, k_meta, k_nobr, k_ol, k_p, k_pre, k_s,
                                         k_small, k_span, k_strong, k_strike, k_table, k_tt,
                                         k_u, k_ul>(tag);
  }
  void InForeign(Token& t) {
    if (t.kind == Token::kText) return InsertText(t.begin, t.end);
    if (t.kind == Token::kStartTag) {
      if (!LeavesForeign(t.tag)) {
        // The new element takes the current node's SVG or MathML flag.
        return InsertForeign(t, tree_.At(open_.CurrentNode()).flags & (kSvg | kMathMl));
      }
      while (open_.Size() > 1 && Foreign(tree_.At(open_.CurrentNode())) && !TakesHtmlText(open_.CurrentNode())) Pop();
      return ProcessHtml(t);
    }
    if (t.kind != Token::kEndTag) return ProcessHtml(t);
    // The nearest open element of that name, unless an HTML element comes first.
    std::string name = LowerName(t.tag);
    // Walks down from the top: "<svg><g></svg>" finds the svg at the second step, and PopTo closes
    // it with the g; a name not found before index 1 is ignored.
    for (size_t i = open_.Size(); i-- > 1;) {
      const Node& n = tree_.At(open_.NodeAt(i));
      if (!Foreign(n)) return ProcessHtml(t);
      if (LowerName(n.tag) == name) return open_.PopTo(i);
    }
  }

  // ---- the insertion modes ----
  void Process(Token& t) {
    // Also used to reprocess a token after a mode change, so the foreign check is made again each
    // time.
    if (ForeignRules(t)) return InForeign(t);
    ProcessHtml(t);
  }
  void ProcessHtml(Token& t) {
    // Templates are handled alike in every mode but kInFrameset, where they are dropped.
    if (t.tag == k_template && (t.kind == Token::kStartTag || t.kind == Token::kEndTag) &&
        mode_ != Mode::kInFrameset) {
      return Template(t);
    }
    switch (mode_) {
      case Mode::kBeforeBody: return BeforeBody(t);
      case Mode::kInBody: return InBody(t);
      case Mode::kInTable: return InTable(t);
      case Mode::kInCaption: return InCaption(t);
      case Mode::kInColumnGroup: return InColumnGroup(t);
      case Mode::kInTableBody: return InTableBody(t);
      case Mode::kInRow: return InRow(t);
      case Mode::kInCell: return InCell(t);
      case Mode::kInSelect:
      case Mode::kInSelectInTable: return InSelect(t);
      case Mode::kInFrameset: return InFrameset(t);
    }
  }

  // A template's contents are parsed like a body of their own under it; Document leaves them
  // out of the page, as browsers keep them apart from it.
  void Template(const Token& t) {
    if (t.kind == Token::kEndTag) {
      // A stray </template> is ignored.
      if (!Open(k_template)) return;
      GenerateImpliedEnd();
      PopUntil(k_template);
      return ResetMode();
    }
    uint32_t node;
    // Before any body and outside another template, a template goes into the head, made if needed,
    // bypassing Insert so it is never fostered.
    if (body_ == kNoNode && !Open(k_template)) {
      if (head_ == kNoNode) head_ = tree_.AddElement(tree_.Root(), k_head, 0);
      node = tree_.AddElement(head_, k_template, t.flags);
    } else {
      node = Insert(k_template, t.flags);
    }
    Push(node);
    // Its contents are parsed in body mode even inside a table; ResetMode brings the mode back at
    // </template>.
    mode_ = Mode::kInBody;
  }

  void BeforeBody(Token& t) {
    switch (t.kind) {
      case Token::kDoctype:
        // Only a doctype seen before any tag sets quirks; without one quirks_ keeps its default.
        if (!started_) quirks_ = t.quirks;
        started_ = true;
        return;
      case Token::kText:
        while (t.begin < t.end && IsSpace(tree_.Chars()[t.begin])) ++t.begin;
        if (t.begin == t.end) return;
        break;
      case Token::kStartTag:
        started_ = true;
        if (t.tag == k_html) return;
        if (t.tag == k_head) {
          // A second <head>, or one after </head>, adds nothing; head content below still goes to
          // the existing or a new head.
          if (head_ == kNoNode && !headClosed_) head_ = tree_.AddElement(tree_.Root(), k_head, 0);
          return;
        }
        // Head content is placed in head_ and never pushed, so it cannot hold later tags; raw text
        // is read now.
        if (Has(t.tag, kHeadContent)) {
          if (head_ == kNoNode) head_ = tree_.AddElement(tree_.Root(), k_head, 0);
          uint32_t node = tree_.AddElement(head_, t.tag, t.flags);
          bool escapable = Has(t.tag, kEscapableRaw);
          if (escapable || Has(t.tag, kRawText)) {
            Token text = tok_.RawText(t.tag, escapable);
            tree_.AddText(node, text.begin, text.end);
          }
          return;
        }
        if (t.tag == k_body) {
          StartBody();
          return;
        }
        if (t.tag == k_frameset) {
          // A frameset page has no body: its frames are other documents.
          if (head_ == kNoNode) head_ = tree_.AddElement(tree_.Root(), k_head, 0);
          frameset_ = true;
          PushNew(t);
          mode_ = Mode::kInFrameset;
          return;
        }
        // Any other start tag starts a body and is reprocessed there.
        break;
      case Token::kEndTag:
        started_ = true;
        // End tags before the body are dropped; </head> only stops a later <head> from making a
        // head.
        if (t.tag == k_head) headClosed_ = true;
        return;
      case Token::kEof:
        return;
    }
    StartBody();
    Process(t);
  }

  // In and after a frameset only frames count; text and other tags are dropped.
  void InFrameset(Token& t) {
    if (t.kind == Token::kStartTag) {
      // A nested frameset opens only directly inside another; after the outermost </frameset>
      // nothing more is taken.
      if (t.tag == k_frameset && Current() == k_frameset) return PushNew(t);
      if (Current() == k_frameset && (t.tag == k_frame || t.tag == k_noframes)) return InsertLeaf(t);
    } else if (t.kind == Token::kEndTag && t.tag == k_frameset && Current() == k_frameset) {
      Pop();
    }
  }

  void InBody(Token& t) {
    if (t.kind == Token::kText) return InsertText(t.begin, t.end);
    if (t.kind == Token::kStartTag) return InBodyStart(t);
    if (t.kind == Token::kEndTag) return InBodyEnd(t);
  }

  // From the top: "<li><div><li>" closes the first item, as address, div and p are passed over,
  // while another special element between stops the search and nothing is closed.
  void CloseListItem(std::initializer_list<Tag> items) {
    for (size_t i = open_.Size(); i-- > 1;) {
      uint16_t n = open_.TagAt(i);
      if (OneOf(n, items)) {
        GenerateImpliedEnd(n);
        PopUntil(n);
        return;
      }
      if (Has(n, kSpecial) && n != k_address && n != k_div && n != k_p) return;
    }
  }

  void InBodyStart(Token& t) {
    const uint16_t tag = t.tag;
    // <svg> and <math> start foreign content before any other rule.
    if (uint8_t ns = ForeignRoot(tag)) return InsertForeign(t, ns);
    if (tag == k_frameset) return FramesetInBody();
    // These tags show something even when empty, so a later <frameset> is ignored; a hidden input
    // does not count.
    if (OneOf<k_li, k_dd, k_dt, k_pre, k_listing, k_button, k_marquee, k_object, k_applet, k_table, k_area,
                    k_br, k_embed, k_img, k_keygen, k_wbr, k_hr, k_textarea, k_xmp, k_iframe, k_select>(tag) ||
        (tag == k_input && !(t.flags & kHiddenInput)))
      framesetOk_ = false;
    if (tag == k_html || tag == k_body) return;
    // Head content met in the body is placed where it stands, never left open.
    if (Has(tag, kHeadContent)) return InsertLeaf(t);
    // Table parts outside a table are dropped.
    if (OneOf<k_caption, k_col, k_colgroup, k_frame, k_head, k_tbody, k_td, k_tfoot, k_th, k_thead, k_tr>(tag)) return;
    if (tag == k_li || tag == k_dd || tag == k_dt) {
      // "<li>a<li>b" gives two sibling items; dd and dt close each other.
      if (tag == k_li) { if (Open(k_li)) CloseListItem({k_li}); }
      else if (Open(k_dd) || Open(k_dt)) CloseListItem({k_dd, k_dt});
      if (InScope(k_p, kButton)) CloseP();
      return PushNew(t);
    }
    if (Has(tag, kClosesP)) {
      if (InScope(k_p, kButton)) CloseP();
      // Only a heading that is the current node is closed: "<h1><h2>" gives two sibling headings.
      if (IsHeading(tag) && IsHeading(Current())) Pop();
      if (tag == k_hr || tag == k_xmp) return InsertLeaf(t);
      PushNew(t);
      if (tag == k_pre || tag == k_listing) skipLf_ = true;
      // The rest of the bytes become its text and the tokenizer reaches the end, so the run stops
      // after this.
      if (tag == k_plaintext) {
        Token rest = tok_.Rest();
        InsertText(rest.begin, rest.end);
      }
      return;
    }
    switch (tag) {
      case k_table:
        // In quirks mode an open <p> may hold the table.
        if (!quirks_ && InScope(k_p, kButton)) CloseP();
        PushNew(t);
        mode_ = Mode::kInTable;
        return;
      case k_button:
        // A <button> inside an open one closes the first.
        if (InScope(k_button, kDefault)) {
          GenerateImpliedEnd();
          PopUntil(k_button);
        }
        return PushNew(t);
      case k_select:
        PushNew(t);
        // The select's mode follows the mode it opens in, so in any table mode table tags close
        // it.
        mode_ = (mode_ == Mode::kInTable || mode_ == Mode::kInCaption || mode_ == Mode::kInTableBody ||
                 mode_ == Mode::kInRow || mode_ == Mode::kInCell)
                    ? Mode::kInSelectInTable
                    : Mode::kInSelect;
        return;
      case k_option:
      case k_optgroup:
        // An <option> right after an open option closes it first.
        if (Current() == k_option) Pop();
        return PushNew(t);
      default:
        break;
    }
    if (Has(tag, kVoid) || Has(tag, kRawText) || Has(tag, kEscapableRaw)) return InsertLeaf(t);
    PushNew(t);
  }

  // <frameset> after a body began with nothing in it that shows: the frames replace the body.
  // Otherwise the tag is ignored.
  void FramesetInBody() {
    // Allowed only while nothing shown has been seen and the body sits directly above the root.
    if (!framesetOk_ || body_ == kNoNode || open_.Size() < 2 || open_.NodeAt(1) != body_) return;
    // body_ stays set, so Run adds no second body later.
    tree_.Detach(body_);
    while (open_.Size() > 1) Pop();
    frameset_ = true;
    Push(tree_.AddElement(tree_.Root(), k_frameset, 0));
    mode_ = Mode::kInFrameset;
  }

  void InBodyEnd(Token& t) {
    const uint16_t tag = t.tag;
    switch (tag) {
      case k_body: case k_html: return;
      case k_p:
        // With no open <p>, an empty one is made and closed at once: "a</p>" gives "a" followed by
        // an empty paragraph.
        if (!InScope(k_p, kButton)) Push(Insert(k_p, 0));
        return CloseP();
      case k_li:
        if (InScope(k_li, kList)) { GenerateImpliedEnd(k_li); PopUntil(k_li); }
        return;
      case k_dd: case k_dt:
        if (InScope(tag, kDefault)) { GenerateImpliedEnd(tag); PopUntil(tag); }
        return;
      case k_br: {
        // </br> acts as <br>.
        Token br = t;
        br.flags = 0;
        return InsertLeaf(br);
      }
      default:
        break;
    }
    if (IsHeading(tag)) {
      bool any = false;
      // Any heading level in scope counts, and the pop below stops at the nearest heading of any
      // level: "<h1>x</h2>" closes the h1.
      for (uint16_t h = k_h1; h <= k_h6; ++h) any = any || InScope(h, kDefault);
      if (!any) return;
      GenerateImpliedEnd();
      while (open_.Size() > 1) {
        uint16_t c = Current();
        Pop();
        if (IsHeading(c)) return;
      }
      return;
    }
    // The excluded table parts go to the general rule below, where they close only when open with
    // nothing special above.
    if (Has(tag, kSpecial) && !OneOf<k_td, k_th, k_tr, k_tbody, k_thead, k_tfoot, k_caption, k_table>(tag)) {
      // Block end tags: honoured only when the element is open in scope.
      if (!InScope(tag, kDefault)) return;
      GenerateImpliedEnd(tag);
      PopUntil(tag);
      return;
    }
    // Any other end tag closes the element when nothing special stands above it.
    if (!Open(tag)) return;
    // The element is closed only if no element flagged kSpecial stands above its last open copy;
    // otherwise the end tag is ignored.
    size_t pos = open_.LastPos(tag);
    if (open_.SpecialAbove(pos)) return;
    GenerateImpliedEnd(tag);
    open_.PopTo(pos);
  }

  void InTable(Token& t) {
    const uint16_t tag = t.tag;
    if (t.kind == Token::kText) {
      // White space, and text inside an already fostered element, stay in place; other text is
      // fostered: "<table>x<tr>" puts "x" before the table.
      if (!IsTableish(Current()) || WhitespaceOnly(t)) return InsertText(t.begin, t.end);
      foster_ = true;
      InsertText(t.begin, t.end);
      foster_ = false;
      return;
    }
    if (t.kind == Token::kStartTag) {
      switch (tag) {
        case k_caption:
          ClearTo({k_table, k_template, k_html});
          PushNew(t);
          mode_ = Mode::kInCaption;
          return;
        case k_colgroup:
        case k_col:
          ClearTo({k_table, k_template, k_html});
          // A <col> implies its colgroup and is reprocessed to go into it.
          Push(Insert(k_colgroup, 0));
          mode_ = Mode::kInColumnGroup;
          if (tag == k_col) Process(t);
          return;
        case k_tbody: case k_tfoot: case k_thead:
          ClearTo({k_table, k_template, k_html});
          PushNew(t);
          mode_ = Mode::kInTableBody;
          return;
        case k_td: case k_th: case k_tr:
          ClearTo({k_table, k_template, k_html});
          // A bare cell or row implies a tbody; reprocessing in kInTableBody then implies a tr for
          // a cell.
          Push(Insert(k_tbody, 0));
          mode_ = Mode::kInTableBody;
          return Process(t);
        case k_table:
          // A nested <table> closes the open one and is reprocessed in the mode that follows; with
          // no table in scope it is dropped.
          if (!InScope(k_table, kTable)) return;
          PopUntil(k_table);
          ResetMode();
          return Process(t);
        case k_style: case k_script:
          return InsertLeaf(t);
        case k_input:
          // A hidden input stays in the table as a leaf; other inputs are fostered.
          if (t.flags & kHiddenInput) return InsertLeaf(t);
          break;
        case k_form:
          // The form is inserted empty, never opened.
          return InsertLeaf(t);
        default:
          break;
      }
    } else if (t.kind == Token::kEndTag) {
      if (tag == k_table) {
        if (!InScope(k_table, kTable)) return;
        PopUntil(k_table);
        return ResetMode();
      }
      if (OneOf<k_body, k_caption, k_col, k_colgroup, k_html, k_tbody, k_td, k_tfoot, k_th, k_thead, k_tr>(tag)) return;
    } else {
      // Doctypes are dropped.
      return;
    }
    // Everything else is handled as in the body, fostered out of the table.
    foster_ = true;
    InBody(t);
    foster_ = false;
  }

  void InCaption(Token& t) {
    const uint16_t tag = t.tag;
    bool start = t.kind == Token::kStartTag, end = t.kind == Token::kEndTag;
    if ((end && tag == k_caption) ||
        (start && OneOf<k_caption, k_col, k_colgroup, k_tbody, k_td, k_tfoot, k_th, k_thead, k_tr>(tag)) ||
        (end && tag == k_table)) {
      if (!InScope(k_caption, kTable)) return;
      GenerateImpliedEnd();
      PopUntil(k_caption);
      mode_ = Mode::kInTable;
      // The token that closed the caption is reprocessed in table mode, unless it was </caption>
      // itself.
      if (!(end && tag == k_caption)) Process(t);
      return;
    }
    if (end && OneOf<k_body, k_col, k_colgroup, k_html, k_tbody, k_td, k_tfoot, k_th, k_thead, k_tr>(tag)) return;
    InBody(t);
  }

  void InColumnGroup(Token& t) {
    // Only white-space text stays in a column group.
    if (t.kind == Token::kText && WhitespaceOnly(t)) return InsertText(t.begin, t.end);
    if (t.kind == Token::kStartTag && t.tag == k_col) return InsertLeaf(t);
    if (t.kind == Token::kEndTag && t.tag == k_col) return;
    if (t.kind == Token::kEndTag && t.tag == k_colgroup) {
      if (Current() == k_colgroup) { Pop(); mode_ = Mode::kInTable; }
      return;
    }
    if (t.kind == Token::kDoctype) return;
    // When the current node is not the colgroup, for example an open template, the token is
    // dropped; otherwise the group ends and the token is reprocessed: "<colgroup>x" fosters "x".
    if (Current() != k_colgroup) return;
    Pop();
    mode_ = Mode::kInTable;
    Process(t);
  }

  void InTableBody(Token& t) {
    const uint16_t tag = t.tag;
    bool start = t.kind == Token::kStartTag, end = t.kind == Token::kEndTag;
    if (start && (tag == k_tr || tag == k_td || tag == k_th)) {
      // Pops down to the table section, so a cell or row never nests inside a stray element.
      ClearTo({k_tbody, k_tfoot, k_thead, k_template, k_html});
      if (tag == k_tr) { PushNew(t); mode_ = Mode::kInRow; return; }
      // A bare cell implies its row.
      Push(Insert(k_tr, 0));
      mode_ = Mode::kInRow;
      return Process(t);
    }
    if (end && OneOf<k_tbody, k_tfoot, k_thead>(tag)) {
      if (!InScope(tag, kTable)) return;
      ClearTo({k_tbody, k_tfoot, k_thead, k_template, k_html});
      Pop();
      mode_ = Mode::kInTable;
      return;
    }
    if ((start && OneOf<k_caption, k_col, k_colgroup, k_tbody, k_tfoot, k_thead>(tag)) || (end && tag == k_table)) {
      // Ignored unless some table section is open in table scope.
      if (!InScope(k_tbody, kTable) && !InScope(k_thead, kTable) && !InScope(k_tfoot, kTable)) return;
      ClearTo({k_tbody, k_tfoot, k_thead, k_template, k_html});
      Pop();
      mode_ = Mode::kInTable;
      return Process(t);
    }
    if (end && OneOf<k_body, k_caption, k_col, k_colgroup, k_html, k_td, k_th, k_tr>(tag)) return;
    InTable(t);
  }

  void InRow(Token& t) {
    const uint16_t tag = t.tag;
    bool start = t.kind == Token::kStartTag, end = t.kind == Token::kEndTag;
    if (start && (tag == k_td || tag == k_th)) {
      ClearTo({k_tr, k_template, k_html});
      PushNew(t);
      mode_ = Mode::kInCell;
      return;
    }
    if (end && tag == k_tr) {
      if (!InScope(k_tr, kTable)) return;
      ClearTo({k_tr, k_template, k_html});
      Pop();
      mode_ = Mode::kInTableBody;
      return;
    }
    bool closesRow = (start && OneOf<k_caption, k_col, k_colgroup, k_tbody, k_tfoot, k_thead, k_tr>(tag)) ||
                     (end && tag == k_table) ||
                     (end && OneOf<k_tbody, k_tfoot, k_thead>(tag) && InScope(tag, kTable));
    if (closesRow) {
      if (!InScope(k_tr, kTable)) return;
      ClearTo({k_tr, k_template, k_html});
      Pop();
      mode_ = Mode::kInTableBody;
      return Process(t);
    }
    if (end && OneOf<k_body, k_caption, k_col, k_colgroup, k_html, k_td, k_th, k_tbody, k_tfoot, k_thead>(tag)) return;
    InTable(t);
  }

  void CloseCell() {
    GenerateImpliedEnd();
    while (open_.Size() > 1) {
      uint16_t c = Current();
      Pop();
      // Pops through the nearest td or th, whatever stands above it.
      if (c == k_td || c == k_th) break;
    }
    mode_ = Mode::kInRow;
  }

  void InCell(Token& t) {
    const uint16_t tag = t.tag;
    bool start = t.kind == Token::kStartTag, end = t.kind == Token::kEndTag;
    if (end && (tag == k_td || tag == k_th)) {
      if (!InScope(tag, kTable)) return;
      GenerateImpliedEnd();
      PopUntil(tag);
      mode_ = Mode::kInRow;
      return;
    }
    if (start && OneOf<k_caption, k_col, k_colgroup, k_tbody, k_td, k_tfoot, k_th, k_thead, k_tr>(tag)) {
      // A new cell or table part closes the open cell and is reprocessed: "<td>a<td>b" gives
      // sibling cells.
      if (!InScope(k_td, kTable) && !InScope(k_th, kTable)) return;
      CloseCell();
      return Process(t);
    }
    if (end && OneOf<k_body, k_caption, k_col, k_colgroup, k_html>(tag)) return;
    // A table, section or row end closes the cell only when that element is in table scope, then
    // is reprocessed to close it too.
    if (end && OneOf<k_table, k_tbody, k_tfoot, k_thead, k_tr>(tag)) {
      if (!InScope(tag, kTable)) return;
      CloseCell();
      return Process(t);
    }
    InBody(t);
  }

  void InSelect(Token& t) {
    const uint16_t tag = t.tag;
    bool start = t.kind == Token::kStartTag, end = t.kind == Token::kEndTag;
    if (t.kind == Token::kText) return InsertText(t.begin, t.end);
    // Table tags close the select and are reprocessed; their end tags only when that element is in
    // table scope.
    if (mode_ == Mode::kInSelectInTable && (start || end) &&
        OneOf<k_caption, k_table, k_tbody, k_tfoot, k_thead, k_tr, k_td, k_th>(tag)) {
      if (end && !InScope(tag, kTable)) return;
      PopUntil(k_select);
      ResetMode();
      return Process(t);
    }
    if (start) {
      switch (tag) {
        case k_option:
          if (Current() == k_option) Pop();
          return PushNew(t);
        case k_optgroup:
          if (Current() == k_option) Pop();
          if (Current() == k_optgroup) Pop();
          return PushNew(t);
        case k_select:
        case k_input: case k_keygen: case k_textarea:
          if (!open_.InSelectScope()) return;
          PopUntil(k_select);
          ResetMode();
          // A <select> inside a select only closes it; the other three are reprocessed after it
          // closes.
          if (tag != k_select) Process(t);
          return;
        case k_script: case k_style:
          return InsertLeaf(t);
        default:
          // Other start tags are dropped, so "<select><div>x" leaves "x" in the select.
          return;
      }
    }
    if (end) {
      if (tag == k_optgroup) {
        // An option directly inside the optgroup closes with it.
        if (Current() == k_option && open_.Size() > 2 && open_.TagAt(open_.Size() - 2) == k_optgroup) Pop();
        if (Current() == k_optgroup) Pop();
      } else if (tag == k_option) {
        if (Current() == k_option) Pop();
      } else if (tag == k_select && open_.InSelectScope()) {
        PopUntil(k_select);
        ResetMode();
      }
    }
  }

  DomTree& tree_;
  Tokenizer tok_;
  OpenElements open_;
  Mode mode_ = Mode::kBeforeBody;
  // kNoNode until made; body_ keeps its node even after a frameset detaches it.
  uint32_t head_ = kNoNode;
  uint32_t body_ = kNoNode;
  bool quirks_ = true;  // no doctype: quirks mode, where a table may stand inside a <p>
  // Set by the first token of any kind but text, so a later doctype cannot change quirks.
  bool started_ = false;
  // Set by </head>: a later <head> makes no head.
  bool headClosed_ = false;
  bool frameset_ = false;  // the page is a frameset page
  bool framesetOk_ = true;  // nothing shown in the body yet: a <frameset> may still replace it
  bool foreignSeen_ = false;  // an SVG or MathML element was opened: check for foreign content
  // Filled on the first foreign element, in a fixed order that InsertForeign's index checks rely
  // on.
  std::vector<uint16_t> htmlInSvg_, textInMath_, leaveOthers_;
  // On only while one token from a table mode is handled, so Insert and InsertText place it
  // outside the table.
  bool foster_ = false;
  // Set after <pre> or <listing>; Run clears it at the very next token, whatever its kind.
  bool skipLf_ = false;
};

}  // namespace

void BuildTree(std::string_view bytes, ByteText& text, DomTree& tree) {
  // The builder lives only for this call; everything it makes is kept in `tree`.
  Builder b(bytes, text, tree);
  b.Run();
}

}  // namespace qr::html
