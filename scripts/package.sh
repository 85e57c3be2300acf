#!/usr/bin/env bash
# Release artefacts in out/:
# - QingheRide-setup.exe: the per-user installer (32-bit, runs everywhere) with both exes; it
#   installs the 64-bit exe on 64-bit Windows and the 32-bit one elsewhere;
# - QingheRide-setup-x64.exe: the same installer built as a 64-bit program, with the 64-bit exe
#   alone, for 64-bit Windows that runs no 32-bit code;
# - QingheRide-portable.zip: x86/QingheRide.exe and x64/QingheRide.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/win32/QingheRide.exe ] && [ -f build/win64/QingheRide.exe ] || scripts/build.sh
mkdir -p out
dirs=(-DEXE_DIR32="$PWD/build/win32" -DEXE_DIR64="$PWD/build/win64")
makensis -V2 "${dirs[@]}" -DOUT_FILE="$PWD/out/QingheRide-setup.exe" installer/QingheRide.nsi
makensis -V2 "${dirs[@]}" -DX64_ONLY -DOUT_FILE="$PWD/out/QingheRide-setup-x64.exe" installer/QingheRide.nsi
stage=build/portable
rm -rf "$stage" out/QingheRide-portable.zip
mkdir -p "$stage/x86" "$stage/x64"
cp build/win32/QingheRide.exe "$stage/x86/"
cp build/win64/QingheRide.exe "$stage/x64/"
(cd "$stage" && zip -q -r ../../out/QingheRide-portable.zip x86 x64)
ls -l out/QingheRide-setup.exe out/QingheRide-setup-x64.exe out/QingheRide-portable.zip
