#!/usr/bin/env python3
"""Runs the hostile request table (service/tests/hostile_requests.tsv) against a live server.

    hostile-requests.py --nginx HOST:PORT [--table FILE] [--timeout S] [NAME...]   # column 4
    hostile-requests.py --direct HOST:PORT [...]                                 # column 3

Each case's bytes go out on a fresh connection twice: whole, then one byte per send. The answers
are read framed by status line, headers and Content-Length or chunked; then `open` sends a probe
(GET /nothing-probe) and expects its 404 as the very next answer, `close` expects EOF. Every wait
is a socket read with a timeout as the failure guard. One line per case and pass, a summary last;
exit status 1 when any failed (a `?` cell is a failure).
"""
import argparse
import os
import re
import socket
import sys

PROBE = b"GET /nothing-probe HTTP/1.1\r\nHost: t\r\n\r\n"
ESCAPES = {"r": b"\r", "n": b"\n", "t": b"\t", "0": b"\0", "\\": b"\\"}


def decode(text):
    """The table's request notation as bytes: \\r \\n \\t \\0 \\\\ \\xHH and {C*N}."""
    out, i = bytearray(), 0
    while i < len(text):
        m = re.match(r"\{(.)\*(\d+)\}", text[i:])
        if m:
            out += m.group(1).encode() * int(m.group(2))
            i += m.end()
        elif text[i] == "\\" and text[i + 1:i + 2] == "x":
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        elif text[i] == "\\":
            out += ESCAPES[text[i + 1]]
            i += 2
        else:
            out += text[i].encode()
            i += 1
    return bytes(out)


class Cut(Exception):
    """The server ended the connection inside an answer, or sent something that is not one."""


class Conn:
    def __init__(self, addr, timeout):
        self.timeout = timeout
        self.sock = socket.create_connection(addr, timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = b""
        self.eof = False

    def fill(self):
        """One read into the buffer; False at EOF (a reset counts as the server closing)."""
        if self.eof:
            return False
        try:
            data = self.sock.recv(65536)
        except (ConnectionResetError, BrokenPipeError):
            data = b""
        if not data:
            self.eof = True
            return False
        self.buf += data
        return True

    def drain(self):
        """Whatever has arrived, without waiting: read while sending byte by byte, so an answer
        that comes early is in hand before a later send could draw a reset."""
        self.sock.setblocking(False)
        try:
            while self.fill():
                pass
        except BlockingIOError:
            pass
        finally:
            self.sock.setblocking(True)
            self.sock.settimeout(self.timeout)

    def take(self, n):
        while len(self.buf) < n:
            if not self.fill():
                raise Cut("connection closed inside an answer's body")
        data, self.buf = self.buf[:n], self.buf[n:]
        return data

    def line(self):
        while b"\r\n" not in self.buf:
            if not self.fill():
                raise Cut("connection closed inside a chunked body")
        data, self.buf = self.buf.split(b"\r\n", 1)
        return data

    def answer(self, head_only=False):
        """The next answer's status, or None at EOF before its first byte."""
        while b"\r\n\r\n" not in self.buf:
            if not self.fill():
                if self.buf:
                    raise Cut("connection closed inside an answer's head: %r" % self.buf[:60])
                return None
        head, self.buf = self.buf.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        m = re.match(r"HTTP/1\.[01] (\d{3})", lines[0])
        if not m:
            raise Cut("not a status line: %r" % lines[0][:60])
        status = int(m.group(1))
        fields = {}
        for f in lines[1:]:
            name, _, value = f.partition(":")
            fields[name.strip().lower()] = value.strip()
        if head_only or status < 200 or status in (204, 304):
            return status
        if "chunked" in fields.get("transfer-encoding", "").lower():
            while True:
                size = int(self.line().split(b";")[0], 16)
                if size == 0:
                    while self.line():  # trailer fields up to the empty line
                        pass
                    return status
                self.take(size)
                self.take(2)
        if "content-length" in fields:
            self.take(int(fields["content-length"]))
            return status
        while self.fill():  # no length: the body runs to EOF
            pass
        self.buf = b""
        return status


def run(addr, data, want, bytewise, timeout):
    """What happened, in the table's notation ("200 open"), and whether it is `want`."""
    statuses = [int(t) for t in want.split() if t.isdigit()]
    ending = want.split()[-1]
    c = Conn(addr, timeout)
    got = []
    try:
        if bytewise:
            for i in range(len(data)):
                try:
                    c.sock.send(data[i:i + 1])
                except OSError:
                    break
                c.drain()
        else:
            try:
                c.sock.sendall(data)
            except OSError:
                pass  # refused part way: what it answered is still read below
        head_only = data.startswith(b"HEAD ")
        for _ in statuses:
            s = c.answer(head_only and not got)
            if s is None:
                break
            got.append(s)
        seen = " ".join(map(str, got)) or "-"
        if got != statuses:
            # One more answer or the end, to show what came instead.
            try:
                extra = c.answer()
                seen += " close" if extra is None else " %d ..." % extra
            except (socket.timeout, Cut) as e:
                seen += " (%s)" % ("no more within %g s" % timeout if isinstance(e, socket.timeout) else e)
            return seen, False
        if ending == "close":
            try:
                more = c.fill()
            except socket.timeout:
                return seen + " (not closed within %g s)" % timeout, False
            if more:
                try:
                    extra = c.answer()
                except (socket.timeout, Cut):
                    extra = "?"
                return seen + " %s ... (not closed)" % extra, False
            return seen + " close", True
        try:
            c.sock.sendall(PROBE)
        except OSError:
            return seen + " close (the probe could not be sent)", False
        probe = c.answer()
        if probe is None:
            return seen + " close", False
        return seen + (" open" if probe == 404 else " %d (in the probe's place)" % probe), probe == 404
    except socket.timeout:
        return "no answer within %g s after %s" % (timeout, " ".join(map(str, got)) or "-"), False
    except Cut as e:
        return "cut: %s" % e, False
    finally:
        c.sock.close()


def observe(addr, data, bytewise):
    """For a `?` cell: what the server does, answers until it pauses for a second, then the
    probe, in the table's notation (still a failure: the table must say)."""
    c = Conn(addr, 1.0)
    got, end = [], ""
    try:
        for i in range(0, len(data), 1 if bytewise else len(data)):
            try:
                c.sock.sendall(data[i:i + (1 if bytewise else len(data))])
            except OSError:
                break
            c.drain()
        while True:
            s = c.answer(data.startswith(b"HEAD ") and not got)
            if s is None:
                end = "close"
                break
            got.append(s)
    except socket.timeout:
        try:
            c.sock.sendall(PROBE)
            p = c.answer()
            end = "close" if p is None else "open" if p == 404 else "%d?" % p
        except (OSError, Cut) as e:
            end = "(%s)" % e
    except Cut as e:
        end = "(cut: %s)" % e
    finally:
        c.sock.close()
    return " ".join(map(str, got) or ["-"]) + " " + end


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    where = ap.add_mutually_exclusive_group(required=True)
    where.add_argument("--nginx", metavar="HOST:PORT", help="nginx from deploy/: column 4")
    where.add_argument("--direct", metavar="HOST:PORT", help="an instance itself: column 3")
    ap.add_argument("--table", default=os.path.join(root, "service/tests/hostile_requests.tsv"))
    ap.add_argument("--timeout", type=float, default=3.0, help="the longest wait for one read")
    ap.add_argument("names", nargs="*", help="only these cases")
    a = ap.parse_args()
    host, _, port = (a.nginx or a.direct).rpartition(":")
    addr, column = (host, int(port)), (3 if a.nginx else 2)
    failed = total = 0
    for row in open(a.table, encoding="utf-8"):
        if row.startswith("#") or not row.strip():
            continue
        cells = row.rstrip("\n").split("\t")
        name, data, want = cells[0], decode(cells[1]), cells[column]
        if a.names and name not in a.names:
            continue
        for bytewise in (False, True):
            total += 1
            if want.strip() == "?" or want.split()[-1] not in ("open", "close"):
                seen, ok = observe(addr, data, bytewise) + " (the table says %r)" % want, False
            else:
                seen, ok = run(addr, data, want, bytewise, a.timeout)
            failed += not ok
            print("%-6s %-26s %-9s want %-13s got %s" % ("ok" if ok else "FAILED", name,
                  "bytewise" if bytewise else "whole", want, seen), flush=True)
    print("hostile: %d of %d runs as the table says (%s)" % (total - failed, total, "nginx" if a.nginx else "direct"))
    return 1 if failed or not total else 0


if __name__ == "__main__":
    sys.exit(main())
