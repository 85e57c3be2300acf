// Which installed face the form's fonts use: the program's own look where the Chinese fonts are
// installed, else a face that still shows Chinese (an English Windows may lack 宋体 and 黑体, and
// the font mapper's substitute for them may have no Chinese glyphs).
#pragma once
#include <string>
#include <vector>

namespace qr {

enum class FontRole {
  Form,    // labels, pickers, boxes: 宋体
  Result,  // the result box: 黑体
};

// `installed`: the faces that have the GB2312 character set, as the system names them (Chinese
// or English names). Returns the face to ask for.
std::u16string ChooseFontFace(FontRole role, const std::vector<std::u16string>& installed);

}  // namespace qr
