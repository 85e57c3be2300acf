#!/usr/bin/env bash
# One command for a fresh Debian 12 machine: installs what is needed, builds the native, 32-bit and
# 64-bit Windows configurations, and runs every test (unit, tools, service, the deployment behind
# nginx, the exes' headers and manifests, then Windows end to end with whichever exe this
# machine's Wine runs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
scripts/lib/check-headers.sh
echo "== shell scripts (shellcheck)"
shellcheck -x -S warning scripts/*.sh scripts/lib/*.sh .ci/run
echo "== native tests (CTest)"
ctest --test-dir build/native --output-on-failure -j2
echo "== deployment: nginx in front of two service instances, under wrk and faults"
scripts/lib/deploy-test.sh
scripts/fuzz.sh 20
echo "== Windows exes"
python3 tests/release/check_exes.py build/win32/QingheRide.exe build/win64/QingheRide.exe
python3 tests/release/check_exes.py --service build/win32/service/qinghe-service.exe build/win64/service/qinghe-service.exe
echo "== release packages"
scripts/package.sh
echo "== Windows end-to-end tests under Wine"
# shellcheck source=scripts/lib/wine-arch.sh
source scripts/lib/wine-arch.sh
# The installer round trip runs the installer this rig can start: the 32-bit one, which picks
# the exe for the machine, or, where 32-bit code cannot run, the 64-bit-only one.
if [ "$QR_WINE_ARCH" = win64 ]; then setup=out/QingheRide-setup-x64.exe; else setup=out/QingheRide-setup.exe; fi
QR_SETUP_EXE="$PWD/$setup" scripts/e2e.sh
