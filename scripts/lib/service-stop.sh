#!/usr/bin/env bash
# Stops the service that scripts/lib/service-start.sh started, by the PID it wrote.
#   scripts/lib/service-stop.sh [pid-file]     (default: build/service.pid)
set -euo pipefail
cd "$(dirname "$0")/../.."
pidfile="${1:-build/service.pid}"
[ -f "$pidfile" ] || { echo "service-stop: no $pidfile, nothing to stop"; exit 0; }
pid="$(cat "$pidfile")"
if kill -0 "$pid" 2>/dev/null; then
  kill -TERM "$pid"
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "service-stop: PID $pid still running after 5 s, killing" >&2
    kill -KILL "$pid" 2>/dev/null || true
  fi
fi
rm -f "$pidfile"
echo "service-stop: stopped PID $pid"
