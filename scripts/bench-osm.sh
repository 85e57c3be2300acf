#!/usr/bin/env bash
# The service on generated OpenStreetMap extracts of province size (scripts/lib/osm-generate.py
# with Debian's python3-pyosmium; made once into build/bench/osm/). Prints, in one run:
#  - load time and peak memory of the service's reader, each the median of N runs in a process of
#    its own, beside `osmium tags-filter FILE r/route=bus` on the same file (it too reads every
#    block), and what the loaded network itself holds: for a province-like extract (20,000 stops
#    whose names recur) and for one of 300,000 stops, each a name of its own, on 12,000 lines;
#  - five cities named from one file that holds their boundaries (`--feed CID=FILE` five times)
#    against one city from it: the service's time from start to listening and its peak memory;
#  - the planner's worst transfer query on a network with one route of 100,000 stops
#    (planner_bench pathological long);
#  - line, station and transfer answers per second with median and 99th-percentile latency, over
#    loopback, against the real qinghe-service holding the extract.
# Builds nothing (scripts/build.sh did; QR_BUILD names another build folder). Figures only, never
# a pass or fail.
#   scripts/bench-osm.sh [--runs N] [--queries N]
set -euo pipefail
# shellcheck source=scripts/lib/rig.sh
source "$(dirname "$0")/lib/rig.sh"
runs=3
queries=2000
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --queries) queries=$2; shift 2 ;;
    *) echo "usage: scripts/bench-osm.sh [--runs N] [--queries N]" >&2; exit 2 ;;
  esac
done
bench=$QR_BUILD/bench/gtfs_bench
planner=$QR_BUILD/bench/planner_bench
service=$QR_BUILD/service/qinghe-service
for f in $bench $planner $service; do
  [ -x "$f" ] || { echo "bench-osm: $f missing; build first (scripts/build.sh)" >&2; exit 1; }
done
# generate OUT [osm-generate.py options]: made once, again when the generator changed.
generate() {
  local out=$1
  shift
  if [ ! -f "$out" ] || [ scripts/lib/osm-generate.py -nt "$out" ]; then
    echo "bench-osm: generating $out $* (a minute or three)" >&2
    mkdir -p "$(dirname "$out")"
    # Debian's python3, which python3-pyosmium belongs to.
    /usr/bin/python3 scripts/lib/osm-generate.py "$out.part.osm.pbf" "$@"
    mv "$out.part.osm.pbf" "$out"
  fi
}
extract=build/bench/osm/province.osm.pbf
generate $extract
distinct=build/bench/osm/distinct.osm.pbf
generate $distinct --stops 300000 --lines 12000 --distinct
# The province-like file cut into the five cities' boundaries, as a province's extract holds them.
bounded=build/bench/osm/bounded.osm.pbf
generate $bounded --boundaries 北京市,上海市,天津市,重庆市,温州市
filtered=build/bench/osm/filtered.osm.pbf

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# One loader, N runs: "median load ms, median peak MB, the last run's other fields" from lines
# "load_ms X peak_rss_mb Y ...".
measure() {
  local out=()
  for _ in $(seq "$runs"); do out+=("$("$@")"); done
  printf '%s\n' "${out[@]}" | awk '{print $2}' | median | tr '\n' ' '
  printf '%s\n' "${out[@]}" | awk '{print $4}' | median | tr '\n' ' '
  printf '%s\n' "${out[@]}" | tail -1 | cut -d' ' -f5-
}
anchor() {
  /usr/bin/time -f '%e %M' -o build/bench/osm/time.txt osmium tags-filter --overwrite -o $filtered "$1" r/route=bus
  awk '{printf "load_ms %.0f peak_rss_mb %.1f\n", $1 * 1000, $2 / 1024}' build/bench/osm/time.txt
}

describe() {
  echo "$1 ($(du -m "$1" | cut -f1) MB; $(osmium fileinfo -e -g data.count.nodes "$1") nodes, $(osmium fileinfo -e -g data.count.ways "$1") ways, $(osmium fileinfo -e -g data.count.relations "$1") relations)"
}
echo "# OpenStreetMap benchmark $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, runs=$runs"
echo
echo "Goals: load within 1.5x the time of osmium tags-filter r/route=bus on the same file; peak memory"
echo "within 2x of what the loaded network needs (the process before reading, plus the network's own"
echo "bytes counted from its containers); five cities from one file within 1.5x one city's start; the"
echo "worst transfer query on a route of 100,000 stops within 50 ms; answers per second as for GTFS."
echo
goals=()
# load_table FILE LABEL: the reader beside the filter on FILE, and both goals' lines.
load_table() {
  local file=$1 label=$2 ms peak rest ams apeak
  echo "$label: $(describe "$file")"
  echo
  echo "| reader | load s (median) | peak MB (median) | what it built |"
  echo "|---|---|---|---|"
  read -r ms peak rest <<<"$(measure $bench load "$file")"
  echo "| qinghe-service | $(awk "BEGIN{printf \"%.2f\", $ms/1000}") | $peak | $rest |"
  read -r ams apeak _ <<<"$(measure anchor "$file")"
  echo "| osmium tags-filter r/route=bus $(osmium --version | head -1 | awk '{print $NF}') | $(awk "BEGIN{printf \"%.2f\", $ams/1000}") | $apeak | the bus routes with what they reference, as a file |"
  echo
  local network base
  network=$(sed 's/.*network_mb \([0-9.]*\).*/\1/' <<<"$rest")
  base=$(sed 's/.*base_rss_mb \([0-9.]*\).*/\1/' <<<"$rest")
  goals+=("$(awk -v what="$label" -v ms="$ms" -v ams="$ams" 'BEGIN {
    printf "Goal (%s): load within 1.5x osmium tags-filter'"'"'s time: %.2f s against %.2f s, %.2fx: %s", what, ms / 1000, ams / 1000, ms / ams, ms <= 1.5 * ams ? "met" : "not met" }')")
  goals+=("$(awk -v what="$label" -v peak="$peak" -v net="$network" -v base="$base" 'BEGIN { need = base + net
    printf "Goal (%s): peak memory within 2x what the loaded network needs: %.1f MB, %.2fx %.1f MB (%.1f MB process + %.1f MB network): %s",
           what, peak, peak / need, need, base, net, peak <= 2 * need ? "met" : "not met" }')")
}
load_table $extract "province-like extract"
load_table $distinct "300,000 distinct stops, 12,000 lines"

# startup ARGS...: the service from start to listening, in ms, and its peak resident MB then; the
# service's own load line follows.
startup() {
  # took: set by qr_service_spawn through its name.
  # shellcheck disable=SC2034
  local log=build/bench/osm/startup.log t0 t1 took="" pid hwm
  t0=$(date +%s%N)
  qr_service_spawn took "$log" 0 "$@" || return 1
  t1=$(date +%s%N)
  pid=$QR_SERVICE_PID
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  qr_stop_pid "$pid"
  printf 'load_ms %d peak_rss_mb %.1f %s\n' $(((t1 - t0) / 1000000)) "$(awk -v k="$hwm" 'BEGIN {print k / 1024}')" \
    "$(grep -m1 -o 'osm: .*' "$log" | tr ' ' '_' | cut -c1-160)"
}
cities=(6 2 3 17 39)
one=("--feed" "6=$QR_ROOT/$bounded")
five=()
for cid in "${cities[@]}"; do five+=("--feed" "$cid=$QR_ROOT/$bounded"); done
echo "Five cities from one file holding their five boundaries: qinghe-service from start to listening"
echo "(polled every 0.1 s), $(describe $bounded)"
echo
echo "| cities | start s (median) | peak MB (median) | the service's load line |"
echo "|---|---|---|---|"
read -r ms1 peak1 line1 <<<"$(measure startup "${one[@]}")"
echo "| one (--feed 6=FILE) | $(awk "BEGIN{printf \"%.2f\", $ms1/1000}") | $peak1 | ${line1//_/ } |"
read -r ms5 peak5 line5 <<<"$(measure startup "${five[@]}")"
echo "| five (--feed CID=FILE for cids ${cities[*]}) | $(awk "BEGIN{printf \"%.2f\", $ms5/1000}") | $peak5 | ${line5//_/ } |"
echo
goals+=("$(awk -v a="$ms1" -v b="$ms5" 'BEGIN { printf "Goal: five cities from one file within 1.5x one city'"'"'s start: %.2f s against %.2f s, %.2fx: %s", b / 1000, a / 1000, b / a, b <= 1.5 * a ? "met" : "not met" }')")

echo "The planner on one route of 100,000 stops crossed by 100 short lines (planner_bench pathological long):"
echo
$planner pathological long | tee build/bench/osm/long.txt
echo
goals+=("Goal: $(grep -o 'worst transfer query.*' build/bench/osm/long.txt)")
printf '%s\n' "${goals[@]}"
echo

port=""  # the port the service took
qr_service_start port build/bench/osm/service.log 0 --osm "6=$QR_ROOT/$extract" \
  || { echo "bench-osm: the service did not start" >&2; exit 1; }
grep -m1 'osm: ' build/bench/osm/service.log
echo
echo "Queries: $queries of each kind, fixed-seed names from the extract, one at a time over one kept-alive"
echo "loopback connection."
echo
$bench queries $extract "$port" "$queries"
