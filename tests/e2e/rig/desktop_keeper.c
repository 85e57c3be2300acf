/* Keeps Wine's virtual desktop alive between test programs: Wine ends the desktop's process when
   no program is left in the prefix. It waits until the rig stops it. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show) {
  (void)instance; (void)previous; (void)command; (void)show;
  Sleep(INFINITE);
  return 0;
}
