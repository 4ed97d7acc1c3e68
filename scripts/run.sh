#!/usr/bin/env bash
# Installs what is missing, builds the release configuration (with the benchmarks) and starts
# the system as a presenter uses it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMO_RELEASE_BUILD_DIR:-$root/build/release}"
jobs="${LUMO_JOBS:-$(nproc)}"

bash "$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMO_TESTS=OFF -DLUMO_BENCH=ON
cmake --build "$build" -j "$jobs"

LUMO_BIN_DIR="$build/bin" exec bash "$root/scripts/start.sh" "$@"
