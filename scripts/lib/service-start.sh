#!/usr/bin/env bash
# Starts the reference bus-route service in the background, waits until it listens and leaves it
# running; scripts/lib/service-stop.sh stops it by the PID file.
#   scripts/lib/service-start.sh [port] [pid-file]   (defaults: 18432, build/service.pid; port 0: any free one)
# Extra options for qinghe-service in QR_SERVICE_ARGS (e.g. "--utf8"); its log is QR_SERVICE_LOG
# (default build/service.log).
set -euo pipefail
# shellcheck source=scripts/lib/rig.sh
source "$(dirname "$0")/rig.sh"
port="${1:-18432}"
pidfile="${2:-build/service.pid}"
log="${QR_SERVICE_LOG:-build/service.log}"
if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
  echo "service-start: already running as PID $(cat "$pidfile")" >&2
  exit 0
fi
# shellcheck disable=SC2086  # the options are words
took=""  # the port the service took
qr_service_spawn took "$log" "$port" ${QR_SERVICE_ARGS:-} || exit 1
mkdir -p "$(dirname "$pidfile")"
echo "$QR_SERVICE_PID" >"$pidfile"
echo "service-start: http://127.0.0.1:$took/ (PID $QR_SERVICE_PID, log $log)"
