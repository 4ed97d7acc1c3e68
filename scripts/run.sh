#!/usr/bin/env bash
# Installs what is missing, builds the release configuration (with the benchmarks) and starts
# the system as a presenter uses it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMO_RELEASE_BUILD_DIR:-$root/build/release}"
jobs="${LUMO_JOBS:-$(nproc)}"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMO_TESTS=OFF -DLUMO_BENCH=ON
cmake --build "$build" -j "$jobs"

bin="$build/bin"
if [ -x "$bin/LumoAssistant" ]; then
  exec "$bin/LumoAssistant" "$@"
fi
echo "Built into $build. The desktop program is not there yet; the libraries are:"
ls "$build/lib"
