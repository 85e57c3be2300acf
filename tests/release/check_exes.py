#!/usr/bin/env python3
"""Checks the two release exes from their bytes, as Windows' loader would see them.

  check_exes.py WIN32_EXE WIN64_EXE
  check_exes.py --service WIN32_SERVICE_EXE WIN64_SERVICE_EXE

- WIN32_EXE is PE32 for i386 and large-address-aware; WIN64_EXE is PE32+ for x86-64.
- Each imports only DLLs that ship with Windows (static C++ runtime, no side files), those it
  loads at their first use included.
- With --service: the bus-route service exes, machine and imports only (a console program,
  no manifest).
- Each manifest (type 24, id 1) names the exe's own architecture for itself and for the
  Common-Controls dependency: X86 in the 32-bit exe, amd64 in the 64-bit one. Wine ignores the
  field, Windows refuses to start a 64-bit process that asks for the X86 assembly.
- Each manifest asks for the user's own rights (asInvoker) and names Windows 7, 8, 8.1 and 10/11.
- Each image can be mapped from its file page by page: every section starts on a 4 KB boundary of
  the file, and no debugging sections are carried. Wine copies an image whose sections do not lie
  on page boundaries into private memory, a megabyte more for every process.
- Apart from that word the two manifests are equal, and every other resource is byte for byte
  the same in both.
Prints one line per exe and exits non-zero on the first broken rule.
"""
import re
import struct
import sys

MACHINE_I386, MACHINE_AMD64 = 0x14C, 0x8664
LARGE_ADDRESS_AWARE = 0x20
RT_MANIFEST = 24
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
    "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll",
    "winhttp.dll", "ws2_32.dll", "mswsock.dll", "version.dll", "imm32.dll",
}


class PeError(Exception):
    pass


class Pe:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.path = path
        d = self.data
        if d[:2] != b"MZ":
            raise PeError("no MZ header")
        pe = self.u32(0x3C)
        if d[pe:pe + 4] != b"PE\0\0":
            raise PeError("no PE signature")
        self.machine, nsections, _, _, _, opt_size, self.characteristics = struct.unpack_from("<HHIIIHH", d, pe + 4)
        opt = pe + 24
        self.magic = self.u16(opt)
        if self.magic == 0x10B:
            dirs = opt + 96
        elif self.magic == 0x20B:
            dirs = opt + 112
        else:
            raise PeError("unknown optional header magic %#x" % self.magic)
        self.dirs = [struct.unpack_from("<II", d, dirs + 8 * i) for i in range(16)]
        self.sections = []
        self.section_names = []
        for i in range(nsections):
            s = opt + opt_size + 40 * i
            vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", d, s + 8)
            self.sections.append((va, max(vsize, rawsize), rawptr))
            self.section_names.append(d[s:s + 8].rstrip(b"\0").decode("ascii", "replace"))

    def u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise PeError("RVA %#x outside every section" % rva)

    def cstring(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def imports(self):
        rva, _ = self.dirs[1]
        names = []
        at = self.offset(rva)
        while True:
            desc = struct.unpack_from("<IIIII", self.data, at)
            if desc == (0, 0, 0, 0, 0):
                return names
            names.append(self.cstring(desc[3]))
            at += 20

    def delay_imports(self):
        """The DLLs loaded at the first call of one of their functions. GNU ld leaves the
        delay-import directory empty, so each descriptor is found by its shape: the attribute 1
        (addresses are RVAs), then the RVA of a DLL's name."""
        names = []
        for m in re.finditer(rb"[A-Za-z0-9_.-]+\.dll\0", self.data, re.I):
            rva = self.rva(m.start())
            if rva is not None and struct.pack("<II", 1, rva) in self.data:
                names.append(m.group()[:-1].decode("ascii"))
        return names

    def rva(self, offset):
        for va, size, raw in self.sections:
            if raw <= offset < raw + size:
                return va + offset - raw
        return None

    def resources(self):
        """{(type, name, language): bytes}; ids as ints, names as strings."""
        root_rva, _ = self.dirs[2]
        if root_rva == 0:
            return {}
        base = self.offset(root_rva)
        out = {}

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + ids):
                key, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                if key & 0x80000000:
                    n_at = base + (key & 0x7FFFFFFF)
                    n = self.u16(n_at)
                    key = self.data[n_at + 2:n_at + 2 + 2 * n].decode("utf-16-le")
                yield key, target

        for rtype, t in entries(base):
            for name, n in entries(base + (t & 0x7FFFFFFF)):
                for lang, leaf in entries(base + (n & 0x7FFFFFFF)):
                    data_rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    at = self.offset(data_rva)
                    out[(rtype, name, lang)] = self.data[at:at + size]
        return out


SUPPORTED_OS = {
    "7": "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "8": "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "8.1": "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "10/11": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}


def manifest_of(resources):
    found = [v for (t, n, _), v in resources.items() if t == RT_MANIFEST and n == 1]
    if len(found) != 1:
        raise PeError("expected one manifest with id 1, found %d" % len(found))
    return found[0]


def check(path, machine, magic, arch, laa):
    pe = Pe(path)
    if pe.machine != machine or pe.magic != magic:
        raise PeError("machine %#x / magic %#x, expected %#x / %#x" % (pe.machine, pe.magic, machine, magic))
    if laa and not pe.characteristics & LARGE_ADDRESS_AWARE:
        raise PeError("not large-address-aware")
    dlls = pe.imports()
    delayed = pe.delay_imports()
    foreign = [d for d in dlls + delayed if d.lower() not in SYSTEM_DLLS]
    if foreign:
        raise PeError("imports DLLs that Windows does not ship: " + ", ".join(foreign))
    unaligned = [n for n, (_, _, raw) in zip(pe.section_names, pe.sections) if raw % 4096]
    if unaligned:
        raise PeError("sections not on 4 KB boundaries of the file: " + ", ".join(unaligned))
    debug = [n for n in pe.section_names if n.startswith(".debug") or n.startswith("/")]
    if debug:
        raise PeError("carries debugging sections: " + ", ".join(debug))
    resources = pe.resources()
    manifest = manifest_of(resources).decode("utf-8-sig")
    identities = re.findall(r"<assemblyIdentity\b[^>]*>", manifest)
    archs = [re.search(r'processorArchitecture="([^"]*)"', i) for i in identities]
    names = [re.search(r'\bname="([^"]*)"', i).group(1) for i in identities]
    if len(identities) != 2 or "Microsoft.Windows.Common-Controls" not in names:
        raise PeError("manifest must name the program and Common-Controls: %s" % names)
    if any(a is None or a.group(1) != arch for a in archs):
        raise PeError("manifest architectures %s, expected %s for both"
                      % ([a.group(1) if a else None for a in archs], arch))
    # Own rights (no redirection to the VirtualStore), and every Windows the program knows, so
    # version checks answer truthfully on 8.1 and later.
    if not re.search(r'<requestedExecutionLevel\s+level="asInvoker"\s+uiAccess="false"\s*/>', manifest):
        raise PeError("manifest must request asInvoker")
    missing = [v for v, guid in SUPPORTED_OS.items() if guid not in manifest]
    if missing:
        raise PeError("manifest lacks the supportedOS entries of Windows " + ", ".join(missing))
    print("exe check: %s: %s%s, sections page-aligned, manifest %s for itself and Common-Controls, asInvoker, 7 to 11, imports %s"
          % (path, "PE32+ x86-64" if magic == 0x20B else "PE32 i386",
             ", large-address-aware" if pe.characteristics & LARGE_ADDRESS_AWARE else "",
             arch, " ".join(sorted(d.lower() for d in dlls))) +
          (", at first use " + " ".join(sorted(d.lower() for d in delayed)) if delayed else ""))
    return resources, manifest


def check_service(path, machine, magic):
    pe = Pe(path)
    if pe.machine != machine or pe.magic != magic:
        raise PeError("%s: machine %#x / magic %#x, expected %#x / %#x" % (path, pe.machine, pe.magic, machine, magic))
    dlls = pe.imports()
    foreign = [d for d in dlls if d.lower() not in SYSTEM_DLLS]
    if foreign:
        raise PeError("%s imports DLLs that Windows does not ship: %s" % (path, ", ".join(foreign)))
    print("exe check: %s: %s, imports %s" % (path, "PE32+ x86-64" if magic == 0x20B else "PE32 i386",
                                             " ".join(sorted(d.lower() for d in dlls))))


def main(argv):
    if len(argv) == 4 and argv[1] == "--service":
        try:
            check_service(argv[2], MACHINE_I386, 0x10B)
            check_service(argv[3], MACHINE_AMD64, 0x20B)
        except (OSError, PeError, struct.error, ValueError) as e:
            print("exe check FAILED: %s" % e, file=sys.stderr)
            return 1
        return 0
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    try:
        r32, m32 = check(argv[1], MACHINE_I386, 0x10B, "X86", laa=True)
        r64, m64 = check(argv[2], MACHINE_AMD64, 0x20B, "amd64", laa=False)
        if m32.replace('"X86"', '"amd64"') != m64:
            raise PeError("the two manifests differ beyond the architecture")
        rest32 = {k: v for k, v in r32.items() if k[0] != RT_MANIFEST}
        rest64 = {k: v for k, v in r64.items() if k[0] != RT_MANIFEST}
        if rest32 != rest64:
            differ = sorted(set(rest32) ^ set(rest64)) + [k for k in rest32 if k in rest64 and rest32[k] != rest64[k]]
            raise PeError("other resources differ between the exes: %s" % differ)
        print("exe check: both exes carry the same %d other resources" % len(rest32))
    except (OSError, PeError, struct.error, ValueError) as e:
        print("exe check FAILED: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
