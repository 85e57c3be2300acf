// Which system colours a static-coloured control of the form is drawn in. High-contrast themes
// pick text and background in pairs, so a text colour is only readable on its own partner.
#pragma once

namespace qr {

// System colour indices as Windows numbers them (COLOR_*).
inline constexpr int kSysColorWindow = 5, kSysColorWindowText = 8, kSysColorBtnFace = 15, kSysColorBtnText = 18;

enum class ColourKind {
  Label,        // a caption on the form's own surface
  ReadOnlyBox,  // an edit box that cannot be typed in (it asks for static colours too)
};

struct ControlColours {
  int text, background;  // system colour indices
  bool operator==(const ControlColours&) const = default;
};

ControlColours ColoursFor(ColourKind kind, bool highContrast);

}  // namespace qr
