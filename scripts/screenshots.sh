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
# window_id, click, key, main_tab, effects_tab, capture, ...
source "$root/scripts/lib/xvfb_program.sh"

SHOTS=(main_window subtitle effect_pictures beauty settings music_tab recordings_tab)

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

# The settings window on its volume page (the banner's gear button opens it over the main
# window), closed again with CANCLE.
shot_settings() {
  click "$MAIN_TITLE" 709 20
  sleep 2
  capture "设置" settings
  click "设置" 419 297
}

shot_music_tab() {
  main_tab 1
  capture "$MAIN_TITLE" music_tab
}

shot_recordings_tab() {
  main_tab 2
  capture "$MAIN_TITLE" recordings_tab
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

program="${LUMO_ASSISTANT:-$(lumo_bin_dir "$root")/LumoAssistant}"
[ -x "$program" ] || { echo "screenshots: build LumoAssistant first (scripts/run.sh or scripts/test.sh)" >&2; exit 2; }

data="$(mktemp -d)"
lumo_program_env "$data"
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
