#!/usr/bin/env bash
# Lines, directions and stations the service reads from each real extract kept under build/ (never
# committed: too large), beside the independent reading of the same file
# (service/tests/osm/osm_reference.py), with the relations the reading found cut by the edge or
# skipped. A line whose directions differ between the two is named with its relations. Only the
# committed cuts are tests; this is for a person comparing the two readings on bigger files.
#   scripts/lib/osm-extract-check.sh [EXTRACT...]     (default: build/osm-extracts/*.osm.pbf)
# Where the default files came from (public repositories' test data, OpenStreetMap © its
# contributors, ODbL):
#   liechtenstein-latest.osm.pbf  valhalla/valhalla test/data/liechtenstein-latest.osm.pbf (2015-07-27;
#                                 older scheme, lines leaving the country)
#   heidelberg-bus.osm.pbf        valhalla/valhalla test/data/bus.osm.pbf (2015-06-19; a rectangle
#                                 of Heidelberg, public_transport:version=2)
#   bayfront_singapore.osm.pbf    valhalla/valhalla test/data/bayfront_singapore.osm.pbf (2019-12-05;
#                                 a rectangle, both schemes, one ref in two networks)
#   rome.osm.pbf                  valhalla/valhalla test/data/rome.osm.pbf (2015-02-11; a small
#                                 rectangle whose routes are nearly all outside it)
#   moscow.osm.pbf                graphhopper/graphhopper core/files/moscow.osm.gz (2013-11-09),
#                                 as `osmium cat moscow.osm -o moscow.osm.pbf`
# Needs build/native/bench/gtfs_bench (or QR_BUILD's) and osmium-tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QR_BUILD:-build/native}
bench=$root/$build/bench/gtfs_bench
[ -x "$bench" ] || { echo "osm-extract-check: $bench missing; build gtfs_bench first" >&2; exit 1; }
if [ $# -eq 0 ]; then
  set -- "$root"/build/osm-extracts/*.osm.pbf
  [ -e "$1" ] || { echo "osm-extract-check: no extracts in build/osm-extracts/ (see this script's header)" >&2; exit 1; }
fi
ref=$root/service/tests/osm/osm_reference.py
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "| extract | MB | bus relations | service: lines / directions / stations | reference: lines / directions / stations | reference: cut, skipped | lines that differ |"
echo "|---|---|---|---|---|---|---|"
for f in "$@"; do
  name=$(basename "$f")
  mb=$(awk -v b="$(stat -c %s "$f")" 'BEGIN {printf "%.2f", b / 1048576}')
  relations=$(osmium tags-filter -R -f opl "$f" r/route=bus -o - 2>/dev/null | grep -c '^r' || true)
  python3 "$ref" "$f" --pairs 0 >"$tmp/ref.txt"
  refsum=$(awk -F'\t' '/^line /{l++; d+=NF-1} /^stations /{s=$0; sub(/stations /,"",s)} END {printf "%d / %d / %d", l, d, s}' "$tmp/ref.txt")
  refcut=$(awk -F'\t' '/^cut /{c=$0; sub(/cut /,"",c)} /^skipped /{sub(/skipped /,"",$1); k=k (k ? "; " : "") $2 " " $1} END {printf "%d cut; skipped %s", c, (k ? k : "none")}' "$tmp/ref.txt")
  if "$bench" load "$f" >"$tmp/svc.txt" 2>"$tmp/svc.err"; then
    svc=$(awk '{for (i = 1; i < NF; i++) v[$i] = $(i + 1)} END {printf "%d / %d / %d", v["lines"], v["patterns"], v["stations"]}' "$tmp/svc.txt")
  else
    svc="refused: $(head -c 200 "$tmp/svc.err" | tr '\n' ' ')"
  fi
  # Line by line: the service's lines as its line query would list them, from the dump mode.
  differ="-"
  if "$bench" dump "$f" >"$tmp/svc-lines.txt" 2>/dev/null; then
    differ=$(python3 - "$tmp/ref.txt" "$tmp/svc-lines.txt" <<'EOF'
import sys
def read(path):
    out, origin = {}, {}
    for row in open(path, encoding="utf-8"):
        row = row.rstrip("\n")
        if row.startswith("line "):
            name, _, dirs = row[5:].partition("\t")
            out.setdefault(name, []).append(dirs)
        elif row.startswith("from "):
            name, _, rels = row[5:].partition("\t")
            origin[name] = rels.replace("\t", ",")
    return {k: sorted(v) for k, v in out.items()}, origin
ref, origin = read(sys.argv[1])
svc, _ = read(sys.argv[2])
bad = []
for name in sorted(set(ref) | set(svc)):
    if ref.get(name) != svc.get(name):
        what = "service only" if name not in ref else "reference only" if name not in svc else "directions differ"
        bad.append("%s (r%s: %s)" % (name, origin.get(name, "-"), what))
print(", ".join(bad) if bad else "none")
EOF
)
  fi
  echo "| $name | $mb | $relations | $svc | $refsum | $refcut | $differ |"
done
