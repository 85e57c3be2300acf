#!/usr/bin/env bash
# The deployment under real traffic, on loopback: Debian's nginx run as a plain process from
# deploy/nginx/qinghe.conf in a temporary folder (only its listen port, log folder and upstream
# ports replaced), in front of two qinghe-service instances ($QR_BUILD, default build/native)
# holding the real test feed (bus_si, converted by the native tests' RealFeed.Convert), loaded by
# wrk. Each case brings up its own rig and runs a few seconds; one summary line per case, exit
# status 1 when any failed. No case is run twice.
#   scripts/lib/deploy-test.sh [CASE...]     (QR_KEEP=1 keeps the rigs' logs)
#   cases: steady kill hung reload broken slow bounds overload smuggle hostile rate unit
set -euo pipefail
# shellcheck source=scripts/lib/rig.sh
source "$(dirname "$0")/rig.sh"
# shellcheck source=scripts/lib/deploy-rig.sh
source "$QR_ROOT/scripts/lib/deploy-rig.sh"

feed_zip=$QR_BUILD/feeds/bus_si.zip
feed_dir=$QR_BUILD/feeds/bus_si
for tool in nginx wrk python3; do
  command -v "$tool" >/dev/null || { echo "deploy-test: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -f "$feed_zip" ] || { echo "deploy-test: $feed_zip missing (ctest -R RealFeed.Convert makes it)" >&2; exit 1; }

work=$(mktemp -d /tmp/qinghe-deploy.XXXXXX)
chmod 755 "$work"  # nginx's workers (nobody, when started as root) write temp files below it
if [ -n "${QR_KEEP:-}" ]; then echo "deploy-test: logs kept in $work" >&2; else qr_on_exit "rm -rf '$work'"; fi
summary=()
failed_cases=0

# The three kinds of query on the feed: the line of its first trip, that trip's first station,
# and two of its stations; written as a wrk script that takes them in turn and counts statuses
# (qr_wrk_lua). Sets line (its name) and line_path.
queries_lua() {
  python3 - "$feed_dir" >"$work/queries.txt" <<'PY'
import csv, sys, urllib.parse
d = sys.argv[1] + "/"
q = lambda s: urllib.parse.quote(s, safe="")
names = {r["stop_id"]: r["stop_name"] for r in csv.DictReader(open(d + "stops.txt"))}
rows = csv.DictReader(open(d + "stop_times.txt"))
first = next(rows)
route = next(r["route_id"] for r in csv.DictReader(open(d + "trips.txt")) if r["trip_id"] == first["trip_id"])
line = next(r["route_short_name"] for r in csv.DictReader(open(d + "routes.txt")) if r["route_id"] == route)
trip = [first] + [r for _, r in zip(range(8), rows) if r["trip_id"] == first["trip_id"]]
a, b = names[trip[0]["stop_id"]], names[trip[-1]["stop_id"]]
base = "/search.php?p=1&cid=6&q="
print(line)
print(base + q(line) + "&k=pp")
print(base + q(a) + "&k=p")
print(base + q(a) + "+" + q(b) + "&k=p2p")
PY
  line=$(sed -n 1p "$work/queries.txt")
  line_path=$(sed -n 2p "$work/queries.txt")
  # shellcheck disable=SC2046  # one path a line, no spaces
  qr_wrk_lua "$work/queries.lua" $(sed -n '2,$p' "$work/queries.txt")
}

# rig_up DIR [service options...]: two instances (ports in port1/port2, PIDs pid1/pid2, logs
# DIR/s1.log, DIR/s2.log) and nginx in front of them on nginx_port. The instances get the systemd
# unit's bounds unless the options set bounds of their own.
rig_up() {
  local dir=$1
  shift
  if [[ " $* " != *" --max-queue "* ]]; then
    # shellcheck disable=SC2046  # the unit's options are words
    set -- $(qr_unit_bounds) "$@"
  fi
  port1="" port2=""
  qr_service_start port1 "$dir/s1.log" 0 "$@" || return 1
  pid1=$QR_SERVICE_PID
  qr_service_start port2 "$dir/s2.log" 0 "$@" || return 1
  pid2=$QR_SERVICE_PID
  qr_nginx_up "$dir" "$port1" "$port2"
}

rig_down() {
  qr_nginx_down
  qr_stop_pid "$pid1"
  qr_stop_pid "$pid2"
}

# wrk_run OUT SECONDS CONNECTIONS URL [TIMEOUT]: wrk with the queries script, its report read
# (qr_wrk_read).
wrk_run() {
  wrk --latency -t2 -c"$3" -d"$2"s --timeout "${5:-5}s" -s "$work/queries.lua" "$4" >"$1" 2>&1 || true
  qr_wrk_read "$1"
}
# wait_log FILE TEXT: until the file holds TEXT (30 s at most).
wait_log() {
  for _ in $(seq 300); do grep -qF "$2" "$1" && return 0; sleep 0.1; done
  return 1
}

# verdict NAME OK NOTE: one summary line.
verdict() {
  local state=ok
  if [ "$2" != 1 ]; then state=FAILED; failed_cases=$((failed_cases + 1)); fi
  summary+=("$(printf '%-9s %-6s %s' "$1" "$state" "$3")")
  echo "deploy-test: $1: $state: $3"
  if [ "$state" != ok ]; then
    local f
    # The site's own error log (qinghe.error.log) says why nginx answered as it did; error.log
    # holds only nginx's start and stop.
    for f in "$work/$1"/*.txt "$work/$1"/*.log "$work/$1"/logs/qinghe.error.log "$work/$1"/logs/error.log; do
      if [ -s "$f" ]; then echo "  -- $f"; tail -n 15 "$f" | sed 's/^/  | /'; fi
    done
    # nginx's answers other than a first-try 200: what was retried, refused or cut.
    f=$work/$1/logs/qinghe.access.log
    if [ -s "$f" ]; then
      echo "  -- $f (answers other than a first-try 200)"
      grep -v '" 200 [0-9]* up="[^"]*" ups="200"' "$f" | tail -n 15 | sed 's/^/  | /'
    fi
  fi
}

# (a) Steady load through nginx: nothing fails; pages come gzipped to a client that asks.
case_steady() {
  local d=$work/steady
  rig_up "$d" --gtfs "6=$feed_zip" || { verdict steady 0 "rig did not come up"; return; }
  wrk_run "$d/wrk.txt" 3 16 "http://127.0.0.1:$nginx_port"
  local gz answered
  gz=$(curl -s -o /dev/null -H 'Accept-Encoding: gzip' -w '%{http_code} %header{content-encoding}' "http://127.0.0.1:$nginx_port$line_path")
  answered=$(curl -s "http://127.0.0.1:$nginx_port$line_path" | grep -c "<title>$line " || true)
  rig_down
  verdict steady "$([ "$requests" -gt 0 ] && [ "$failed" = 0 ] && [ "$gz" = "200 gzip" ] && [ "$answered" = 1 ] && echo 1)" \
    "$requests requests, $failed failed, p99 $p99 ms; line $line answered; gzip when asked: ${gz#200 }"
}

# (b) One instance killed with SIGKILL mid-run: nginx tries the other, no request fails. The one
# exception a real client sees too: an answer whose head nginx had already passed on when the
# instance died is cut (nginx cannot retry once the client has bytes of it). Such a cut is allowed
# only as a read error at wrk matched by nginx's "while reading upstream" for it, at most one per
# connection in flight; nothing else (no 5xx, no refused or timed-out request).
case_kill() {
  local d=$work/kill
  rig_up "$d" --gtfs "6=$feed_zip" || { verdict kill 0 "rig did not come up"; return; }
  wrk_run "$d/wrk.txt" 4 16 "http://127.0.0.1:$nginx_port" &
  local load=$!
  sleep 1.5  # the load's own length is the point: the kill falls in its middle
  kill -KILL "$pid1"
  wait "$load"
  qr_wrk_read "$d/wrk.txt"
  local served cut_logged
  served=$(grep -c ' 200 ' "$d/s2.log" || true)
  rig_down
  cut_logged=$(grep -c 'while reading upstream' "$d/logs/qinghe.error.log" || true)
  verdict kill "$([ "$requests" -gt 0 ] && [ "$non2xx" = 0 ] && [ "$((failed - read_errors))" = 0 ] \
      && [ "$read_errors" -le 16 ] && [ "$read_errors" -le "$cut_logged" ] && echo 1)" \
    "$requests requests, $failed failed ($read_errors cut mid-answer by the kill, $cut_logged logged by nginx), p99 $p99 ms; instance 1 killed at 1.5 s of 4, instance 2 answered $served"
}

# (b2) One instance hung (SIGSTOP: it still accepts connections, answers nothing) under load:
# every request that waited on it for an answer's head is tried on the other after
# proxy_read_timeout, none gets a 504 or fails; the access log shows the retries. As with a kill,
# an answer stopped after its head had gone out is cut for that client (an instance that writes
# head and body apart can be stopped between them); such a cut counts only as a read error at wrk
# matched by nginx's "timed out ... while reading upstream", at most one per connection. The load outlasts a request's whole budget (the
# program gives up after 15 s; wrk after 14), so a request left waiting is counted, not cut off by
# the load's end. SIGCONT afterwards, and it answers again.
case_hung() {
  local d=$work/hung
  rig_up "$d" --gtfs "6=$feed_zip" || { verdict hung 0 "rig did not come up"; return; }
  wrk_run "$d/wrk.txt" 16 16 "http://127.0.0.1:$nginx_port" 14 &
  local load=$!
  sleep 1
  kill -STOP "$pid1"
  wait "$load"
  kill -CONT "$pid1"
  qr_wrk_read "$d/wrk.txt"
  local back
  back=$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 "http://127.0.0.1:$port1$line_path")
  rig_down
  local retried timed_out cut_logged
  retried=$(grep -c 'ups="504, 200"' "$d/logs/qinghe.access.log" || true)
  timed_out=$(grep -c 'upstream timed out' "$d/logs/qinghe.error.log" || true)
  cut_logged=$(grep -c 'upstream timed out.* while reading upstream' "$d/logs/qinghe.error.log" || true)
  verdict hung "$([ "$requests" -gt 0 ] && [ "$non2xx" = 0 ] && [ "$((failed - read_errors))" = 0 ] \
      && [ "$read_errors" -le 16 ] && [ "$read_errors" -le "$cut_logged" ] && [ "$retried" -gt 0 ] && [ "$back" = 200 ] && echo 1)" \
    "$requests requests, $failed failed ($read_errors cut mid-answer, $cut_logged logged by nginx; $statuses), p99 $p99 ms; instance 1 stopped at 1 s of 16: $timed_out timeouts, $retried answered by the other; after SIGCONT it answers ($back)"
}

# (c) Both instances reloaded (SIGHUP) under load onto a changed feed: no request fails, and the
# answers are the new feed's (a line renamed in it).
case_reload() {
  local d=$work/reload
  mkdir -p "$d/feeds"
  cp -r "$feed_dir" "$d/feeds/old"
  cp -r "$feed_dir" "$d/feeds/new"
  python3 - "$d/feeds/new/routes.txt" "$line" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="")))
for r in rows:
    if r["route_short_name"] == sys.argv[2]:
        r["route_short_name"] += "X"
with open(sys.argv[1], "w", newline="") as f:
    w = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
    w.writeheader()
    w.writerows(rows)
PY
  ln -sfn old "$d/feeds/current"
  rig_up "$d" --gtfs "6=$d/feeds/current" || { verdict reload 0 "rig did not come up"; return; }
  wrk_run "$d/wrk.txt" 4 16 "http://127.0.0.1:$nginx_port" &
  local load=$!
  sleep 1
  ln -sfn new "$d/feeds/current"
  kill -HUP "$pid1" "$pid2"
  local both=0
  wait_log "$d/s1.log" "reloaded: " && wait_log "$d/s2.log" "reloaded: " && both=1
  wait "$load"
  qr_wrk_read "$d/wrk.txt"
  local new_answers=0
  for _ in 1 2 3 4; do  # each instance at least once, whichever nginx picks
    curl -s "http://127.0.0.1:$nginx_port/search.php?p=1&cid=6&k=pp&q=${line}X" | grep -qF "<title>${line}X " && new_answers=$((new_answers + 1))
  done
  local took
  took=$(sed -n 's/.*reloaded: [0-9]* cities in \([0-9]*\) ms.*/\1/p' "$d/s1.log")
  rig_down
  verdict reload "$([ "$requests" -gt 0 ] && [ "$failed" = 0 ] && [ $both = 1 ] && [ $new_answers = 4 ] && echo 1)" \
    "$requests requests, $failed failed, p99 $p99 ms; both reloaded (${took:-?} ms), line ${line}X answered $new_answers of 4"
}

# (d) A broken feed on reload: the old data keeps answering and the reason is logged.
case_broken() {
  local d=$work/broken
  mkdir -p "$d/feeds"
  cp "$feed_zip" "$d/feeds/good.zip"
  head -c 100000 "$feed_zip" >"$d/feeds/cut.zip"
  ln -sfn good.zip "$d/feeds/current.zip"
  rig_up "$d" --gtfs "6=$d/feeds/current.zip" || { verdict broken 0 "rig did not come up"; return; }
  wrk_run "$d/wrk.txt" 3 16 "http://127.0.0.1:$nginx_port" &
  local load=$!
  sleep 1
  ln -sfn cut.zip "$d/feeds/current.zip"
  kill -HUP "$pid1" "$pid2"
  local logged=0
  wait_log "$d/s1.log" "reload failed" && wait_log "$d/s2.log" "reload failed" && logged=1
  wait "$load"
  qr_wrk_read "$d/wrk.txt"
  local status health reason
  status=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$nginx_port$line_path")
  health=$(curl -s "http://127.0.0.1:$port1/healthz" | grep -c "last failed reload" || true)
  reason=$(grep -o 'not a zip archive, or truncated' "$d/s1.log" | head -n1)
  rig_down
  verdict broken "$([ "$requests" -gt 0 ] && [ "$failed" = 0 ] && [ $logged = 1 ] && [ "$status" = 200 ] && [ "$health" = 1 ] && [ -n "$reason" ] && echo 1)" \
    "$requests requests, $failed failed, p99 $p99 ms; old data answers ($status), log: \"${reason:-no reason}\", /healthz names it"
}

# (e) A thousand slow connections held open against an instance (heads begun, never ended):
# ordinary requests, direct and through nginx, still answer.
case_slow() {
  local d=$work/slow
  rig_up "$d" --gtfs "6=$feed_zip" || { verdict slow 0 "rig did not come up"; return; }
  python3 - "$port1" >"$d/holder.out" 2>&1 <<'PY' &
import socket, sys, time
held = []
for i in range(1000):
    s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
    s.send(b"GET /search.php?p=1&cid=6" if i % 2 else b"G")
    held.append(s)
print("held", len(held), flush=True)
time.sleep(30)
PY
  local holder=$!
  qr_on_exit "kill $holder"
  wait_log "$d/holder.out" "held 1000" || true
  wrk_run "$d/wrk-direct.txt" 2 8 "http://127.0.0.1:$port1"
  local direct_req=$requests direct_failed=$failed direct_p99=$p99
  wrk_run "$d/wrk.txt" 2 8 "http://127.0.0.1:$nginx_port"
  local open
  open=$(curl -s "http://127.0.0.1:$port1/metrics" | sed -n 's/^qinghe_connections_open //p')
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  rig_down
  verdict slow "$([ "$direct_req" -gt 0 ] && [ "$direct_failed" = 0 ] && [ "$requests" -gt 0 ] && [ "$failed" = 0 ] && [ "${open:-0}" -ge 1000 ] && echo 1)" \
    "1000 held ($open open): direct $direct_req requests, $direct_failed failed, p99 $direct_p99 ms; through nginx $requests, $failed failed, p99 $p99 ms"
}

# (f) The bounds of one small instance (2 workers, 64 connections, 8 queued), direct, under 400
# connections: the excess gets quick 503s, no request times out, and the memory stays bounded.
case_bounds() {
  local d=$work/bounds
  rig_up "$d" --gtfs "6=$feed_zip" --workers 2 --max-connections 64 --max-queue 8 \
    || { verdict bounds 0 "rig did not come up"; return; }
  local before after
  before=$(awk '/^VmRSS/ {print int($2/1024)}' "/proc/$pid1/status")
  wrk_run "$d/wrk.txt" 3 400 "http://127.0.0.1:$port1"
  after=$(awk '/^VmHWM/ {print int($2/1024)}' "/proc/$pid1/status")
  local refused ok200
  refused=$(curl -s "http://127.0.0.1:$port1/metrics" | awk '/^qinghe_refused_total\{reason="(connections|queue)"[,}]/ {n+=$NF} END {print n+0}')
  ok200=$((requests - non2xx))
  rig_down
  verdict bounds "$([ "$requests" -gt 0 ] && [ "$non2xx" -gt 0 ] && [ "$timeouts" = 0 ] && [ "$ok200" -gt 0 ] && [ $((after - before)) -lt 64 ] && echo 1)" \
    "$requests requests: $ok200 answered, $non2xx quick 503 ($refused counted), $timeouts timeouts, p99 $p99 ms; memory $before MB before, peak $after MB"
}

# (f2) Overload through nginx: 256 connections in front of two small instances (2 workers and 8
# queued each), so the instances' own 503s come into play; then 640, past nginx's in-flight bound
# of 512, so nginx's own do too. Only 2xx and 503 with Retry-After come back, never a 502 and no
# socket error: an instance's 503 is passed on and does not mark it down (nginx's error log has no
# "no live upstreams"), and both keep answering.
case_overload() {
  local d=$work/overload
  rig_up "$d" --gtfs "6=$feed_zip" --workers 2 --max-queue 8 \
    || { verdict overload 0 "rig did not come up"; return; }
  local c phase ok=1 note=""
  for c in 256 640; do
    wrk_run "$d/wrk-$c.txt" 3 "$c" "http://127.0.0.1:$nginx_port"
    phase=0
    for code in $statuses; do case $code in 2??=*) phase=$((phase + ${code#*=})) ;; esac; done
    [ "$requests" -gt 0 ] && [ "$phase" -gt 0 ] && [ $((phase + $(qr_status 503))) = "$requests" ] \
      && [ "$busy_told" = "$(qr_status 503)" ] && [ "$((failed - non2xx))" = 0 ] || ok=0
    note+="$c connections: $requests requests ($statuses), $busy_told 503s with Retry-After, $((failed - non2xx)) socket errors, p99 $p99 ms; "
  done
  local s1 s2
  s1=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$nginx_port$line_path")
  s2=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$nginx_port$line_path")
  rig_down
  local passed_on own down
  passed_on=$(grep -c 'ups="503"' "$d/logs/qinghe.access.log" || true)
  own=$(grep -c '" 503 [0-9]* up="-"' "$d/logs/qinghe.access.log" || true)
  down=$(grep -c 'no live upstreams' "$d/logs/qinghe.error.log" || true)
  verdict overload "$([ $ok = 1 ] && [ "$passed_on" -gt 0 ] && [ "$own" -gt 0 ] && [ "$down" = 0 ] && [ "$s1 $s2" = "200 200" ] && echo 1)" \
    "${note}503s the instances' own $passed_on, nginx's own $own; no live upstreams: $down times; after it: $s1 $s2"
}

# (h) Request smuggling through nginx: eight clients on kept-alive connections ask for distinct
# pages (a station each) and check every answer against the page fetched once directly, while
# attackers send GET/HEAD with bodies (Content-Length, chunked, both, doubled) hiding /metrics and
# /fault/stall. No client gets a page it did not ask for, and no instance logs a /metrics or /fault
# request (nothing asks for one directly in this case).
case_smuggle() {
  local d=$work/smuggle faults=()
  # Fault routes exist only with --faults once the instances have it: a hidden stall that got
  # through would then really stall.
  "$QR_ROOT/$QR_BUILD/service/qinghe-service" --help 2>&1 | grep -q -- '--faults' && faults=(--faults)
  rig_up "$d" --gtfs "6=$feed_zip" "${faults[@]}" || { verdict smuggle 0 "rig did not come up"; return; }
  local out
  out=$(python3 - "$feed_dir" "$port1" "$nginx_port" <<'PY' 2>&1
import csv, random, socket, sys, threading, time, urllib.parse, http.client
feed, direct, front = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
names = sorted({r["stop_name"] for r in csv.DictReader(open(feed + "/stops.txt"))})
keys = ["/search.php?p=1&cid=6&k=p&q=" + urllib.parse.quote(n, safe="") for n in random.Random(7).sample(names, 40)]
def get(port, path):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.request("GET", path)
    r = c.getresponse()
    return r.status, r.read()
expected = {k: get(direct, k)[1] for k in keys}
assert len(set(expected.values())) == len(keys), "two keys share a page"
stop = time.monotonic() + 4
asked = wrong = errors = 0
lock = threading.Lock()
def client(seed):
    global asked, wrong, errors
    rnd = random.Random(seed)
    c = http.client.HTTPConnection("127.0.0.1", front, timeout=10)
    while time.monotonic() < stop:
        k = rnd.choice(keys)
        try:
            c.request("GET", k)
            r = c.getresponse()
            body = r.read()
            bad = r.status != 200 or body != expected[k]
        except (OSError, http.client.HTTPException):
            c.close()
            c = http.client.HTTPConnection("127.0.0.1", front, timeout=10)
            with lock:
                errors += 1
            continue
        with lock:
            asked += 1
            wrong += bad
hidden = [b"GET /metrics HTTP/1.1\r\nHost: t\r\n\r\n", b"GET /fault/stall?s=9 HTTP/1.1\r\nHost: t\r\n\r\n"]
def attacks(h):
    n = len(h)
    chunk = b"%x\r\n%s\r\n0\r\n\r\n" % (n, h)
    return [
        b"GET /?432 HTTP/1.1\r\nHost: t\r\nContent-Length: %d\r\n\r\n%s" % (n, h),
        b"HEAD /?432 HTTP/1.1\r\nHost: t\r\nContent-Length: %d\r\n\r\n%s" % (n, h),
        b"GET /?432 HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk,
        b"GET /?432 HTTP/1.1\r\nHost: t\r\nContent-Length: %d\r\nTransfer-Encoding: chunked\r\n\r\n" % len(chunk) + chunk,
        b"GET /?432 HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\nContent-Length: %d\r\n\r\n%s" % (n, h),
        b"GET /?432 HTTP/1.1\r\nHost: t\r\nContent-Length: %d\r\n\r\n%sGET /?432 HTTP/1.1\r\nHost: t\r\n\r\n" % (n, h),
    ]
sent = 0
def attacker(seed):
    global sent
    rnd = random.Random(seed)
    msgs = [m for h in hidden for m in attacks(h)]
    while time.monotonic() < stop:
        s = socket.create_connection(("127.0.0.1", front), timeout=5)
        try:
            s.sendall(rnd.choice(msgs))
            while s.recv(65536):  # until nginx closes it, or the timeout
                pass
        except OSError:
            pass
        s.close()
        with lock:
            sent += 1
threads = [threading.Thread(target=client, args=(i,)) for i in range(8)]
threads += [threading.Thread(target=attacker, args=(100 + i,)) for i in range(4)]
for t in threads: t.start()
for t in threads: t.join()
print(asked, wrong, errors, sent)
PY
)
  rig_down
  local asked wrong errors sent hidden_seen
  read -r asked wrong errors sent <<<"$(echo "$out" | tail -n1)"
  echo "$out" >"$d/clients.txt"
  hidden_seen=$(cat "$d/s1.log" "$d/s2.log" | grep -c ' GET /\(metrics\|fault/\)' || true)
  verdict smuggle "$([ "${asked:-0}" -gt 0 ] 2>/dev/null && [ "$wrong" = 0 ] && [ "$errors" = 0 ] && [ "${sent:-0}" -gt 0 ] && [ "$hidden_seen" = 0 ] && echo 1)" \
    "${asked:-?} answers to 8 clients, ${wrong:-?} not the page asked for, ${errors:-?} errors; ${sent:-?} smuggling attempts; hidden requests reaching an instance: $hidden_seen"
}

# (i) The hostile request table (service/tests/hostile_requests.tsv) through nginx, column 4:
# every case whole and byte by byte (scripts/lib/hostile-requests.py).
case_hostile() {
  local d=$work/hostile
  rig_up "$d" --gtfs "6=$feed_zip" || { verdict hostile 0 "rig did not come up"; return; }
  local rc=0
  python3 "$QR_ROOT/scripts/lib/hostile-requests.py" --nginx "127.0.0.1:$nginx_port" >"$d/runs.txt" 2>&1 || rc=$?
  rig_down
  grep '^FAILED' "$d/runs.txt" >"$d/failed.txt" || true
  verdict hostile "$([ "$rc" = 0 ] && echo 1)" "$(tail -n1 "$d/runs.txt")"
}

# (g) The per-client rate limit: a client that is not loopback (127.0.0.2) asking 100 times at
# once gets its burst answered and the rest refused with 429.
case_rate() {
  local d=$work/rate
  rig_up "$d" --gtfs "6=$feed_zip" || { verdict rate 0 "rig did not come up"; return; }
  local counts
  counts=$(python3 - "$nginx_port" "$line_path" <<'PY'
import http.client, sys, collections
c = collections.Counter()
for _ in range(100):
    h = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), source_address=("127.0.0.2", 0), timeout=5)
    h.request("GET", sys.argv[2])
    c[h.getresponse().status] += 1
    h.close()
print(c[200], c[429], sum(c.values()) - c[200] - c[429])
PY
)
  local local_status
  local_status=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$nginx_port$line_path")
  rig_down
  read -r ok limited other <<<"$counts"
  verdict rate "$([ "$ok" -ge 40 ] && [ "$limited" -gt 0 ] && [ "$other" = 0 ] && [ "$local_status" = 200 ] && echo 1)" \
    "100 at once from 127.0.0.2: $ok answered, $limited refused with 429, $other other; loopback not limited"
}

# The systemd unit: systemd cannot start it here, so systemd-analyze checks it (with the built
# exe in ExecStart's place), or, without systemd-analyze, the options it must hold are checked.
case_unit() {
  local d=$work/unit
  mkdir -p "$d"
  sed "s#/opt/qinghe/qinghe-service#$QR_ROOT/$QR_BUILD/service/qinghe-service#" \
    deploy/systemd/qinghe-service@.service >"$d/qinghe-service@.service"
  local out missing="" key
  for key in DynamicUser=yes Restart=on-failure 'ExecReload=/bin/kill -HUP $MAINPID' ProtectSystem=strict NoNewPrivileges=yes; do
    grep -qxF "$key" "$d/qinghe-service@.service" || missing="$missing $key"
  done
  if command -v systemd-analyze >/dev/null; then
    out=$(cd "$d" && systemd-analyze verify "./qinghe-service@18432.service" 2>&1 || echo "exit status $?")
    verdict unit "$([ -z "$out" ] && [ -z "$missing" ] && echo 1)" \
      "systemd-analyze verify: ${out:-clean}${missing:+; missing:$missing}"
  else
    verdict unit "$([ -z "$missing" ] && echo 1)" "static check only (no systemd-analyze)${missing:+; missing:$missing}"
  fi
}

queries_lua
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(steady kill hung reload broken slow bounds overload smuggle hostile rate unit)
for c in "${cases[@]}"; do
  declare -F "case_$c" >/dev/null || { echo "deploy-test: no case $c" >&2; exit 2; }
  "case_$c"
done
echo "== deployment cases (nginx $(nginx -v 2>&1 | sed 's#.*/##'), wrk, real feed bus_si)"
printf '%s\n' "${summary[@]}"
[ "$failed_cases" = 0 ]
