#include "app/font_choice.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace qr {
namespace {

// The system lists a face under the user's language's name, so a face comes with each of its names.
using Face = std::initializer_list<std::u16string_view>;

bool SameName(std::u16string_view a, std::u16string_view b) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

const Face kSimSun{u"宋体", u"SimSun"}, kSimHei{u"黑体", u"SimHei"};
const Face kYaHeiUi{u"Microsoft YaHei UI"}, kYaHei{u"微软雅黑", u"Microsoft YaHei"};
// The program's look first; YaHei comes with every Windows from 7 on.
const Face* const kForm[] = {&kSimSun, &kYaHeiUi, &kYaHei};
const Face* const kResult[] = {&kSimHei, &kYaHei, &kYaHeiUi};

const std::u16string* Preferred(FontRole role, const std::vector<std::u16string>& installed) {
  const auto& preferred = role == FontRole::Form ? kForm : kResult;
  for (const Face* face : preferred)
    for (std::u16string_view name : *face)
      for (const std::u16string& f : installed)
        if (SameName(f, name)) return &f;
  return nullptr;
}

}  // namespace

std::vector<std::u16string_view> PreferredFaceNames() {
  std::vector<std::u16string_view> names;
  for (const auto* faces : {&kForm, &kResult})
    for (const Face* face : *faces)
      for (std::u16string_view name : *face)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  return names;
}

bool HasPreferredFaces(const std::vector<std::u16string>& installed) {
  return Preferred(FontRole::Form, installed) && Preferred(FontRole::Result, installed);
}

std::u16string ChooseFontFace(FontRole role, const std::vector<std::u16string>& installed) {
  if (const std::u16string* f = Preferred(role, installed)) return *f;
  // Any face with Chinese glyphs, but not a vertical one ("@" faces lie on their side).
  for (const std::u16string& f : installed)
    if (!f.empty() && f[0] != u'@') return f;
  // Nothing listed (the listing failed): the program's own face, left to the font mapper.
  return std::u16string(*(role == FontRole::Form ? kForm : kResult)[0]->begin());
}

}  // namespace qr
