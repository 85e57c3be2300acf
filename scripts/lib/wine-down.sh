#!/usr/bin/env bash
# Stops what wine-up.sh started, by the PIDs it remembered, then the prefix's wineserver.
set -uo pipefail
source "$(dirname "$0")/wine-env.sh"
rig="$QR_RIG_DIR"
stop_pid() {
  kill -0 "$1" 2>/dev/null || return 0
  kill "$1" 2>/dev/null || true
  for _ in $(seq 20); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done
  kill -9 "$1" 2>/dev/null || true
}
for name in desktop-launcher keeper desktop; do
  f="$rig/$name.pid"
  [ -f "$f" ] || continue
  while read -r pid; do [ -n "$pid" ] && stop_pid "$pid"; done <"$f"
  rm -f "$f"
done
# Whatever Wine processes remain in this prefix end with its server.
if [ -s "$rig/wineserver.pid" ] && kill -0 "$(cat "$rig/wineserver.pid")" 2>/dev/null; then
  wineserver -k 2>/dev/null || true
  stop_pid "$(cat "$rig/wineserver.pid")"
fi
rm -f "$rig/wineserver.pid"
[ -s "$rig/xvfb.pid" ] && stop_pid "$(cat "$rig/xvfb.pid")"
rm -f "$rig/xvfb.pid" "$rig/display"
