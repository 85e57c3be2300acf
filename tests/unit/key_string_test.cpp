#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "base/u16.h"
#include "search/key_string.h"

namespace qr {
namespace {

// Actions as a compact text: "v10" down, "^10" up (hex virtual key), other characters typed.
std::string Show(const std::vector<KeyAction>& actions) {
  std::string s;
  char buf[8];
  for (const auto& a : actions) {
    if (a.kind == KeyAction::Kind::Char) {
      s += Utf8(std::u16string(1, a.ch));
    } else {
      std::snprintf(buf, sizeof buf, "%c%X", a.kind == KeyAction::Kind::Down ? 'v' : '^', a.vk);
      s += std::string("[") + buf + "]";
    }
  }
  return s;
}

std::string Parsed(std::u16string_view keys) {
  auto result = ParseKeyString(keys);
  if (auto* error = std::get_if<KeyStringError>(&result)) return "error@" + std::to_string(error->position);
  return Show(std::get<std::vector<KeyAction>>(result));
}

TEST(KeyString, Syntax) {
  struct Case {
    const char16_t* keys;
    const char* actions;
  } cases[] = {
      {u"", ""},
      {u"abc", "abc"},
      {u"北京", "北京"},
      {u"^C", "[v11][v43][^43][^11]"},
      {u"^c", "[v11][v43][^43][^11]"},
      {u"a+b", "a[v10][v42][^42][^10]"},
      {u"+^%1", "[v10][v11][v12][v31][^31][^12][^11][^10]"},
      {u"+(ab)c", "[v10][v41][^41][v42][^42][^10]c"},
      {u"+(a^(b))", "[v10][v41][^41][v11][v42][^42][^11][^10]"},
      {u"x~y", "x[vD][^D]y"},
      {u"+~", "[v10][vD][^D][^10]"},
      {u"{ENTER}{tab}{F1}{F16}", "[vD][^D][v9][^9][v70][^70][v7F][^7F]"},
      {u"{BS}{BKSP}{BACKSPACE}{DEL}{DELETE}{ESC}", "[v8][^8][v8][^8][v8][^8][v2E][^2E][v2E][^2E][v1B][^1B]"},
      {u"{HOME}{END}{LEFT}{RIGHT}{UP}{DOWN}", "[v24][^24][v23][^23][v25][^25][v27][^27][v26][^26][v28][^28]"},
      {u"{INS}{INSERT}{PGUP}{PGDN}{BREAK}{CAPSLOCK}", "[v2D][^2D][v2D][^2D][v21][^21][v22][^22][v3][^3][v14][^14]"},
      {u"{NUMLOCK}{SCROLLLOCK}{PRTSC}{HELP}", "[v90][^90][v91][^91][v2C][^2C][v2F][^2F]"},
      {u"{ADD}{SUBTRACT}{MULTIPLY}{DIVIDE}", "[v6B][^6B][v6D][^6D][v6A][^6A][v6F][^6F]"},
      {u"%{F4}", "[v12][v73][^73][^12]"},
      {u"{x 3}", "xxx"},
      {u"{ENTER 2}", "[vD][^D][vD][^D]"},
      {u"+{TAB 2}", "[v10][v9][^9][v9][^9][^10]"},
      {u"{a 0}", ""},
      {u"{+}{^}{%}{~}{(}{)}{{}{}}{[}{]}", "+^%~(){}[]"},
      {u"{} 2}", "}}"},
      {u"[x]", "[x]"},
      // Unreadable: error with the position, never a crash.
      {u"{", "error@0"},
      {u"{}", "error@0"},
      {u"ab{ENTER", "error@2"},
      {u"{NOPE}", "error@0"},
      {u"{F0}", "error@0"},
      {u"{F17}", "error@0"},
      {u"{x y}", "error@0"},
      {u"{x 1001}", "error@0"},
      {u"a}", "error@1"},
      {u"(ab", "error@3"},
      {u"ab)", "error@2"},
      {u"^", "error@1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parsed(c.keys), c.actions) << Utf8(c.keys);
}

TEST(KeyString, DeepNestingIsAnErrorNotACrash) {
  std::u16string deep(100000, u'(');
  EXPECT_TRUE(std::holds_alternative<KeyStringError>(ParseKeyString(deep)));
  std::u16string ok = std::u16string(10, u'(') + u"a" + std::u16string(10, u')');
  EXPECT_EQ(Parsed(ok), "a");
}

TEST(LiteralKeys, TypesTextAsItStands) {
  EXPECT_EQ(Show(LiteralKeys(u"a+b")), "a+b");
  EXPECT_EQ(Show(LiteralKeys(u"~^C(x){y}")), "~^C(x){y}");
  EXPECT_EQ(Show(LiteralKeys(u"1\r\n2\n3\r4\t5")), "1[vD][^D]2[vD][^D]3[vD][^D]4[v9][^9]5");
  EXPECT_EQ(Show(LiteralKeys(u"天安门")), "天安门");
}

// Clipboard text used to be read as key syntax, so a copied "%{F4}" closed the window in front.
TEST(LiteralKeys, ClipboardTextCannotPressAltF4) {
  const auto actions = LiteralKeys(u"%{F4}");
  ASSERT_EQ(actions.size(), 5u);
  for (const auto& a : actions) {
    EXPECT_EQ(a.kind, KeyAction::Kind::Char);
    EXPECT_NE(a.vk, 0x12);  // Alt
    EXPECT_NE(a.vk, 0x73);  // F4
  }
  EXPECT_EQ(Show(actions), "%{F4}");
}

}  // namespace
}  // namespace qr
