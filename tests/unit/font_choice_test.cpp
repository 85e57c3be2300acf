/*
 * Checks the face chosen for the form and the result text against several installed font lists,
 * and that asking the system only for the preferred names, with a fall back to the whole list,
 * picks the same faces.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "app/font_choice.h"

namespace qr {
namespace {

TEST(FontChoice, TheProgramsFacesFirstThenYaHeiThenAnyChineseFace) {
  using Faces = std::vector<std::u16string>;
  // Names starting with '@' are the vertical variants of a face; the cases expect them never to be
  // chosen.
  const Faces chinese{u"@宋体", u"宋体", u"黑体", u"微软雅黑", u"Microsoft YaHei UI"};
  const Faces chineseInEnglish{u"SimSun", u"SimHei", u"NSimSun", u"Microsoft YaHei"};
  const Faces englishWindows{u"@Microsoft YaHei UI", u"Microsoft YaHei", u"Microsoft YaHei UI"};
  const Faces yaHeiOnly{u"Microsoft YaHei"};
  const Faces wine{u"@WenQuanYi Micro Hei", u"WenQuanYi Micro Hei"};
  const Faces verticalOnly{u"@Some Face"};
  struct Case {
    const char* name;
    Faces installed;
    // form and result are the expected faces for the two roles from that installed list.
    std::u16string form, result;
  } cases[] = {
      {"Chinese Windows", chinese, u"宋体", u"黑体"},
      {"names listed in English, any case", {u"simsun", u"SIMHEI"}, u"simsun", u"SIMHEI"},
      {"English names", chineseInEnglish, u"SimSun", u"SimHei"},
      {"English Windows without the supplemental fonts", englishWindows, u"Microsoft YaHei UI", u"Microsoft YaHei"},
      {"YaHei without its UI face", yaHeiOnly, u"Microsoft YaHei", u"Microsoft YaHei"},
      {"another Chinese face", wine, u"WenQuanYi Micro Hei", u"WenQuanYi Micro Hei"},
      {"vertical faces only", verticalOnly, u"宋体", u"黑体"},
      {"nothing listed", {}, u"宋体", u"黑体"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseFontFace(FontRole::Form, c.installed), c.form) << c.name;
    EXPECT_EQ(ChooseFontFace(FontRole::Result, c.installed), c.result) << c.name;
    // The start asks only for the preferred names, and for the whole list where a role finds none:
    // the choice must come out the same as from the whole list.
    Faces asked;
    // This mirrors the by-name query made at start-up: it keeps the installed faces that match a
    // preferred name, ignoring case.
    for (const std::u16string& f : c.installed)
      for (std::u16string_view name : PreferredFaceNames())
        if (f.size() == name.size() && std::equal(f.begin(), f.end(), name.begin(), [](char16_t x, char16_t y) {
              // Adding 32 lowers only ASCII A to Z, so Chinese names are compared exactly.
              return (x >= u'A' && x <= u'Z' ? x + 32 : x) == (y >= u'A' && y <= u'Z' ? y + 32 : y);
            }))
          asked.push_back(f);
    // When the by-name list holds no preferred face, the choice is made from the whole installed
    // list instead.
    const Faces& used = HasPreferredFaces(asked) ? asked : c.installed;
    EXPECT_EQ(ChooseFontFace(FontRole::Form, used), c.form) << c.name << " (asked by name)";
    EXPECT_EQ(ChooseFontFace(FontRole::Result, used), c.result) << c.name << " (asked by name)";
  }
}

}  // namespace
}  // namespace qr
