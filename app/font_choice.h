// Which installed face the form's fonts use: the program's own look where the Chinese fonts are
// installed, else a face that still shows Chinese (an English Windows may lack 宋体 and 黑体, and
// the font mapper's substitute for them may have no Chinese glyphs).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qr {

enum class FontRole {
  Form,    // labels, pickers, boxes: 宋体
  Result,  // the result box: 黑体
};

// `installed`: the faces that have the GB2312 character set, as the system names them (Chinese
// or English names). Returns the face to ask for.
std::u16string ChooseFontFace(FontRole role, const std::vector<std::u16string>& installed);

// Every name of the faces ChooseFontFace prefers, to ask the system for each by name: listing
// every face with Chinese glyphs costs milliseconds of the start. Where a role finds none of its
// faces among those (HasPreferredFaces false), the whole list is needed after all.
std::vector<std::u16string_view> PreferredFaceNames();
bool HasPreferredFaces(const std::vector<std::u16string>& installed);

}  // namespace qr
