# shellcheck shell=bash
# Sourced by the Wine scripts: the project's own prefix in build/, quiet, with no Mono/Gecko
# prompts, and an X display of its own (a free number, kept in the rig folder while the rig is up).
# The prefix matches the build this machine runs (scripts/lib/wine-arch.sh): build/wineprefix (32-bit)
# or build/wineprefix64 (64-bit). QR_DISPLAY=:N uses an existing display instead (the user's);
# QR_WINEPREFIX/QR_RIG_DIR relocate.
_qr_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export QR_ROOT="$_qr_root"
source "$_qr_root/scripts/lib/wine-arch.sh"
export WINEPREFIX="${QR_WINEPREFIX:-$_qr_root/build/wineprefix$QR_WINE_SUFFIX}"
# The rig's state (PIDs, display) belongs to its prefix: two rigs in two prefixes never mix.
if [ "$WINEPREFIX" = "$_qr_root/build/wineprefix$QR_WINE_SUFFIX" ]; then
  export QR_RIG_DIR="${QR_RIG_DIR:-$_qr_root/build/rig$QR_WINE_SUFFIX}"
else
  export QR_RIG_DIR="${QR_RIG_DIR:-$WINEPREFIX-rig}"
fi
if [ "$QR_WINE_ARCH" = win64 ]; then
  # Debian's `wine` and its tool wrappers (wineboot, winepath) start the 32-bit loader whenever
  # wine32 is installed, even where it cannot run: shims that call the 64-bit loader come first.
  export WINEARCH=win64 WINELOADER="$QR_WINE_LOADER"
  _qr_shims="$_qr_root/build/wine64-bin"
  if [ ! -x "$_qr_shims/winepath" ]; then
    mkdir -p "$_qr_shims"
    printf '#!/bin/sh\nexec "%s" "$@"\n' "$QR_WINE_LOADER" >"$_qr_shims/wine"
    for _qr_tool in wineboot winepath winedbg regedit; do
      printf '#!/bin/sh\nexec "%s" %s.exe "$@"\n' "$QR_WINE_LOADER" "$_qr_tool" >"$_qr_shims/$_qr_tool"
    done
    chmod +x "$_qr_shims"/*
    unset _qr_tool
  fi
  case ":$PATH:" in *":$_qr_shims:"*) ;; *) export PATH="$_qr_shims:$PATH" ;; esac
  unset _qr_shims
else
  export WINEARCH=win32
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$QR_RIG_DIR"

_qr_display_free() {
  [ ! -e "/tmp/.X$1-lock" ] && [ ! -e "/tmp/.X11-unix/X$1" ]
}

if [ -n "${QR_DISPLAY:-}" ]; then
  export DISPLAY="$QR_DISPLAY"
elif [ -s "$QR_RIG_DIR/display" ]; then
  DISPLAY="$(cat "$QR_RIG_DIR/display")"
  export DISPLAY
else
  for _qr_n in $(seq 91 199); do
    if _qr_display_free "$_qr_n"; then break; fi
  done
  export DISPLAY=":$_qr_n"
  unset _qr_n
fi
unset _qr_root
