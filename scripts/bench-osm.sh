#!/usr/bin/env bash
# The service on a generated OpenStreetMap extract of province size (scripts/lib/osm-generate.py
# with Debian's python3-pyosmium; made once into build/bench/osm/). Prints, in one run:
#  - load time and peak memory of the service's reader, each the median of N runs in a process of
#    its own, beside `osmium tags-filter FILE r/route=bus` on the same file (it too reads every
#    block), and what the loaded network itself holds;
#  - line, station and transfer answers per second with median and 99th-percentile latency, over
#    loopback, against the real qinghe-service holding the extract.
# Builds nothing (scripts/build.sh did).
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
bench=build/native/bench/gtfs_bench
for f in $bench build/native/service/qinghe-service; do
  [ -x "$f" ] || { echo "bench-osm: $f missing; build first (scripts/build.sh)" >&2; exit 1; }
done
extract=build/bench/osm/province.osm.pbf
if [ ! -f $extract ] || [ scripts/lib/osm-generate.py -nt $extract ]; then
  echo "bench-osm: generating $extract (about a minute)" >&2
  mkdir -p "$(dirname $extract)"
  # Debian's python3, which python3-pyosmium belongs to.
  /usr/bin/python3 scripts/lib/osm-generate.py build/bench/osm/part.osm.pbf
  mv build/bench/osm/part.osm.pbf $extract
fi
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
  /usr/bin/time -f '%e %M' -o build/bench/osm/time.txt osmium tags-filter --overwrite -o $filtered $extract r/route=bus
  awk '{printf "load_ms %.0f peak_rss_mb %.1f\n", $1 * 1000, $2 / 1024}' build/bench/osm/time.txt
}

mb=$(du -m $extract | cut -f1)
echo "# OpenStreetMap benchmark $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores; extract: $extract ($mb MB; $(osmium fileinfo -e -g data.count.nodes $extract) nodes, $(osmium fileinfo -e -g data.count.ways $extract) ways, $(osmium fileinfo -e -g data.count.relations $extract) relations), runs=$runs"
echo
echo "Goals: load within 1.5x the time of osmium tags-filter r/route=bus on the same file; peak memory"
echo "within 2x of what the loaded network needs (the process before reading, plus the network's own"
echo "bytes counted from its containers); answers per second as for GTFS."
echo
echo "| reader | load s (median) | peak MB (median) | what it built |"
echo "|---|---|---|---|"
read -r ms peak rest <<<"$(measure $bench load $extract)"
echo "| qinghe-service | $(awk "BEGIN{printf \"%.2f\", $ms/1000}") | $peak | $rest |"
read -r ams apeak _ <<<"$(measure anchor)"
echo "| osmium tags-filter r/route=bus $(osmium --version | head -1 | awk '{print $NF}') | $(awk "BEGIN{printf \"%.2f\", $ams/1000}") | $apeak | the bus routes with what they reference, as a file |"
echo
network=$(sed 's/.*network_mb \([0-9.]*\).*/\1/' <<<"$rest")
base=$(sed 's/.*base_rss_mb \([0-9.]*\).*/\1/' <<<"$rest")
awk -v ms="$ms" -v ams="$ams" -v peak="$peak" -v net="$network" -v base="$base" 'BEGIN {
  printf "Goal: OpenStreetMap load within 1.5x osmium tags-filter'"'"'s time: %.2fx: %s\n", ms / ams, ms <= 1.5 * ams ? "met" : "not met"
  need = base + net
  printf "Goal: OpenStreetMap peak memory within 2x what the loaded network needs: %.1f MB, %.2fx %.1f MB (%.1f MB process + %.1f MB network): %s\n",
         peak, peak / need, need, base, net, peak <= 2 * need ? "met" : "not met"
}'
echo

port=""  # the port the service took
qr_service_start port build/bench/osm-service.log 0 --osm "6=$QR_ROOT/$extract" \
  || { echo "bench-osm: the service did not start" >&2; exit 1; }
head -1 build/bench/osm-service.log
echo
echo "Queries: $queries of each kind, fixed-seed names from the extract, one at a time over one kept-alive"
echo "loopback connection."
echo
$bench queries $extract "$port" "$queries"
