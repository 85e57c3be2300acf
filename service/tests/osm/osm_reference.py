#!/usr/bin/env python3
"""An independent reading of an OpenStreetMap extract's bus network, for checking the service.

Reads `osmium cat -f osm FILE` XML and prints, one per line:
  line NAME<TAB>STOPS<TAB>STOPS...   each direction's station names joined by "|"
  stations N                         how many stations
  pair FROM<TAB>TO<TAB>RIDES         fewest rides (0: more than three) for a fixed sample of pairs
Written apart from the service's C++ reader on purpose: both follow the rules in
service/README.md, neither follows the other's code.
"""
import math
import random
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

BUS = {"bus", "trolleybus", "share_taxi", "minibus"}


def main():
    xml = subprocess.run(["osmium", "cat", "-f", "osm", sys.argv[1]], check=True, capture_output=True).stdout
    root = ET.fromstring(xml)
    tags = lambda e: {t.get("k"): t.get("v") for t in e.findall("tag")}
    nodes = {n.get("id"): (tags(n), n.get("lat"), n.get("lon")) for n in root.iter("node")}
    rels = {r.get("id"): (tags(r), [(m.get("type"), m.get("ref"), m.get("role")) for m in r.findall("member")])
            for r in root.iter("relation")}

    def name_of(t):
        n, zh = t.get("name", "").strip(), t.get("name:zh", "").strip()
        return zh if zh and not re.search(r"[\u3400-\u4dbf\u4e00-\u9fff]", n) else n

    area_of, area_name = {}, {}
    for rid, (t, members) in rels.items():
        if t.get("type") == "public_transport" and t.get("public_transport") == "stop_area":
            area_name[rid] = name_of(t)
            for typ, ref, _ in members:
                area_of[(typ, ref)] = rid

    # This reading covers what the Monaco cut holds: stop nodes (empty or stop/platform roles)
    # in member order, one relation per direction.
    routes = {}
    for rid, (t, members) in rels.items():
        if t.get("type") != "route" or t.get("route") not in BUS:
            continue
        stops = []
        for typ, ref, role in members:
            if typ != "node":
                continue
            is_stop = role.startswith("stop") or role.startswith("platform") or (
                role == "" and ref in nodes and (nodes[ref][0].get("highway") == "bus_stop" or
                                                  nodes[ref][0].get("public_transport") in ("stop_position", "platform")))
            if not is_stop:
                continue
            if ref not in nodes:
                stops = None
                break
            n = name_of(nodes[ref][0]) or area_name.get(area_of.get(("node", ref)), "")
            if n:
                stops.append(ref)
        if stops is not None:
            routes[rid] = stops

    used = sorted({s for stops in routes.values() for s in stops}, key=int)
    parent = {s: s for s in used}

    def root_of(s):
        while parent[s] != s:
            s = parent[s]
        return s

    def metres(a, b):
        la1, lo1, la2, lo2 = (math.radians(float(x)) for x in (nodes[a][1], nodes[a][2], nodes[b][1], nodes[b][2]))
        return math.hypot((lo2 - lo1) * math.cos((la1 + la2) / 2), la2 - la1) * 6371000

    stop_name = {s: name_of(nodes[s][0]) or area_name.get(area_of.get(("node", s)), "") for s in used}
    for i, a in enumerate(used):
        for b in used[i + 1:]:
            same_area = area_of.get(("node", a)) and area_of.get(("node", a)) == area_of.get(("node", b))
            if same_area or (stop_name[a] == stop_name[b] and metres(a, b) <= 300):
                parent[root_of(a)] = root_of(b)
    station_name = {}
    for s in used:
        r = root_of(s)
        a = area_of.get(("node", s))
        if a and area_name.get(a):
            station_name[r] = area_name[a]
        station_name.setdefault(r, stop_name[s])

    def seq(stops):
        out = []
        for s in stops:
            if not out or out[-1] != root_of(s):
                out.append(root_of(s))
        return out

    lines, placed = [], set()
    for rid, (t, members) in rels.items():
        if t.get("type") == "route_master" and t.get("route_master") in BUS:
            dirs = [seq(routes[ref]) for typ, ref, _ in members if typ == "relation" and ref in routes]
            placed |= {ref for typ, ref, _ in members if typ == "relation"}
            ref = t.get("ref", "")
            lines.append((ref + "路" if ref.isdigit() else t.get("name", ref), [d for d in dirs if len(d) >= 2]))
    for rid in routes:
        if rid not in placed:
            ref = rels[rid][0].get("ref", "")
            lines.append((ref + "路" if ref.isdigit() else rels[rid][0].get("name", ref), [seq(routes[rid])]))

    for name, dirs in sorted(lines):
        print("line " + name + "\t" + "\t".join(sorted("|".join(station_name[s] for s in d) for d in dirs)))
    stations = sorted({s for _, dirs in lines for d in dirs for s in d}, key=int)
    print("stations %d" % len(stations))

    # Fewest rides by breadth-first search over (station, rides so far).
    def rides(a, b):
        frontier, seen = {a}, {a}
        for n in range(1, 4):
            reach = set()
            for _, dirs in lines:
                for d in dirs:
                    for i, s in enumerate(d):
                        if s in frontier:
                            reach.update(d[i + 1:])
            if b in reach:
                return n
            frontier = reach - seen
            seen |= reach
        return 0

    unique = sorted((s for s in stations if sum(station_name[x] == station_name[s] for x in stations) == 1), key=int)
    rng = random.Random(7)
    for _ in range(60):
        a, b = rng.sample(unique, 2)
        print("pair %s\t%s\t%d" % (station_name[a], station_name[b], rides(a, b)))


if __name__ == "__main__":
    main()
