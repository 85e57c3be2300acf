#!/usr/bin/env bash
# Benchmarks: the Windows program under Wine (start-up, memory, query round trip, idle; each figure
# a median, each comparison measured in the same run) and the native reader benchmark. Builds
# nothing (scripts/build.sh did). Starts the reference service on the loopback port it takes and the
# Wine rig in its own prefix (QR_WINEPREFIX, default build/wineprefix-bench, -bench64 for the
# 64-bit build); stops both by PID (scripts/lib/rig.sh). The Windows figures are of the exe this machine's Wine runs
# (32-bit where 32-bit code runs, else 64-bit; QR_WINE_ARCH forces one), named in the header.
# With no --only it ends with scripts/bench-gtfs.sh (the service on a whole real bus network) and
# scripts/bench-osm.sh (the service on a generated OpenStreetMap extract of province size).
#   scripts/bench.sh [--runs N] [--only startup|memory|query|idle|reader|gtfs|osm]
# Tables (Markdown) go to stdout and to build/bench/tables.md.
set -uo pipefail
# shellcheck source=scripts/lib/rig.sh
source "$(dirname "$0")/lib/rig.sh"
root=$QR_ROOT
runs=15
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    *) echo "usage: scripts/bench.sh [--runs N] [--only startup|memory|query|idle|reader|gtfs|osm]" >&2; exit 2 ;;
  esac
done
[ "$only" = gtfs ] && exec scripts/bench-gtfs.sh
[ "$only" = osm ] && exec scripts/bench-osm.sh
if [ "$only" != reader ] && [ "$QR_WINE_ARCH" = none ]; then
  echo "bench: the Windows program cannot run here: $QR_WINE_WHY" >&2; exit 1
fi
win=$QR_WIN_BUILD
# Only what the chosen benchmarks run: the reader's alone needs no Windows build.
needed=(build/native/bench/reader_bench build/native/tools/qinghe-page)
[ "$only" = reader ] || needed+=("$win/qr_bench.exe" "$win/minimal_window.exe" "$win/controls_window.exe"
                                 "$win/QingheRide.exe" build/native/service/qinghe-service)
for f in "${needed[@]}"; do
  [ -f "$f" ] || { echo "bench: $f missing; build first (scripts/build.sh)" >&2; exit 1; }
done
state=build/bench
mkdir -p "$state"
out="$state/tables.md"
export QR_WINEPREFIX="${QR_WINEPREFIX:-$root/build/wineprefix-bench$QR_WINE_SUFFIX}"

{
  echo "# Benchmark run $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $("${QR_WINE_LOADER:-wine}" --version 2>/dev/null), runs=$runs"
  echo "# Windows figures: $(qr_wine_arch_line)"
} | tee "$out"

status=0
if [ "$only" != reader ]; then
  port=""  # the port the service took
  # --faults: the query rows time /fault/page answers of chosen sizes.
  qr_service_start port "$state/service.log" 0 --faults || { echo "bench: reference service did not start" >&2; exit 1; }
  qr_wine_up /dev/null || exit 1
  # Warm: one throw-away start so the wineserver and the page cache hold what the program needs.
  QR_SERVICE_PORT=$port timeout 120 wine $win/qr_bench.exe --runs 1 --only startup >/dev/null 2>&1
  QR_SERVICE_PORT=$port LANG=C.UTF-8 LC_ALL=C.UTF-8 timeout -k 10 1800 \
    wine $win/qr_bench.exe --runs "$runs" ${only:+--only "$only"} 2>"$state/qr_bench.err" | tee -a "$out"
  [ "${PIPESTATUS[0]}" = 0 ] || { echo "bench: qr_bench failed (see $state/qr_bench.err)" >&2; status=1; }
fi

if [ -z "$only" ] || [ "$only" = reader ]; then
  { echo; echo "Reader benchmark (build/native/bench/reader_bench, native):"; echo; echo '```'; } | tee -a "$out"
  build/native/bench/reader_bench --cli build/native/tools/qinghe-page | tee -a "$out"
  [ "${PIPESTATUS[0]}" = 0 ] || status=1
  echo '```' | tee -a "$out"
fi
if [ -z "$only" ]; then
  echo | tee -a "$out"
  scripts/bench-gtfs.sh | tee -a "$out"
  [ "${PIPESTATUS[0]}" = 0 ] || status=1
  echo | tee -a "$out"
  scripts/bench-osm.sh | tee -a "$out"
  [ "${PIPESTATUS[0]}" = 0 ] || status=1
fi

# Every goal a benchmark judged ("Goal: <goal>: <figure>: met|not met"), together at the end.
goals=$(grep -a '^Goal: ' "$out" | tr -d '\r')
if [ -n "$goals" ]; then
  { echo; echo "Goals, each beside its figure ($(qr_wine_arch_line | sed 's/^Wine: //; s/:.*//') for the Windows ones):"
    echo "$goals" | sed 's/^Goal: /- /'; } | tee -a "$out"
fi
exit $status
