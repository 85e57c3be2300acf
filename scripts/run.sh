#!/usr/bin/env bash
# The run command: installs, builds, starts the reference service on its default port and the
# program under Wine, on the user's display when $DISPLAY is set (in Wine's virtual desktop), else
# in Xvfb; there it runs one sample query (北京, line 1路) and saves a screenshot. The exe is the one
# this machine's Wine runs: 32-bit where 32-bit code runs, else 64-bit (scripts/lib/wine-arch.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# shellcheck source=scripts/lib/rig.sh
source scripts/lib/rig.sh
user_display="${DISPLAY:-}"
port="${QR_RUN_PORT:-18432}"  # the program's default host is 127.0.0.1:18432
if [ -n "$user_display" ]; then
  # On the user's display the service, the rig and the program outlive this script: the last line
  # says how to stop them.
  export QR_DISPLAY="$user_display"
  scripts/lib/service-start.sh "$port" build/service.pid
  scripts/lib/wine-up.sh
  # shellcheck source=scripts/lib/wine-env.sh
  source scripts/lib/wine-env.sh
  folder=build/run
  mkdir -p "$folder"
  cp "$QR_WIN_BUILD/QingheRide.exe" "$folder/"
  wine "$(winepath -w "$folder/QingheRide.exe")" </dev/null >/dev/null 2>&1 &
  echo $! >"$QR_RIG_DIR/program.pid"
  echo "run: QingheRide is running in Wine's desktop on $DISPLAY; the reference service answers on 127.0.0.1:$port."
  echo "run: stop with: kill $(cat "$QR_RIG_DIR/program.pid"); scripts/lib/wine-down.sh; scripts/lib/service-stop.sh"
  exit 0
fi
# No display: in Xvfb the test driver runs one sample query (北京, line 1路) as a user does, and
# the screen is saved while the answer shows; everything started is stopped on exit.
qr_service_start port build/service.log "$port" || exit 1
qr_wine_up || exit 1
rm -f build/run-ready build/run-done
QR_SERVICE_PORT=$port QR_DEMO_READY="$(winepath -w build/run-ready)" QR_DEMO_DONE="$(winepath -w build/run-done)" \
  LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 timeout 120 wine "$QR_WIN_BUILD/e2e_driver.exe" --gtest_also_run_disabled_tests \
  --gtest_filter='DISABLED_Demo.*' >build/run-driver.log 2>&1 &
driver=$!
qr_on_exit "qr_stop_pid $driver"
for _ in $(seq 300); do [ -f build/run-ready ] && break; sleep 0.1; done
[ -f build/run-ready ] || { echo "run: no answer to the sample query (see build/run-driver.log)" >&2; exit 1; }
import -window root build/screenshot.png
touch build/run-done
wait "$driver" || true
echo "run: screenshot of the window answering a sample query saved to $(pwd)/build/screenshot.png"
