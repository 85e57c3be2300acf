#!/usr/bin/env bash
# Starts the reference bus-route service in the background and waits until it answers.
#   scripts/service-start.sh [port] [pid-file]     (defaults: 18432, build/service.pid)
# Extra options for qinghe-service can be given in QR_SERVICE_ARGS (e.g. "--utf8").
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-18432}"
pidfile="${2:-build/service.pid}"
exe=build/native/service/qinghe-service
log="${QR_SERVICE_LOG:-build/service.log}"
[ -x "$exe" ] || { echo "service-start: $exe not built (run scripts/build.sh)" >&2; exit 1; }
if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
  echo "service-start: already running as PID $(cat "$pidfile")" >&2
  exit 0
fi
mkdir -p "$(dirname "$pidfile")" "$(dirname "$log")"
# shellcheck disable=SC2086
"$exe" --port "$port" ${QR_SERVICE_ARGS:-} 2>>"$log" &
pid=$!
echo "$pid" > "$pidfile"
for _ in $(seq 1 100); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "service-start: qinghe-service ended at start; see $log" >&2
    rm -f "$pidfile"
    exit 1
  fi
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "service-start: http://127.0.0.1:$port/ (PID $pid, log $log)"
    exit 0
  fi
  sleep 0.1
done
echo "service-start: no answer on port $port after 10 s" >&2
kill "$pid" 2>/dev/null || true
rm -f "$pidfile"
exit 1
