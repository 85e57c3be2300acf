# shellcheck shell=bash
# Sourced: which Windows build this machine's Wine runs, decided once and handed down through the
# environment. win32 (the 32-bit exe in a 32-bit prefix) wherever 32-bit code runs; win64 (the
# 64-bit exe under 64-bit Wine) where the kernel refuses 32-bit programs. QR_WINE_ARCH=win32|win64
# forces one. Sets QR_WINE_ARCH, QR_WINE_WHY, QR_WINE_LOADER, QR_WINE_SUFFIX (of prefix names) and
# QR_WIN_BUILD (build/<arch>);
# QR_WINE_ARCH=none when neither can run, with the reason in QR_WINE_WHY.
if [ -z "${QR_WINE_WHY:-}" ]; then
  _qr_wine32=/usr/lib/wine/wine
  _qr_wine64=/usr/lib/wine/wine64
  # The probe is the 32-bit loader itself: it needs no prefix and answers in a few milliseconds.
  if _qr_out=$("$_qr_wine32" --version 2>&1 </dev/null); then _qr_can32=1; else _qr_can32=0; fi
  if "$_qr_wine64" --version >/dev/null 2>&1 </dev/null; then _qr_can64=1; else _qr_can64=0; fi
  if [ ! -e "$_qr_wine32" ]; then
    _qr_no32="32-bit Wine is not installed"
  else
    _qr_no32="this machine cannot run 32-bit code ($_qr_wine32: ${_qr_out##*: })"
  fi
  case "${QR_WINE_ARCH:-}" in
    win32)
      QR_WINE_WHY="forced by QR_WINE_ARCH=win32"
      [ $_qr_can32 = 1 ] || { QR_WINE_ARCH=none; QR_WINE_WHY="QR_WINE_ARCH=win32 asked, but $_qr_no32"; } ;;
    win64)
      QR_WINE_WHY="forced by QR_WINE_ARCH=win64"
      [ $_qr_can64 = 1 ] || { QR_WINE_ARCH=none; QR_WINE_WHY="QR_WINE_ARCH=win64 asked, but 64-bit Wine ($_qr_wine64) does not run"; } ;;
    "")
      if [ $_qr_can32 = 1 ]; then
        QR_WINE_ARCH=win32; QR_WINE_WHY="this machine runs 32-bit code"
      elif [ $_qr_can64 = 1 ]; then
        QR_WINE_ARCH=win64; QR_WINE_WHY="$_qr_no32"
      else
        QR_WINE_ARCH=none; QR_WINE_WHY="neither 32-bit nor 64-bit Wine runs here: $_qr_no32; $_qr_wine64 does not run either"
      fi ;;
    *)
      # shellcheck disable=SC2089  # a message, never split into words
      QR_WINE_WHY="QR_WINE_ARCH must be win32 or win64, not '$QR_WINE_ARCH'"; QR_WINE_ARCH=none ;;
  esac
  unset _qr_out _qr_can32 _qr_can64 _qr_no32
  case "$QR_WINE_ARCH" in
    win32) QR_WINE_LOADER=$_qr_wine32 ;;
    win64) QR_WINE_LOADER=$_qr_wine64 ;;
    *) QR_WINE_LOADER= ;;
  esac
  unset _qr_wine32 _qr_wine64
  # Prefixes of the two kinds never mix: the 64-bit ones are named with this suffix.
  if [ "$QR_WINE_ARCH" = win64 ]; then QR_WINE_SUFFIX=64; else QR_WINE_SUFFIX=; fi
  # shellcheck disable=SC2090
  export QR_WINE_ARCH QR_WINE_WHY QR_WINE_LOADER QR_WINE_SUFFIX
  export QR_WIN_BUILD="build/$QR_WINE_ARCH"
fi

# One plain line naming what runs and why (the rig's callers print it once).
qr_wine_arch_line() {
  case "$QR_WINE_ARCH" in
    win32) echo "Wine: the 32-bit exe ($QR_WIN_BUILD) in a 32-bit prefix: $QR_WINE_WHY" ;;
    win64) echo "Wine: the 64-bit exe ($QR_WIN_BUILD) under 64-bit Wine: $QR_WINE_WHY" ;;
    *) echo "Wine: cannot run the Windows program here: $QR_WINE_WHY" ;;
  esac
}
