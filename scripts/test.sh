#!/usr/bin/env bash
# One command for a fresh Debian 12 machine: installs what is needed, builds the native and the
# 32-bit Windows configurations, and runs every test (unit, tools, service, then Windows end to end).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
scripts/check-headers.sh
echo "== native tests (CTest)"
ctest --test-dir build/native --output-on-failure -j2
scripts/fuzz.sh 20
if [ -x scripts/e2e.sh ] && [ -f build/win32/QingheRide.exe ]; then
  echo "== release packages"
  scripts/package.sh
  echo "== Windows end-to-end tests under Wine"
  QR_SETUP_EXE="$PWD/out/QingheRide-setup.exe" scripts/e2e.sh
fi
