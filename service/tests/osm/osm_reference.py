#!/usr/bin/env python3
"""An independent reading of an OpenStreetMap extract's bus network, for checking the service.

  osm_reference.py FILE [--pairs N]

Reads `osmium cat -f osm FILE` XML and prints, one per line:
  line NAME<TAB>STOPS<TAB>STOPS...   each direction's station names joined by "|"
  from NAME<TAB>RELATION...          the relations that line's directions came from
  stations N                         how many stations
  cut N                              relations cut by the extract's edge that kept a run of stops
  skipped REASON<TAB>N               relations that made no direction
  pair FROM<TAB>TO<TAB>RIDES         fewest rides (0: more than three) for a fixed sample of pairs
Written apart from the service's C++ reader on purpose: both follow the rules in
service/README.md, neither follows the other's code. How each rule is read here:

- Names: `name`; where it holds no Chinese, the first of name:zh-Hans, name:zh-CN, name:zh.
- Stops of a route, in member order: roles stop*, platform*, forward_stop, backward_stop, or an
  empty role on a node tagged as a stop. A stop position and the platform next to it in the list
  are one stop when they share a stop area or a name, one has no name (a member missing from the
  extract has none), or they are within 100 m.
- Older scheme (forward_stop/backward_stop roles): from the first backward stop on (the turn),
  when every stop there that the extract holds is a backward stop, they are the way back in riding
  order: the list is split there, the plain stops just before the turn (the far terminus) start
  the way back and those before the first forward stop (the near terminus) end it. Otherwise the
  way back is the backward and plain stops in reverse order. A loop (roundtrip=yes, or the first
  of the stops the way out serves is its last) is one direction: the way out.
- A relation with plain stops alone in its line (stop nodes with empty roles, no
  public_transport:version=2) runs both ways, unless it is a loop.
- Cut by the extract's edge: a direction whose stops are not all in the extract keeps its longest
  run of stops that are (the first such run on a tie), counted as cut; nameless stops are then
  left out, and a direction needs two stops.
- Lines: a route master's directions, else those of one ref and network (the same ref in two
  networks is two lines); a route with neither ref nor name outside a route master is skipped. Named N路 for a bare number ref, else by the name up to a colon, else by
  the ref.
- Stations: stops of one stop area (named by it), and stops of one name within 300 m, joined
  transitively. One name on stations far apart is numbered, 人民医院(1), 人民医院(2), in the order
  of each station's smallest node id.
"""
import argparse
import math
import random
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

BUS = {"bus", "trolleybus", "share_taxi", "minibus"}
CHINESE = re.compile(r"[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\U00020000-\U0002ffff]")


def name_of(t):
    n = t.get("name", "").strip()
    if CHINESE.search(n):
        return n
    for key in ("name:zh-Hans", "name:zh-CN", "name:zh"):
        if t.get(key, "").strip():
            return t[key].strip()
    return n


def line_name(ref, name):
    if ref.isdigit():
        return ref + "路"
    head = re.split(r"[:：]", name, maxsplit=1)[0].strip()
    return head or ref


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("--pairs", type=int, default=60)
    a = ap.parse_args()
    xml = subprocess.run(["osmium", "cat", "-f", "osm", a.file], check=True, capture_output=True).stdout
    root = ET.fromstring(xml)
    tags = lambda e: {t.get("k"): t.get("v") for t in e.findall("tag")}
    nodes = {n.get("id"): (tags(n), float(n.get("lat")), float(n.get("lon"))) for n in root.iter("node")}
    places = {("node", i): v for i, v in nodes.items()}
    for w in root.iter("way"):
        first = next((nd.get("ref") for nd in w.findall("nd") if nd.get("ref") in nodes), None)
        if first:
            places[("way", w.get("id"))] = (tags(w), nodes[first][1], nodes[first][2])
    rels = {r.get("id"): (tags(r), [(m.get("type"), m.get("ref"), m.get("role")) for m in r.findall("member")])
            for r in root.iter("relation")}

    area_of, area_name = {}, {}
    for rid, (t, members) in rels.items():
        if t.get("type") == "public_transport" and t.get("public_transport") == "stop_area":
            area_name[rid] = name_of(t)
            for typ, ref, _ in members:
                area_of[(typ, ref)] = rid

    def metres(p, q):
        la1, lo1, la2, lo2 = (math.radians(x) for x in (p[1], p[2], q[1], q[2]))
        return math.hypot((lo2 - lo1) * math.cos((la1 + la2) / 2), la2 - la1) * 6371000

    def stop_tagged(key):
        t = places[key][0] if key in places else {}
        return t.get("highway") == "bus_stop" or t.get("public_transport") in ("stop_position", "platform")

    # A route's stops: [key, kind, platform key or None]; kind F forward, B backward, P plain.
    def stop_members(members):
        out = []
        for typ, ref, role in members:
            key = (typ, ref)
            if typ not in ("node", "way"):
                continue
            if role in ("forward_stop", "backward_stop"):
                kind = "F" if role == "forward_stop" else "B"
            elif role.startswith("stop") or role.startswith("platform") or (role == "" and stop_tagged(key)):
                kind = "P"
            else:
                continue
            platform = role.startswith("platform")
            if typ == "way" and not platform:
                continue
            prev = out[-1] if out else None
            if prev is not None and prev[3] != platform and prev[2] is None and prev[1] == kind == "P" and pairs(prev[0], key):
                if platform:
                    prev[2] = key
                else:  # the platform came first: the stop position leads the pair
                    prev[2], prev[0] = prev[0], key
                prev[3] = None
                continue
            out.append([key, kind, None, platform])
        return [(s[0], s[1], s[2]) for s in out]

    def pairs(a, b):
        ka, kb = area_of.get(a), area_of.get(b)
        if ka and ka == kb:
            return True
        na, nb = name_of(places[a][0]) if a in places else "", name_of(places[b][0]) if b in places else ""
        if not na or not nb or na == nb:
            return True
        return a in places and b in places and metres(places[a], places[b]) <= 100

    def present(s):
        return s[0] in places or (s[2] is not None and s[2] in places)

    def stop_name(s):
        for key in (s[0], s[2]):
            if key is not None and key in places and name_of(places[key][0]):
                return name_of(places[key][0])
        for key in (s[0], s[2]):
            if key is not None and area_name.get(area_of.get(key)):
                return area_name[area_of[key]]
        return ""

    def directions(t, stops, alone, plain_roles):
        # An older-scheme relation mapped out and back often lists one terminus node both ways:
        # the loop test looks at the stops the way out serves.
        out = [s for s in stops if s[1] != "B"]
        loop = t.get("roundtrip") == "yes" or (len(out) > 1 and out[0][0] == out[-1][0])
        kinds = {s[1] for s in stops}
        if loop:
            return [out]
        if kinds & {"F", "B"}:
            turn = next((i for i, s in enumerate(stops) if s[1] == "B"), len(stops))
            after = stops[turn:]
            if turn < len(stops) and all(s[1] == "B" for s in after if present(s)):
                before = [s for s in stops[:turn] if s[1] != "B"]
                far = len(before)
                while far > 0 and before[far - 1][1] == "P":
                    far -= 1
                near = 0
                while near < len(before) and before[near][1] == "P":
                    near += 1
                back = before[far:] + [s for s in after if s[1] == "B"] + before[:near][::-1]
                return [before, back]
            return [[s for s in stops if s[1] != "B"], [s for s in stops if s[1] != "F"][::-1]]
        if alone and plain_roles and t.get("public_transport:version") != "2":
            return [stops, stops[::-1]]
        return [stops]

    # Which relations share a line: a route master's members, else one ref and network.
    line_of, line_title = {}, {}
    for rid, (t, members) in rels.items():
        if t.get("type") == "route_master" and t.get("route_master") in BUS:
            for typ, ref, _ in members:
                if typ == "relation" and ref in rels and ref not in line_of:
                    line_of[ref] = ("master", rid)
            line_title[("master", rid)] = line_name(t.get("ref", ""), t.get("name", ""))
    routes = [rid for rid, (t, _) in rels.items() if t.get("type") == "route" and t.get("route") in BUS]
    for rid in routes:
        t = rels[rid][0]
        if rid not in line_of:
            line_of[rid] = ("ref", t.get("ref", ""), t.get("network", "")) if t.get("ref") else ("alone", rid)
            line_title.setdefault(line_of[rid], line_name(t.get("ref", ""), t.get("name", "")))
    members_of = {}
    for rid in routes:
        members_of.setdefault(line_of[rid], []).append(rid)

    cut, skipped = 0, {}
    made = {}  # relation -> its directions, each a list of stops
    for rid in routes:
        t, members = rels[rid]
        if not t.get("ref", "").strip() and not t.get("name", "").strip() and line_of[rid][0] != "master":
            skipped["no ref or name"] = skipped.get("no ref or name", 0) + 1
            continue
        stops = stop_members(members)
        plain_roles = all(role == "" for typ, ref, role in members if typ == "node" and stop_tagged((typ, ref)))
        out, was_cut = [], False
        for d in directions(t, stops, len(members_of[line_of[rid]]) == 1, plain_roles):
            run, best = [], []
            for s in d:
                run = run + [s] if present(s) else []
                best = run if len(run) > len(best) else best
            was_cut |= len(best) < len(d)
            named = [s for s in best if stop_name(s)]
            if len(named) >= 2:
                out.append(named)
        if not out:
            why = "stops missing from the extract" if stops and not any(present(s) for s in stops) else "fewer than two named stops"
            skipped[why] = skipped.get(why, 0) + 1
            continue
        cut += was_cut
        made[rid] = out

    used = sorted({s[0] for ds in made.values() for d in ds for s in d})
    info = {}
    for ds in made.values():
        for d in ds:
            for s in d:
                where = s[0] if s[0] in places else s[2]
                area = area_of.get(s[0]) or (area_of.get(s[2]) if s[2] is not None else None)
                info[s[0]] = (stop_name(s), places[where], area)
    parent = {s: s for s in used}

    def root_of(s):
        while parent[s] != s:
            parent[s] = parent[parent[s]]
            s = parent[s]
        return s

    by_area, by_name = {}, {}
    for s in used:
        if info[s][2] and area_name.get(info[s][2]):
            by_area.setdefault(info[s][2], []).append(s)
        by_name.setdefault(info[s][0], []).append(s)
    for group in by_area.values():
        for s in group[1:]:
            parent[root_of(s)] = root_of(group[0])
    for group in by_name.values():
        for i, x in enumerate(group):
            for y in group[i + 1:]:
                if metres(info[x][1], info[y][1]) <= 300:
                    parent[root_of(x)] = root_of(y)
    station_name = {}
    for s in used:
        r = root_of(s)
        if info[s][2] and area_name.get(info[s][2]):
            station_name[r] = area_name[info[s][2]]
    for s in used:
        station_name.setdefault(root_of(s), info[s][0])
    # One name on stations far apart: numbered in the order of their smallest node ids.
    base_name = dict(station_name)
    roots = {}
    for r in sorted({root_of(s) for s in used}, key=lambda r: min(int(s[1]) for s in used if root_of(s) == r)):
        roots.setdefault(station_name[r], []).append(r)
    for name, rs in roots.items():
        if len(rs) > 1:
            for i, r in enumerate(rs, 1):
                station_name[r] = "%s(%d)" % (name, i)

    def seq(d):
        out = []
        for s in d:
            if not out or out[-1] != root_of(s[0]):
                out.append(root_of(s[0]))
        return out

    lines = []
    for key, rids in members_of.items():
        dirs = [seq(d) for rid in rids if rid in made for d in made[rid]]
        dirs = [d for d in dirs if len(d) >= 2]
        if dirs:
            lines.append((line_title[key], dirs, [rid for rid in rids if rid in made]))

    for name, dirs, rids in sorted(lines):
        print("line " + name + "\t" + "\t".join(sorted("|".join(station_name[s] for s in d) for d in dirs)))
        print("from " + name + "\t" + "\t".join(rids))
    stations = sorted({s for _, dirs, _ in lines for d in dirs for s in d})
    print("stations %d" % len(stations))
    print("cut %d" % cut)
    for why, n in sorted(skipped.items()):
        print("skipped %s\t%d" % (why, n))

    # Fewest rides by breadth-first search over (station, rides so far).
    def rides(a, b):
        frontier, seen = {a}, {a}
        for n in range(1, 4):
            reach = set()
            for _, dirs, _ in lines:
                for d in dirs:
                    for i, s in enumerate(d):
                        if s in frontier:
                            reach.update(d[i + 1:])
            if b in reach:
                return n
            frontier = reach - seen
            seen |= reach
        return 0

    # Pairs of names that find one station each (a typed 人民医院 finds every 人民医院(N)).
    count = {}
    for s in stations:
        count[base_name[s]] = count.get(base_name[s], 0) + 1
    unique = [s for s in stations if count[base_name[s]] == 1]
    rng = random.Random(7)
    for _ in range(a.pairs if len(unique) >= 2 else 0):
        x, y = rng.sample(unique, 2)
        print("pair %s\t%s\t%d" % (station_name[x], station_name[y], rides(x, y)))


if __name__ == "__main__":
    main()
