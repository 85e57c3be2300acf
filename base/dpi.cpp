/*
 * Returns the first positive of three DPI sources, otherwise 96.
 */
#include "base/dpi.h"

#include <initializer_list>

namespace qr {

int ChooseDpi(int windowDpi, int monitorDpi, int screenDpi) {
  for (int dpi : {windowDpi, monitorDpi, screenDpi})
    if (dpi > 0) return dpi;
  return 96;
}

}  // namespace qr
