#!/usr/bin/env bash
# Takes PNG pictures of LumoAssistant's windows under a virtual X display (Xvfb).
#
#   scripts/screenshots.sh [-o OUT_DIR] [SHOT ...]
#
# Starts the built program (build/release/bin, else build/test/bin; LUMO_ASSISTANT names
# another) with a fresh data folder and no updater, on a display of its own, runs each SHOT
# (default: all of them, in the order of SHOTS below) and writes
# OUT_DIR/lumo_assistant_<shot>.png (default OUT_DIR: docs/). A shot is a shell function
# shot_<name> that brings a window into the state to show (clicks and keys with xdotool,
# coordinates inside the window; main_tab picks a tab of the main window) and calls
# `capture <window title> <shot name>`. The shots run one after the other in one program, so a
# shot starts where the one before left the windows. To add a shot, add its function and its
# name to SHOTS.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

SHOTS=(main_window subtitle effect_pictures beauty music_tab recordings_tab)
MAIN_TITLE="Lumo助手"

# --- the shots --------------------------------------------------------------------------------

# The main window with the preview of the test-pattern camera, on its first tab: the
# placeholder's camera button sits at (240, 299) of the window.
shot_main_window() {
  main_tab 0
  click "$MAIN_TITLE" 240 299
  sleep 3
  capture "$MAIN_TITLE" main_window
}

# The special-effects tab with a Chinese subtitle typed in and switched on (it scrolls to the
# left over the preview).
shot_subtitle() {
  main_tab 3
  effects_tab 0
  click "$MAIN_TITLE" 636 200
  xdotool type --delay 50 "欢迎来到直播间 Lumo"
  click "$MAIN_TITLE" 601 360  # 向左 in the scrolling list
  sleep 0.5
  xdotool key Up Return
  click "$MAIN_TITLE" 529 145  # TXT
  sleep 2
  capture "$MAIN_TITLE" subtitle
}

# The effect pictures (from the updater's resources; empty without them).
shot_effect_pictures() {
  main_tab 3
  effects_tab 2
  capture "$MAIN_TITLE" effect_pictures
}

# The beauty page, switched on.
shot_beauty() {
  main_tab 3
  effects_tab 3
  click "$MAIN_TITLE" 529 153  # 开启
  sleep 2
  capture "$MAIN_TITLE" beauty
}

shot_music_tab() {
  main_tab 1
  capture "$MAIN_TITLE" music_tab
}

shot_recordings_tab() {
  main_tab 2
  capture "$MAIN_TITLE" recordings_tab
}

# effects_tab <0..3>: a sub-panel of the special-effects tab (txt, ar, 特效, 美颜): 70 x 30 tabs
# from (10, 10) of the panel, which starts at (481, 75) of the window.
effects_tab() {
  click "$MAIN_TITLE" $((526 + $1 * 74)) 100
}

# main_tab <0..3>: selects a tab of the main window (视频, 音乐, 录像, 特效): 72 x 34 each, the
# last one ending at the window's right edge, under the 40-pixel banner.
main_tab() {
  click "$MAIN_TITLE" $((791 - (4 - $1) * 72 + 36)) 58
}

# --- helpers for the shots --------------------------------------------------------------------

# The id of the program's visible window with this title (waits up to 30 s for it).
window_id() {
  local id
  for _ in $(seq 300); do
    id="$(xdotool search --onlyvisible --pid "$program_pid" --name "^$1\$" 2>/dev/null | head -1)"
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "screenshots: no window \"$1\" appeared" >&2
  return 1
}

# click <window title> <x> <y>: a left click at (x, y) inside the window.
click() {
  local id
  id="$(window_id "$1")"
  xdotool mousemove --window "$id" "$2" "$3" click 1
}

# key <window title> <key ...>: key presses sent to the window (xdotool key names).
key() {
  local id
  id="$(window_id "$1")"
  shift
  xdotool windowfocus --sync "$id" key "$@"
}

# capture <window title> <shot name>: the window as it is on the screen (with anything over it),
# into lumo_assistant_<shot name>.png.
capture() {
  local id
  id="$(window_id "$1")"
  # Move the pointer away so that no hover or tool tip is in the picture.
  xdotool mousemove 0 0
  sleep 0.5
  ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -window_id "$id" -i "$DISPLAY" \
    -frames:v 1 "$out_dir/lumo_assistant_$2.png"
  echo "screenshots: $out_dir/lumo_assistant_$2.png"
}

# --- running the program on the virtual display -----------------------------------------------

out_dir="$root/docs"
if [ "${1:-}" = "-o" ]; then
  out_dir="$(mkdir -p "$2" && cd "$2" && pwd)"
  shift 2
fi
if [ $# -gt 0 ]; then
  SHOTS=("$@")
fi
for shot in "${SHOTS[@]}"; do
  if ! declare -F "shot_$shot" >/dev/null; then
    echo "screenshots: no shot \"$shot\" (known: $(declare -F | sed -n 's/.* shot_//p' | xargs))" >&2
    exit 2
  fi
done

if [ -z "${LUMO_SCREENSHOT_DISPLAY:-}" ]; then
  for tool in Xvfb xvfb-run xdotool ffmpeg; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
  done
  # Run again inside a display of our own.
  LUMO_SCREENSHOT_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
    bash "${BASH_SOURCE[0]}" -o "$out_dir" "${SHOTS[@]}"
fi

program="${LUMO_ASSISTANT:-}"
if [ -z "$program" ]; then
  for dir in "$root/build/release/bin" "$root/build/test/bin"; do
    if [ -x "$dir/LumoAssistant" ]; then
      program="$dir/LumoAssistant"
      break
    fi
  done
fi
[ -x "$program" ] || { echo "screenshots: build LumoAssistant first (scripts/run.sh or scripts/test.sh)" >&2; exit 2; }

data="$(mktemp -d)"
export LUMO_DATA_HOME="$data" XDG_RUNTIME_DIR="$data" LUMO_UPDATE_PATH=""
export LUMO_OBJECT_NAMESPACE="screenshots-$$" LUMO_PLAYBACK_DEVICE=null QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# A voice for the WAV-file microphone, the first microphone on a machine without a sound card.
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=10" -ac 1 -ar 44100 "$data/voice.wav"
export LUMO_MIC_FILE="$data/voice.wav"
"$program" >"$data/program.log" 2>&1 &
program_pid=$!
finish() {
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  rm -rf "$data"
}
trap finish EXIT
window_id "$MAIN_TITLE" >/dev/null || { cat "$data/program.log" >&2; exit 1; }
for shot in "${SHOTS[@]}"; do
  "shot_$shot"
done
