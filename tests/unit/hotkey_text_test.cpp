/*
 * Checks ParseHotkeyText, which reads a hotkey text such as "CTRL+Q, " into a modifier sum and a
 * key code. It returns nullopt when there is nothing to register. The worked table fixes the edge
 * cases: case-sensitive names, no trimming, the F-number arithmetic with even rounding and range
 * limits, and use of only the first comma-separated entry. Further tests cover a non-ASCII key,
 * which needs a code page, and modifier names passed in by the caller.
 */
#include <gtest/gtest.h>

#include <optional>

#include "base/iconv_codec.h"
#include "base/u16.h"
#include "shell/hotkey_text.h"

namespace qr {
namespace {

TEST(HotkeyText, WorkedExamples) {
  struct Case {
    const char16_t* text;
    // A spec has a value only when the text yields a key within the int16 range. An empty key or
    // an out-of-range F number gives nullopt.
    std::optional<HotkeySpec> spec;  // nullopt: nothing to register
  } cases[] = {
      {u"CTRL+Q, ", HotkeySpec{2, 81}},
      {u"CTRL+W, ", HotkeySpec{2, 87}},
      {u"ALT+SHIFT+F5", HotkeySpec{5, 116}},
      {u"CTRL+q", HotkeySpec{2, 113}},      // lowercase code = F2
      {u"F", HotkeySpec{0, 111}},
      {u"F12", HotkeySpec{0, 123}},
      {u"F24", HotkeySpec{0, 135}},
      {u"F1.5", HotkeySpec{0, 112}},        // 112.5 → even
      {u"F2.5", HotkeySpec{0, 114}},
      {u"F1 2", HotkeySpec{0, 123}},        // blanks dropped
      {u"FX", HotkeySpec{0, 111}},
      {u"F&H10", HotkeySpec{0, 127}},
      {u"F&O10", HotkeySpec{0, 119}},
      {u"F1E1", HotkeySpec{0, 121}},
      {u"F1D1", HotkeySpec{0, 121}},
      {u"F-112", HotkeySpec{0, -1}},
      {u"Ctrl+Q", HotkeySpec{0, 81}},       // names are case-sensitive
      {u"CTRL + Q", HotkeySpec{0, 32}},     // nothing trimmed: key is the blank
      {u"Q", HotkeySpec{0, 81}},
      {u"CTRL+Quit", HotkeySpec{2, 81}},
      {u"CTRL+Find", HotkeySpec{2, 111}},
      {u"CTRL+CTRL+Q", HotkeySpec{4, 81}},  // added, not OR-ed
      {u"SHIFT+CTRL+ALT+1", HotkeySpec{7, 49}},
      {u"CTRL+Q,ALT+W", HotkeySpec{2, 81}},
      {u"++Q", HotkeySpec{0, 81}},
      {u"", std::nullopt},
      {u",CTRL+Q", std::nullopt},
      {u"CTRL+", std::nullopt},
      {u"CTRL+F40000", std::nullopt},
      {u"F32656", HotkeySpec{0, 32767}},
      {u"F32657", std::nullopt},
      {u"F-32879", HotkeySpec{0, -32768}},
      {u"F1E400", std::nullopt},
  };
  // The names are fetched once and reused for every case.
  const ModifierNames names = DefaultModifierNames();
  for (const auto& c : cases) {
    auto got = ParseHotkeyText(c.text, names);
    // Presence is asserted first, so that c.spec is read only when both sides hold a value.
    ASSERT_EQ(got.has_value(), c.spec.has_value()) << Utf8(c.text);
    if (got) {
      EXPECT_EQ(got->modifiers, c.spec->modifiers) << Utf8(c.text);
      EXPECT_EQ(got->key, c.spec->key) << Utf8(c.text);
    }
  }
}

TEST(HotkeyText, NonAsciiKeyFollowsTheCodePage) {
  IconvCodePage gbk("GBK");
  // The key's code-page bytes B1 B1 make the key value, read as a signed 16-bit number.
  auto spec = ParseHotkeyText(u"CTRL+北", DefaultModifierNames(), &gbk);  // GBK B1 B1
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->key, static_cast<int16_t>(0xB1B1));
  // With no code page given, a non-ASCII key cannot be coded, so nothing is returned.
  EXPECT_FALSE(ParseHotkeyText(u"CTRL+北", DefaultModifierNames()));
}

TEST(HotkeyText, UsesTheGivenNames) {
  // The given strings take the place of the default words. The sum for C+A is checked, not each
  // modifier's value.
  ModifierNames names{u"S", u"C", u"A"};
  auto spec = ParseHotkeyText(u"C+A+X", names);
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->modifiers, 3u);
}

}  // namespace
}  // namespace qr
