#!/usr/bin/env bash
# The Windows build of qinghe-service needs cpp-httplib's single header, which Debian's binary
# packages only ship split against a Linux shared library. This fetches Debian's own source
# package of the same version (from Debian's archive, through apt with a private source list, so
# the system's apt setup is untouched), applies Debian's patches and leaves the header in
# build/deps/cpp-httplib/httplib.h. Safe to run again: a present header of that version is kept.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)
out=build/deps/cpp-httplib
if [ -f "$out/httplib.h" ] && [ "$(cat "$out/version" 2>/dev/null)" = "$version" ]; then
  exit 0
fi
work=build/deps/cpp-httplib-src
rm -rf "$work" && mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$out"
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main" \
  > "$work/sources.list"
apt_opts=(-q -o "Dir::Etc::SourceList=$root/$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$root/$work/lists" -o "Dir::Cache=$root/$work/cache" -o APT::Sandbox::User=root)
apt-get "${apt_opts[@]}" update >/dev/null
(cd "$work" && apt-get "${apt_opts[@]}" source --download-only "cpp-httplib=$version" >/dev/null)
tar -xf "$work"/cpp-httplib_*.orig.tar.* -C "$work"
tar -xf "$work"/cpp-httplib_*.debian.tar.* -C "$work"
src=$(find "$work" -maxdepth 2 -name httplib.h -printf '%h\n' | head -1)
if [ -f "$work/debian/patches/series" ]; then
  while read -r p; do
    [ -n "$p" ] && [ "${p#\#}" = "$p" ] && patch -s -d "$src" -p1 < "$work/debian/patches/$p"
  done < "$work/debian/patches/series"
fi
cp "$src/httplib.h" "$src/LICENSE" "$out/"
echo "$version" > "$out/version"
rm -rf "$work"
