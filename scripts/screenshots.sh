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

SHOTS=(main_window subtitle effect_pictures beauty settings music_tab recordings_tab ar_official
  ar_own)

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

# The music tab with three songs added through its ADD dialog, the list-loop mode chosen in the
# mode button's menu and the first song playing (its marker in the list, its lyric line over the
# preview); the transport bar's stop button stops it again.
shot_music_tab() {
  main_tab 1
  click "$MAIN_TITLE" 523 485  # ADD
  pick_files "$media" '"one.mp3" "two.mp3" "three.mp3"'
  menu_choose 739 485 1 4
  sleep 1
  xdotool mousemove --window "$(window_id "$MAIN_TITLE")" 600 158 click --repeat 2 --delay 100 1
  sleep 1.5
  capture "$MAIN_TITLE" music_tab
  click "$MAIN_TITLE" 33 416
}

# Background replacement: the video tab's AR box, its preparation dialog's OK, and after the
# five-second countdown the special-effects tab on its "ar" page with the official backgrounds
# (from the updater's database, see ar_backgrounds).
shot_ar_official() {
  main_tab 0
  click "$MAIN_TITLE" 705 184  # AR
  click AR 180 210             # OK
  sleep 7
  capture "$MAIN_TITLE" ar_official
}

# The own videos ("我的") with one added through "+" and chosen, and the size and place control
# that shows over the preview's corner while the pointer is over the preview.
shot_ar_own() {
  click "$MAIN_TITLE" 600 150  # 我的
  click "$MAIN_TITLE" 523 483  # +
  pick_files "$media" '"beach.mp4"'
  sleep 2
  click "$MAIN_TITLE" 552 225  # the video
  local id X Y WIDTH HEIGHT
  id="$(window_id "$MAIN_TITLE")"
  xdotool mousemove --window "$id" 200 200
  window_id LumoAssistant >/dev/null  # the size control
  sleep 0.5
  # The pointer stays over the preview (capture moves it away, which hides the control), and
  # the control is a window of its own: the screen's area of the main window is grabbed.
  eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${WIDTH}x$HEIGHT" \
    -i "$DISPLAY+$X,$Y" -frames:v 1 "$out_dir/lumo_assistant_ar_own.png"
  echo "picture: $out_dir/lumo_assistant_ar_own.png"
}

# Two official backgrounds in the updater's resource database (type 1, both files in place):
# pictures and videos generated with ffmpeg.
ar_backgrounds() {
  local n names=(海边 星空) sources=("testsrc2=size=320x240" "mandelbrot=size=320x240")
  local rows=""
  mkdir -p "$1/arbk/res"
  for n in 1 2; do
    ffmpeg -loglevel error -f lavfi -i "${sources[$((n - 1))]}:rate=25" -t 2 \
      -pix_fmt yuv420p -c:v libx264 "$1/arbk/$n.mp4"
    ffmpeg -loglevel error -f lavfi -i "${sources[$((n - 1))]}:rate=25" -frames:v 1 \
      "$1/arbk/res/$n.png"
    rows+="${rows:+,}($n, $n, 1, '${names[$((n - 1))]}', 1, 'u', '$1/arbk/$n.mp4', 6, 'u', "
    rows+="'$1/arbk/res/$n.png', 6)"
  done
  lumo_res_db "$1" "$rows"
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
# Songs and a video for the file dialogs, official backgrounds for the background page.
media="$data/media"
mkdir -p "$media"
lumo_media_files "$media"
ar_backgrounds "$data"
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
