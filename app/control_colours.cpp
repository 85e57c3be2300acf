#include "app/control_colours.h"

namespace qr {

ControlColours ColoursFor(ColourKind kind, bool highContrast) {
  if (kind == ColourKind::Label) return {kSysColorBtnText, kSysColorBtnFace};
  // Windows' own read-only box puts window text on the button face, which a high-contrast theme
  // need not keep readable; there the box is drawn as a document.
  if (highContrast) return {kSysColorWindowText, kSysColorWindow};
  return {kSysColorWindowText, kSysColorBtnFace};
}

}  // namespace qr
