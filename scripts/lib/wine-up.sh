#!/usr/bin/env bash
# Brings the Wine rig up, unattended: Xvfb (unless QR_DISPLAY names a display), the prefix (booted
# once, reused after; 32- or 64-bit as scripts/lib/wine-arch.sh decides), a persistent wineserver and Wine's virtual desktop "shell" with its taskbar
# and notification area. Every process started is remembered in build/rig/*.pid for wine-down.sh.
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"
rig="$QR_RIG_DIR"
qr_wine_arch_line
if [ "$QR_WINE_ARCH" = none ]; then
  echo "wine-up: no Wine that runs on this machine; the Windows program cannot be run or tested here" >&2
  exit 1
fi

alive() { [ -s "$rig/$1.pid" ] && kill -0 "$(head -n1 "$rig/$1.pid")" 2>/dev/null; }

start_xvfb() {
  local n
  for _ in 1 2 3 4 5; do
    n="${DISPLAY#:}"
    Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$rig/xvfb.log" 2>&1 &
    echo $! >"$rig/xvfb.pid"
    for _ in $(seq 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && { echo "$DISPLAY" >"$rig/display"; return 0; }
      kill -0 "$(cat "$rig/xvfb.pid")" 2>/dev/null || break
      sleep 0.05
    done
    # Lost the number to someone else: take the next free one.
    kill "$(cat "$rig/xvfb.pid")" 2>/dev/null || true
    rm -f "$rig/xvfb.pid"
    n=$((n + 1)); while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    export DISPLAY=":$n"
  done
  echo "wine-up: could not start Xvfb" >&2; return 1
}

if [ -z "${QR_DISPLAY:-}" ]; then
  alive xvfb || start_xvfb
else
  echo "$DISPLAY" >"$rig/display"
fi

if [ ! -f "$WINEPREFIX/.qr-ready" ]; then
  echo "wine-up: booting $WINEARCH prefix $WINEPREFIX (once, 15-40 s)"
  t0=$(date +%s)
  wineboot -i >/dev/null 2>&1
  wineserver -w
  # Wine draws the frames (no window-manager waits); the desktop "shell" has a taskbar; CJK glyphs
  # under code pages other than 936 come through font links to the WenQuanYi font.
  cat >"$rig/prefix.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="shell"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"shell"="1280x800"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]
"Tahoma"=hex(7):77,00,71,00,79,00,2d,00,6d,00,69,00,63,00,72,00,6f,00,68,00,65,00,69,00,2e,00,74,00,74,00,63,00,2c,00,57,00,65,00,6e,00,51,00,75,00,61,00,6e,00,59,00,69,00,20,00,4d,00,69,00,63,00,72,00,6f,00,20,00,48,00,65,00,69,00,00,00,00,00
REG
  for face in "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI" "SimSun" "Arial"; do
    sed -n '/^"Tahoma"=/s/^"Tahoma"/"'"$face"'"/p' "$rig/prefix.reg" >>"$rig/prefix.reg.tail"
  done
  cat "$rig/prefix.reg.tail" >>"$rig/prefix.reg"; rm -f "$rig/prefix.reg.tail"
  wine regedit /S "$(winepath -w "$rig/prefix.reg")" >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.qr-ready"
  echo "wine-up: prefix ready in $(( $(date +%s) - t0 )) s"
fi

if ! alive wineserver; then
  # Foreground (-f) so its PID is the server's; persistent (-p) so each program starts warm.
  wineserver -f -p >/dev/null 2>&1 &
  echo $! >"$rig/wineserver.pid"
fi

# Wine ends its desktop when no program is left in the prefix, so the desktop is started with a
# small keeper program inside it. `wine explorer` only launches the desktop's explorer.exe processes;
# they and the keeper are found among this prefix's processes so wine-down.sh stops them by PID.
keeper="$rig/desktop_keeper.exe"
if [ ! -f "$keeper" ]; then
  if [ "$QR_WINE_ARCH" = win64 ]; then cc=x86_64-w64-mingw32-gcc; else cc=i686-w64-mingw32-gcc; fi
  "$cc" -O2 -mwindows -static -o "$keeper" "$QR_ROOT/tests/e2e/rig/desktop_keeper.c"
fi
prefix_pids() {  # PIDs of processes of this prefix whose command line matches $1
  local p
  for p in $(pgrep -f "$1" || true); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
  return 0
}
if ! alive keeper; then
  wine explorer /desktop=shell,1280x800 "$(winepath -w "$keeper")" </dev/null >/dev/null 2>&1 &
  echo $! >"$rig/desktop-launcher.pid"
  for _ in $(seq 200); do
    pid=$(prefix_pids '^[A-Z]:[^ ]*desktop_keeper\.exe' | head -n1)
    [ -n "$pid" ] && { echo "$pid" >"$rig/keeper.pid"; break; }
    sleep 0.05
  done
  alive keeper || { echo "wine-up: Wine's desktop did not start" >&2; exit 1; }
  sleep 0.5  # the taskbar draws
  prefix_pids '^[A-Z]:[^ ]*explorer\.exe /desktop' >"$rig/desktop.pid"
fi
echo "wine-up: DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX"
