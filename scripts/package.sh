#!/usr/bin/env bash
# Release artefacts in out/: the per-user NSIS installer and a portable zip holding the exe only.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/win32/QingheRide.exe ] || scripts/build.sh
mkdir -p out
makensis -V2 -DEXE_DIR="$PWD/build/win32" -DOUT_FILE="$PWD/out/QingheRide-setup.exe" installer/QingheRide.nsi
rm -f out/QingheRide-portable.zip
zip -j -q out/QingheRide-portable.zip build/win32/QingheRide.exe
ls -l out/QingheRide-setup.exe out/QingheRide-portable.zip
