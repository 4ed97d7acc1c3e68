#!/usr/bin/env bash
# Starts the built system as a presenter uses it, without building: the desktop program when
# there is one and a display, otherwise the headless show (lumo_show). The headless show opens
# the test-pattern camera and the silent microphone unless --camera or --mic name others.
# Arguments are passed on. LUMO_BIN_DIR: the folder of the programs (default build/release/bin).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${LUMO_BIN_DIR:-$root/build/release/bin}"

if [ -x "$bin/LumoAssistant" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/LumoAssistant" "$@"
fi
echo "start.sh: no desktop program to start here; starting the headless show (lumo_show)."
camera=(--camera test)
mic=(--mic silent)
for argument in "$@"; do
  case "$argument" in
    --camera) camera=() ;;
    --mic) mic=() ;;
  esac
done
exec "$bin/lumo_show" "${camera[@]}" "${mic[@]}" "$@"
