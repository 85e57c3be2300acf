# Sourced by the Wine scripts: the project's own 32-bit prefix in build/, quiet, with no Mono/Gecko
# prompts, and an X display of its own (a free number, kept in build/rig/display while the rig is up).
# QR_DISPLAY=:N uses an existing display instead (the user's); QR_WINEPREFIX/QR_RIG_DIR relocate.
_qr_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QR_ROOT="$_qr_root"
export WINEPREFIX="${QR_WINEPREFIX:-$_qr_root/build/wineprefix}"
# The rig's state (PIDs, display) belongs to its prefix: two rigs in two prefixes never mix.
if [ "$WINEPREFIX" = "$_qr_root/build/wineprefix" ]; then
  export QR_RIG_DIR="${QR_RIG_DIR:-$_qr_root/build/rig}"
else
  export QR_RIG_DIR="${QR_RIG_DIR:-$WINEPREFIX-rig}"
fi
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$QR_RIG_DIR"

_qr_display_free() {
  [ ! -e "/tmp/.X$1-lock" ] && [ ! -e "/tmp/.X11-unix/X$1" ]
}

if [ -n "${QR_DISPLAY:-}" ]; then
  export DISPLAY="$QR_DISPLAY"
elif [ -s "$QR_RIG_DIR/display" ]; then
  export DISPLAY="$(cat "$QR_RIG_DIR/display")"
else
  for _qr_n in $(seq 91 199); do
    if _qr_display_free "$_qr_n"; then break; fi
  done
  export DISPLAY=":$_qr_n"
  unset _qr_n
fi
unset _qr_root
