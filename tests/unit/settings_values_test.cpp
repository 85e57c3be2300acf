/*
 * Checks the pure helpers behind the saved settings: the order and defaults of the keys, how a
 * stored text becomes a list index, how a value is cut to a byte limit under a code page, how a
 * leading UTF-8 mark is handled, and which host values pass.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/iconv_codec.h"
#include "base/u16.h"
#include "settings/settings_values.h"

namespace qr {
namespace {

TEST(SettingsValues, KeysDefaultsAndOrder) {
  std::u16string restored, saved;
  // Each key is paired with its default. The restore order starts with type, while the save order
  // starts with province and city.
  for (const auto& s : RestoreOrder()) restored += std::u16string(s.name) + u"=" + std::u16string(s.defaultValue) + u";";
  for (const auto& s : SaveOrder()) saved += std::u16string(s.name) + u";";
  EXPECT_EQ(restored, u"type=0;start=;stop=;province=0;city=0;");
  EXPECT_EQ(saved, u"province;city;type;start;stop;");
  // Every saved key except start and stop holds a list index.
  for (const auto& s : SaveOrder())
    EXPECT_EQ(s.isIndex, s.key != SettingKey::Start && s.key != SettingKey::Stop) << Utf8(s.name);
}

TEST(SettingsValues, ToListIndex) {
  struct Case {
    const char16_t* text;
    int count;
    // An empty optional means the text is rejected.
    std::optional<int> index;
  } cases[] = {
      {u"0", 3, 0},        {u"2", 3, 2},          {u"1.5", 3, 2},        {u"2.5", 3, 2},
      {u"0.5", 3, 0},      {u"-1", 3, -1},        {u" 1 ", 3, 1},        {u"\t1", 3, 1},
      {u"", 3, {}},        {u" ", 3, {}},         {u"abc", 3, {}},       {u"1x", 3, {}},
      {u"3", 3, {}},       {u"5", 3, {}},         {u"40", 28, {}},       {u"-2", 3, {}},
      {u"-1.5", 3, {}},    {u"32767", 32768, 32767}, {u"32768", 40000, {}}, {u"-32769", 3, {}},
      {u"-1", 0, -1},      {u"0", 0, {}},
  };
  // Halves round to even (1.5 and 2.5 both give 2, 0.5 gives 0). Surrounding blanks are allowed.
  // -1 passes even with no entries, but other negatives and fractions below zero do not. Values
  // must stay below the count, and 32768 fails even with 40000 entries.
  for (const auto& c : cases) EXPECT_EQ(ToListIndex(c.text, c.count), c.index) << Utf8(c.text);
}

TEST(SettingsValues, CutValueBytesKeepsWholeCharacters) {
  IconvCodePage gbk("GBK");
  const std::string text = EncodeGbk(u"a北京");  // 1 + 2 + 2 bytes
  ASSERT_EQ(text.size(), 5u);
  EXPECT_EQ(CutValueBytes(text, 5, gbk), text);
  // A GBK character is never split: four bytes keep "a北", and two keep only "a".
  EXPECT_EQ(CutValueBytes(text, 4, gbk), EncodeGbk(u"a北"));
  EXPECT_EQ(CutValueBytes(text, 2, gbk), "a");
  EXPECT_EQ(CutValueBytes(text, 0, gbk), "");
  const std::string longText(400, 'x');
  // Single-byte text is cut to exactly the limit.
  EXPECT_EQ(CutValueBytes(longText, kProfileBufferBytes - 1, gbk).size(), 299u);
}

TEST(SettingsValues, Utf8MarkIsDroppedAndTheTextMovedToTheCodePage) {
  IconvCodePage gbk("GBK"), latin("WINDOWS-1252");
  const std::string mark = "\xEF\xBB\xBF";
  const std::string file = "[system]\r\nstart=" + Utf8(u"天安门") + "\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    const CodePage& codePage;
    // nullopt means there was no mark and the bytes need no change.
    std::optional<std::string> expected;
  } cases[] = {
      {"no mark: untouched", file, gbk, std::nullopt},
      {"mark alone", mark, gbk, ""},
      {"ASCII after the mark", mark + "[system]\r\ntype=1\r\n", latin, "[system]\r\ntype=1\r\n"},
      {"Chinese into GBK", mark + file, gbk, "[system]\r\nstart=" + EncodeGbk(u"天安门") + "\r\n"},
      {"Latin into 1252", mark + "start=Caf\xC3\xA9", latin, "start=Caf\xE9"},
      // Text the code page cannot hold, or that is not UTF-8 at all, keeps its bytes.
      {"Chinese under 1252", mark + file, latin, file},
      {"not UTF-8", mark + "start=\xB1\xB1", gbk, "start=\xB1\xB1"},
      {"mark twice", mark + mark + "x", gbk, mark + "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutUtf8Mark(c.bytes, c.codePage), c.expected) << c.name;
}

TEST(SettingsValues, HostValues) {
  for (const char16_t* ok : {u"127.0.0.1", u"127.0.0.1:18432", u"bus.example-1.cn", u"h:1", u"h:65535"})
    EXPECT_TRUE(IsValidHostValue(ok)) << Utf8(ok);
  // The port must be 1 to 65535 and digits only. Spaces, a path, a query, a user part and
  // non-ASCII names all fail.
  for (const char16_t* bad : {u"", u":80", u"h:", u"h:0", u"h:65536", u"h:8a", u"h:1:2", u"a b",
                              u"h/x", u"h?x", u"user@h", u"北京.cn", u"h:123456"})
    EXPECT_FALSE(IsValidHostValue(bad)) << Utf8(bad);
}

}  // namespace
}  // namespace qr
