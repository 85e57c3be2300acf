// Names that screen readers announce for controls whose visible label is a separate static
// control (the form's labels lie under the boxes in the stacking order, so a reader cannot take a
// box's name from the label before it). Set through the system's accessibility property service.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

#include "win/handles_win.h"

struct IAccPropServices;

namespace qr {

class AccessibleNames {
 public:
  // Makes the service; where it cannot be made (an old or reduced system) every Set does nothing.
  AccessibleNames();
  ~AccessibleNames();
  AccessibleNames(const AccessibleNames&) = delete;
  AccessibleNames& operator=(const AccessibleNames&) = delete;

  // The name of `control`'s client object from now on; true when the service took it.
  bool Set(HWND control, const std::wstring& name);

 private:
  std::optional<OleScope> ole_;
  ComRef<IAccPropServices> service_;
};

}  // namespace qr
