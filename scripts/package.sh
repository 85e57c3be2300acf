#!/usr/bin/env bash
# Release artefacts in out/:
# - QingheRide-setup.exe: the per-user installer (32-bit, runs everywhere) with both exes; it
#   installs the 64-bit exe on 64-bit Windows and the 32-bit one elsewhere;
# - QingheRide-setup-x64.exe: the same installer built as a 64-bit program, with the 64-bit exe
#   alone, for 64-bit Windows that runs no 32-bit code;
# - QingheRide-portable.zip: x86/ and x64/, each with QingheRide.exe, the bus-route service
#   qinghe-service.exe, its sample cities in data/ and the user's guide 使用说明.txt.
# Every package carries the service beside the program (README: "The service on Windows").
set -euo pipefail
cd "$(dirname "$0")/.."
for f in build/win32/QingheRide.exe build/win64/QingheRide.exe \
         build/win32/service/qinghe-service.exe build/win64/service/qinghe-service.exe; do
  [ -f "$f" ] || { scripts/build.sh; break; }
done
mkdir -p out build/package
# The user's guide as Notepad reads it on every Windows: UTF-8 with its mark, CR LF.
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' docs/guide-zh.txt; } >build/package/guide.txt
dirs=(-DEXE_DIR32="$PWD/build/win32" -DEXE_DIR64="$PWD/build/win64" -DSERVICE_DATA="$PWD/service/data"
      -DGUIDE="$PWD/build/package/guide.txt")
makensis -V2 "${dirs[@]}" -DOUT_FILE="$PWD/out/QingheRide-setup.exe" installer/QingheRide.nsi
makensis -V2 "${dirs[@]}" -DX64_ONLY -DOUT_FILE="$PWD/out/QingheRide-setup-x64.exe" installer/QingheRide.nsi
stage=build/portable
rm -rf "$stage" out/QingheRide-portable.zip
mkdir -p "$stage/x86" "$stage/x64"
for arch in x86:win32 x64:win64; do
  cp "build/${arch#*:}/QingheRide.exe" "build/${arch#*:}/service/qinghe-service.exe" "$stage/${arch%%:*}/"
  mkdir -p "$stage/${arch%%:*}/data"
  cp service/data/*.txt "$stage/${arch%%:*}/data/"
  cp build/package/guide.txt "$stage/${arch%%:*}/使用说明.txt"
done
# Python's zip marks names as UTF-8 (使用说明.txt), which Windows' own unpacking reads as such.
python3 - "$stage" out/QingheRide-portable.zip <<'PY'
import os, sys, zipfile
stage, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for top in ("x86", "x64"):
        for folder, _, files in sorted(os.walk(os.path.join(stage, top))):
            for f in sorted(files):
                path = os.path.join(folder, f)
                z.write(path, os.path.relpath(path, stage))
PY
ls -l out/QingheRide-setup.exe out/QingheRide-setup-x64.exe out/QingheRide-portable.zip
