#!/usr/bin/env bash
# Builds every configuration from the same sources: build/native (core, tests, tools, service),
# build/win32 (the 32-bit exe, large-address-aware) and build/win64 (the 64-bit exe), each Windows
# one with its end-to-end driver and benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/native -j"$jobs"
for arch in i686:win32 x86_64:win64; do
  cmake -S . -B "build/${arch#*:}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-${arch%%:*}.cmake" >/dev/null
  cmake --build "build/${arch#*:}" -j"$jobs"
done
