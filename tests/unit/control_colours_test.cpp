/*
 * Checks which system colour pair each kind of control gets, with high contrast on and off.
 */
#include <gtest/gtest.h>

#include "app/control_colours.h"

namespace qr {
namespace {

// High contrast moves only the read-only box's background from the button face to the window
// colour; labels keep the same pair.
TEST(ControlColours, TextIsAlwaysPairedWithItsOwnBackground) {
  struct Case {
    ColourKind kind;
    bool highContrast;
    ControlColours expected;
  } cases[] = {
      {ColourKind::Label, false, {kSysColorBtnText, kSysColorBtnFace}},
      {ColourKind::Label, true, {kSysColorBtnText, kSysColorBtnFace}},
      {ColourKind::ReadOnlyBox, false, {kSysColorWindowText, kSysColorBtnFace}},
      {ColourKind::ReadOnlyBox, true, {kSysColorWindowText, kSysColorWindow}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColoursFor(c.kind, c.highContrast), c.expected)
        << static_cast<int>(c.kind) << " high contrast " << c.highContrast;
}

}  // namespace
}  // namespace qr
