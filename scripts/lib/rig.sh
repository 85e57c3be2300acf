# shellcheck shell=bash
# Sourced by the scripts a person runs (e2e, bench, bench-gtfs, run): the reference service on
# the port it takes, the Wine rig, and one clean-up list that undoes both on any exit.
#   qr_service_start VAR LOG PORT [qinghe-service options...]
#   qr_wine_up [FILE for wine-up.sh's lines]
#   qr_on_exit COMMAND
# Sets QR_ROOT and works from it; brings in scripts/lib/wine-arch.sh's decision. QR_BUILD names
# the build folder the service comes from (default build/native).
QR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export QR_ROOT
QR_BUILD=${QR_BUILD:-build/native}
export QR_BUILD
cd "$QR_ROOT" || exit 1
# shellcheck source=scripts/lib/wine-arch.sh
source "$QR_ROOT/scripts/lib/wine-arch.sh"

# The clean-up list: commands run last first, once, on exit, Ctrl+C or TERM.
_qr_cleanups=()
qr_on_exit() { _qr_cleanups+=("$1"); }
_qr_cleanup() {
  local _qr_i
  for ((_qr_i = ${#_qr_cleanups[@]} - 1; _qr_i >= 0; _qr_i--)); do
    eval "${_qr_cleanups[_qr_i]}" >/dev/null 2>&1 || true  # one failing step leaves the others to run
  done
  _qr_cleanups=()
}
trap _qr_cleanup EXIT
trap 'exit 130' INT TERM

# Ends a process this script started, by its PID: TERM, then KILL after 5 s. Never fails (the
# callers may run under set -e).
qr_stop_pid() {
  local _qr_i
  kill -0 "$1" 2>/dev/null || return 0
  kill -TERM "$1" 2>/dev/null || true
  for _qr_i in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then kill -KILL "$1" 2>/dev/null || true; fi
  wait "$1" 2>/dev/null || true
}

# Starts $QR_BUILD/service/qinghe-service with `--port PORT --log LOG` and the options given and
# waits for its "listening on 127.0.0.1:N" line (up to 60 s: a whole city's network loads in a few);
# VAR gets N. PORT 0 lets the system pick a free port, so two runs never race for one. Sets
# QR_SERVICE_PID; the service is not on the clean-up list (qr_service_start puts it there).
qr_service_spawn() {
  # Locals are prefixed: VAR is the caller's name and must not be one of them.
  local _qr_var=$1 _qr_log=$2 _qr_port=$3 _qr_exe="$QR_ROOT/$QR_BUILD/service/qinghe-service" _qr_took="" _qr_i
  shift 3
  [ -x "$_qr_exe" ] || { echo "rig: $_qr_exe not built (scripts/build.sh)" >&2; return 1; }
  mkdir -p "$(dirname "$_qr_log")"
  : >"$_qr_log"
  "$_qr_exe" --port "$_qr_port" --log "$_qr_log" "$@" </dev/null >/dev/null 2>>"$_qr_log" &
  QR_SERVICE_PID=$!
  for _qr_i in $(seq 600); do
    _qr_took=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$_qr_log" | head -n1)
    [ -n "$_qr_took" ] && break
    kill -0 "$QR_SERVICE_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$_qr_took" ]; then
    echo "rig: qinghe-service $* did not start (log $_qr_log):" >&2
    sed 's/^/  | /' "$_qr_log" >&2
    qr_stop_pid "$QR_SERVICE_PID"
    return 1
  fi
  printf -v "$_qr_var" '%s' "$_qr_took"
}

qr_service_start() {
  qr_service_spawn "$@" || return 1
  qr_on_exit "qr_stop_pid $QR_SERVICE_PID"
}

# Brings the Wine rig up (scripts/lib/wine-up.sh: Xvfb, prefix, wineserver, virtual desktop), puts
# its tear-down on the clean-up list and takes its environment (WINEPREFIX, DISPLAY, ...).
qr_wine_up() {
  qr_on_exit "$QR_ROOT/scripts/lib/wine-down.sh"
  if [ $# -gt 0 ]; then "$QR_ROOT/scripts/lib/wine-up.sh" >"$1"; else "$QR_ROOT/scripts/lib/wine-up.sh"; fi \
    || { echo "rig: the Wine rig did not come up" >&2; return 1; }
  # shellcheck source=scripts/lib/wine-env.sh
  source "$QR_ROOT/scripts/lib/wine-env.sh"
}
