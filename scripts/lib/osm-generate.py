#!/usr/bin/env python3
"""Writes a generated OpenStreetMap extract of city to province size for the service's benchmark.

  osm-generate.py OUT.osm.pbf [--nodes N] [--ways N] [--stops N] [--lines N] [--distinct] [--seed S]

Ordinary nodes and ways (most of any real extract: roads, buildings) with a bus network among
them: stop positions with Chinese names (a name recurs far apart, as 人民医院 does across a
province; with --distinct every stop has a name of its own, so each is a station), stop areas,
and lines of two directions under route masters whose relations also list road ways, as mapped
routes do. Nodes, then ways, then relations, as extracts are sorted.
"""
import argparse
import random

import osmium
from osmium.osm.mutable import Node, Relation, Way

PARTS_A = ["人民", "解放", "中山", "建设", "和平", "新华", "胜利", "文化", "东风", "光明", "幸福", "青年", "长江", "黄河", "朝阳"]
PARTS_B = ["路", "街", "大道", "广场", "公园", "医院", "小学", "中学", "市场", "村", "新村", "花园", "大厦", "车站", "桥"]
PARTS_C = ["", "东", "西", "南", "北", "口", "站", "东口", "西口", "北站"]
# Characters for names of their own: 75 of them, up to three a name for 420,000 stops.
POOL = "安百北长城春大德东方丰福富公光广国海和河红湖华淮吉佳嘉江金锦景静康乐丽利林龙隆美民明南宁平" \
       "浦齐庆泉瑞三山上盛石水顺泰天通同万文西祥新鑫兴秀阳永玉元园云"


def distinct_name(i):
    chars = ""
    while True:
        chars += POOL[i % len(POOL)]
        i //= len(POOL)
        if i == 0:
            break
    return chars + PARTS_B[len(chars) % len(PARTS_B)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--nodes", type=int, default=3_000_000)
    ap.add_argument("--ways", type=int, default=300_000)
    ap.add_argument("--stops", type=int, default=20_000)
    ap.add_argument("--lines", type=int, default=2_000)
    ap.add_argument("--distinct", action="store_true", help="every stop a name of its own")
    ap.add_argument("--boundaries", default="",
                    help="comma-separated city names: the region cut into that many east-west strips, "
                         "each an administrative boundary (admin_level 6) of that name")
    ap.add_argument("--seed", type=int, default=25)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    # A region about 200 km square; stops on a jittered grid so lines can walk between neighbours.
    lat0, lon0, span = 30.0, 113.0, 1.8
    side = int(a.stops ** 0.5) + 1
    stop_base = 10 ** 10
    stops = []  # (id, lat, lon, name)
    for i in range(a.stops):
        gx, gy = i % side, i // side
        lat = lat0 + (gy + rng.random() * 0.3) * span / side
        lon = lon0 + (gx + rng.random() * 0.3) * span / side
        name = rng.choice(PARTS_A) + rng.choice(PARTS_B) + rng.choice(PARTS_C)
        if a.distinct:
            name = distinct_name(i)
        stops.append((stop_base + i, lat, lon, name))

    w = osmium.SimpleWriter(a.out)
    # Ordinary nodes, a few with a tag, the stops among them in id order after them.
    for i in range(1, a.nodes + 1):
        tags = {"highway": "crossing"} if i % 50 == 0 else {}
        w.add_node(Node(id=i, location=(lon0 + rng.random() * span, lat0 + rng.random() * span), tags=tags, version=1))
    for sid, lat, lon, name in stops:
        w.add_node(Node(id=sid, location=(lon, lat), version=1,
                        tags={"public_transport": "stop_position", "bus": "yes", "name": name}))
    # Boundary corners after the stops (ids in order), each strip a closed way of its own.
    names = [n for n in a.boundaries.split(",") if n]
    corner_base = 2 * 10 ** 10
    for k in range(len(names) + 1):
        lon = lon0 - 0.01 + k * (span + 0.02) / len(names) if names else lon0
        for j, lat in enumerate((lat0 - 0.01, lat0 + span + 0.01)):
            w.add_node(Node(id=corner_base + 2 * k + j, location=(lon, lat), version=1))
    for i in range(1, a.ways + 1):
        first = rng.randrange(1, a.nodes - 10)
        w.add_way(Way(id=i, nodes=list(range(first, first + 10)), version=1,
                      tags={"highway": rng.choice(["residential", "primary", "secondary", "footway"])}))
    for k in range(len(names)):
        a0, a1, b0, b1 = (corner_base + 2 * k, corner_base + 2 * k + 1, corner_base + 2 * k + 2, corner_base + 2 * k + 3)
        w.add_way(Way(id=a.ways + 1 + k, nodes=[a0, a1, b1, b0, a0], version=1))
    rid = 1
    for k, name in enumerate(names):
        w.add_relation(Relation(id=rid, version=1, members=[("w", a.ways + 1 + k, "outer")], tags={
            "type": "boundary", "boundary": "administrative", "admin_level": "6", "name": name}))
        rid += 1
    # Stop areas around a fifth of the stops.
    for sid, _, _, name in stops[::5]:
        w.add_relation(Relation(id=rid, version=1, members=[("n", sid, "stop")],
                                tags={"type": "public_transport", "public_transport": "stop_area", "name": name}))
        rid += 1
    for n in range(1, a.lines + 1):
        # A walk over neighbouring grid cells, 20 to 35 stops, never the same stop twice.
        at = rng.randrange(a.stops)
        path = [at]
        for _ in range(rng.randint(19, 34)):
            gx, gy = path[-1] % side, path[-1] // side
            steps = [(gx + dx) + (gy + dy) * side for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))
                     if 0 <= gx + dx < side and 0 <= (gx + dx) + (gy + dy) * side < a.stops]
            steps = [s for s in steps if s not in path]
            if not steps:
                break
            path.append(rng.choice(steps))
        ref = str(n)
        dirs = []
        for way_round, seq in enumerate((path, path[::-1])):
            members = [("n", stops[s][0], "stop") for s in seq]
            members += [("w", rng.randrange(1, a.ways), "") for _ in range(len(seq))]
            w.add_relation(Relation(id=rid, version=1, members=members, tags={
                "type": "route", "route": "bus", "ref": ref, "public_transport:version": "2",
                "name": "%s路：%s => %s" % (ref, stops[seq[0]][3], stops[seq[-1]][3])}))
            dirs.append(rid)
            rid += 1
        w.add_relation(Relation(id=rid, version=1, members=[("r", d, "") for d in dirs],
                                tags={"type": "route_master", "route_master": "bus", "ref": ref}))
        rid += 1
    w.close()


if __name__ == "__main__":
    main()
