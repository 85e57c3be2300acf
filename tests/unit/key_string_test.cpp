#include <gtest/gtest.h>

#include <cstdio>
#include <string>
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
