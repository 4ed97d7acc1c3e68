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

bin="$build/bin"
if [ -x "$bin/LumoAssistant" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/LumoAssistant" "$@"
fi
echo "run.sh: no desktop program to start here; starting the headless show (lumo_show)."
if [ $# -eq 0 ]; then
  set -- --camera test --mic silent
fi
exec "$bin/lumo_show" "$@"
