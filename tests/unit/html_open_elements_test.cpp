#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "html/dom_tree.h"
#include "html/open_elements.h"
#include "html/tags.h"

namespace qr::html {
namespace {

// Drives a stack from a line of words and answers questions about it in words, so each case
// below reads as a short page of operations.
class Script {
 public:
  // A tag name pushes it (node ids count the pushes from 0), "-" pops, "/x" pops until x,
  // "#n" pops to n elements, "~x,y" pops until the current element is x or y, "*" pops the
  // implied ends and "*x" does so stopping at x.
  void Run(const std::string& ops) {
    std::istringstream in(ops);
    for (std::string w; in >> w;) {
      if (w == "-") s_.Pop();
      else if (w[0] == '/') s_.PopUntil(Id(w.substr(1)));
      else if (w[0] == '#') s_.PopTo(std::stoul(w.substr(1)));
      else if (w[0] == '*') s_.PopImpliedEnds(w.size() > 1 ? Id(w.substr(1)) : kTextNode);
      else if (w[0] == '~') {
        std::vector<uint16_t> t;
        std::istringstream names(w.substr(1));
        for (std::string n; std::getline(names, n, ',');) t.push_back(Id(n));
        // The stack takes a braced list, as its caller writes them; three names are enough here.
        t.resize(3, kTextNode);
        s_.PopUntilCurrentIn({t[0], t[1], t[2]});
      } else s_.Push(pushes_++, Id(w));
    }
  }

  std::string Stack() const {
    std::string out;
    for (size_t i = 0; i < s_.Size(); ++i) {
      if (i) out += ' ';
      out += Name(s_.TagAt(i));
    }
    return out;
  }

  // "x:default|button|list|table" scope of x (1/0), "@x" topmost position of x ("-" when not
  // open), "select" select scope, "mode" the element deciding the insertion mode, "special>n"
  // whether a special element stands above position n, "nodes" the node ids bottom to top.
  std::string Ask(const std::string& questions) {
    std::istringstream in(questions);
    std::string out;
    for (std::string q; in >> q;) {
      if (!out.empty()) out += ' ';
      if (auto colon = q.find(':'); colon != std::string::npos) {
        std::string scope = q.substr(colon + 1);
        OpenElements::Scope s = scope == "default"  ? OpenElements::kDefault
                                : scope == "button" ? OpenElements::kButton
                                : scope == "list"   ? OpenElements::kList
                                                    : OpenElements::kTable;
        out += s_.InScope(Id(q.substr(0, colon)), s) ? "1" : "0";
      } else if (q[0] == '@') {
        uint16_t tag = Id(q.substr(1));
        out += s_.Open(tag) ? std::to_string(s_.LastPos(tag)) : "-";
      } else if (q == "select") {
        out += s_.InSelectScope() ? "1" : "0";
      } else if (q == "mode") {
        size_t at = s_.LastModePos();
        out += at == OpenElements::kNoPos ? "-" : Name(s_.TagAt(at));
      } else if (q.rfind("special>", 0) == 0) {
        out += s_.SpecialAbove(std::stoul(q.substr(8))) ? "1" : "0";
      } else if (q == "nodes") {
        for (size_t i = 0; i < s_.Size(); ++i) {
          if (i) out += ',';
          out += std::to_string(s_.NodeAt(i));
        }
      } else {
        ADD_FAILURE() << "unknown question " << q;
      }
    }
    return out;
  }

 private:
  // Known names map to their tags; others get ids from kFirstOtherTag on, as a page's would.
  uint16_t Id(const std::string& name) {
    uint16_t t = LookupTag(name);
    if (t != kFirstOtherTag) return t;
    for (size_t i = 0; i < others_.size(); ++i) {
      if (others_[i] == name) return static_cast<uint16_t>(kFirstOtherTag + i);
    }
    others_.push_back(name);
    return static_cast<uint16_t>(kFirstOtherTag + others_.size() - 1);
  }
  std::string Name(uint16_t tag) const {
    if (tag >= kFirstOtherTag) return others_[tag - kFirstOtherTag];
    std::string out;
    for (char16_t c : KnownTagName(tag)) out += static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    return out;
  }

  OpenElements s_;
  uint32_t pushes_ = 0;
  std::vector<std::string> others_;
};

struct Case {
  const char* name;
  const char* ops;
  const char* stack;
  const char* questions;
  const char* answers;
};

const Case kCases[] = {
    // The bottom element.
    {"html never pops", "html - - -", "html", "html:default @html", "1 0"},
    {"pop until an element that is not open stops at html", "html body div span /p", "html", "@div", "-"},
    {"pop to zero keeps html", "html body div #0", "html", "nodes", "0"},
    {"clearing to a context that is not open stops at html", "html body div ~table,template", "html", "mode", "html"},
    {"implied ends stop at html", "html *", "html", "", ""},
    {"bounds still hold after pops against html", "html - - body td", "html body td", "td:default td:table",
     "1 1"},

    // Positions.
    {"positions follow pops", "html body div div div - ", "html body div div", "@div @body", "3 1"},
    {"pop until takes the topmost of the tag", "html body div span div /div", "html body div span", "@div @span",
     "2 3"},
    {"last of a tag popped: not open", "html body div -", "html body", "@div div:default", "- 0"},
    {"node ids after pops and pushes", "html body a b - c /a d", "html body d", "nodes @d", "0,1,5 2"},
    {"pop to a size", "html body div p span #3", "html body div", "@p @span @div", "- - 2"},
    {"pop to a size larger than the stack", "html body div #9", "html body div", "", ""},

    // Default scope and its bounds.
    {"open, nothing between", "html body div p", "html body div p", "p:default p:button p:list p:table", "1 1 1 1"},
    {"not open", "html body div", "html body div", "p:default p:table @p", "0 0 -"},
    {"td bounds default scope", "html body p td", "html body p td", "p:default p:button p:list p:table",
     "0 0 0 1"},
    {"th bounds", "html body p th", "html body p th", "p:default", "0"},
    {"caption bounds", "html body p caption", "html body p caption", "p:default", "0"},
    {"marquee bounds", "html body p marquee", "html body p marquee", "p:default", "0"},
    {"object bounds", "html body p object", "html body p object", "p:default", "0"},
    {"applet bounds", "html body p applet", "html body p applet", "p:default", "0"},
    {"template bounds every scope", "html body p template", "html body p template",
     "p:default p:button p:list p:table", "0 0 0 0"},
    {"table bounds every scope", "html body p table", "html body p table", "p:default p:button p:list p:table",
     "0 0 0 0"},
    {"a bound is in its own scope", "html body td", "html body td", "td:default td:table", "1 1"},
    {"the upper of two is in scope over a bound", "html body p object p", "html body p object p",
     "p:default @p", "1 4"},
    {"popping the upper leaves the lower out of scope", "html body p object p /p", "html body p object",
     "p:default @p", "0 2"},
    {"popping the bound brings the element back", "html body p td -", "html body p", "p:default", "1"},
    {"div and span are no bounds", "html body p div span", "html body p div span", "p:default", "1"},

    // Button and list scopes add their own bounds.
    {"button bounds button scope only", "html body p button", "html body p button",
     "p:default p:button p:list button:button", "1 0 1 1"},
    {"ul bounds list scope only", "html body li ul", "html body li ul", "li:default li:button li:list ul:list",
     "1 1 0 1"},
    {"ol bounds list scope", "html body li ol", "html body li ol", "li:list", "0"},
    {"li inside its list is in list scope", "html body ul li div", "html body ul li div", "li:list", "1"},

    // Table scope: only html, table and template bound it.
    {"cells do not bound table scope", "html body table tbody tr td p", "html body table tbody tr td p",
     "tr:table tbody:table td:table p:table p:default", "1 1 1 1 1"},
    {"an inner table hides the outer row", "html table tr td table", "html table tr td table",
     "tr:table td:table table:table td:default", "0 0 1 0"},
    {"closing the inner table shows the outer row again", "html table tr td table tr /table",
     "html table tr td", "tr:table td:table @tr @table", "1 1 2 1"},

    // Select scope walks only options and groups.
    {"select under options and groups", "html body select optgroup option", "html body select optgroup option",
     "select", "1"},
    {"anything else ends the select scope", "html body select div option", "html body select div option",
     "select", "0"},
    {"options alone are no select", "html body option", "html body option", "select", "0"},

    // The element deciding the insertion mode.
    {"innermost cell decides", "html body table tbody tr td p", "html body table tbody tr td p", "mode", "td"},
    {"after the cell and row the table does", "html body table tr td - -", "html body table", "mode", "table"},
    {"select decides over what it holds", "html body table td select div", "html body table td select div",
     "mode", "select"},
    {"body when nothing else", "html body div", "html body div", "mode", "body"},

    // Special elements above a position (stray end tags stop at them).
    {"special above", "html body div span b", "html body div span b", "special>1 special>2 special>3", "1 0 0"},
    {"special popped", "html body div span p -", "html body div span", "special>2", "0"},

    // Popping helpers.
    {"clear to the row", "html body table tbody tr td p ~tr,template,html", "html body table tbody tr", "mode",
     "tr"},
    {"clear to a current element stays", "html body table ~table,template,html", "html body table", "", ""},
    {"implied ends", "html body ul li p *", "html body ul", "@li", "-"},
    {"implied ends stop at the given tag", "html body ul li p *li", "html body ul li", "@li", "3"},
    {"every implied end", "html body dd dt option optgroup rb rp rt rtc p *", "html body", "", ""},
    {"implied ends stop at anything else", "html body p div *", "html body p div", "", ""},

    // Names the reader does not know.
    {"unknown tags are open but bound nothing", "html body p x-a y-b", "html body p x-a y-b",
     "x-a:default y-b:list p:default @y-b", "1 1 1 4"},
    {"an unknown tag never pushed", "html body", "html body", "z-z:default @z-z", "0 -"},
};

TEST(HtmlOpenElements, TableOfCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Script s;
    s.Run(c.ops);
    EXPECT_EQ(s.Stack(), c.stack);
    EXPECT_EQ(s.Ask(c.questions), c.answers);
  }
}

// Deep unclosed tables, then unwound one at a time: every level's row and cell must come back
// into table scope at the right position, which a stale position list would get wrong.
TEST(HtmlOpenElements, DeepTablesUnwindLevelByLevel) {
  OpenElements s;
  s.Push(0, k_html);
  const size_t levels = 10000;
  uint32_t node = 1;
  for (size_t i = 0; i < levels; ++i) {
    s.Push(node++, k_table);
    s.Push(node++, k_tr);
    s.Push(node++, k_td);
  }
  for (size_t i = levels; i-- > 0;) {
    ASSERT_TRUE(s.InScope(k_td, OpenElements::kTable));
    ASSERT_FALSE(s.InScope(k_tr, OpenElements::kDefault));  // the cell bounds it
    ASSERT_EQ(s.LastPos(k_tr), 3 * i + 2);
    ASSERT_EQ(s.NodeAt(s.LastPos(k_table)), 3 * i + 1);
    s.PopUntil(k_table);
  }
  EXPECT_EQ(s.Size(), 1u);
  EXPECT_FALSE(s.Open(k_td));
  EXPECT_TRUE(s.InScope(k_html, OpenElements::kTable));
}

}  // namespace
}  // namespace qr::html
