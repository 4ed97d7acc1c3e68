#!/usr/bin/env bash
# A presenter records a show in LumoAssistant's window on a virtual X display (Xvfb), files it,
# finds it in the library and plays it back, checked from outside:
#
#   scripts/recording_under_xvfb.sh [-o OUT_DIR]
#
# The built program (build/release/bin, else build/test/bin; LUMO_BIN names another folder)
# starts with a fresh data folder, the test-pattern camera and a tone on the WAV-file
# microphone (LUMO_MIC_FILE), and runs its own service. With xdotool, as a presenter would: the
# recordings tab, "录制" on (the camera opens by itself), about ten seconds, "录制" off; the
# naming dialog gets a name and "保存"; the recording is double-clicked in the list and plays in
# the preview; the slider is clicked at three quarters (a seek), the pause button pauses it, the
# snapshot button saves the picture and its dialog's "Save" renames it; the pause button resumes
# and the recording plays to its end.
#
# Checked: the service took both record messages and wrote a file that ffprobe reads as H.264
# 480x360 with AAC; the named file is in the video folder and the store `sql` has its row (name,
# category, size in KB, length, MD5 of the file); the preview started (message 121 with 0) and
# the player's progress reached the seek target; while paused the position stood still; the
# snapshot is a 480x360 PNG under its new name; at the end the preview stopped (message 121
# with 1). With -o, pictures of the main window (recordings tab with the row, the preview
# playing) and the snapshot are kept in OUT_DIR.
#
# Exit code 0 when every step was seen, 1 at the first that was not (its logs printed), 77 when
# a tool (Xvfb, xdotool, ffmpeg, ffprobe, sqlite3) is missing, 2 when the program is not built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# window_id, click, main_tab, capture, ...
source "$root/scripts/lib/xvfb_program.sh"
script_name=recording
fail_logs=(program.log halvorn.log)

out_dir=""
if [ "${1:-}" = "-o" ]; then
  out_dir="$(mkdir -p "$2" && cd "$2" && pwd)"
  shift 2
fi

lumo_require_tools Xvfb xvfb-run xdotool ffmpeg ffprobe sqlite3
lumo_own_display "${BASH_SOURCE[0]}" ${out_dir:+-o "$out_dir"}

bin="$(lumo_bin_dir "$root")"
for program in LumoAssistant lumo_show; do
  [ -x "$bin/$program" ] || { echo "recording: build $program first (scripts/test.sh)" >&2; exit 2; }
done

data="$(mktemp -d)"
lumo_program_env "$data"
export LUMO_PAGE_WS_PORT=0 LUMO_LAUNCHER_PATH="$data/no-launcher" LUMO_PAGE_PORT=0
keep_var=LUMO_RECORDING_KEEP
trap lumo_finish EXIT

# The player's progress as the window traces it ("...[tick]-- position -- length"): the lines
# after line <from> of the program's log, one "position length" per line.
progress_after() {
  tail -n +"$(($1 + 1))" "$data/program.log" | sed -n 's/^.*\[[0-9]*\]-- \([0-9]*\) -- \([0-9]*\)$/\1 \2/p'
}

log_lines() {
  wc -l <"$data/program.log"
}

# True when a progress line after line <from> has a position of at least <ms>.
progress_reached() {
  progress_after "$1" | awk -v ms="$2" '$1 >= ms { found = 1 } END { exit !found }'
}

# The largest position in the progress lines after line <from> (0 when there are none).
largest_position() {
  progress_after "$1" | awk 'BEGIN { max = 0 } $1 > max { max = $1 } END { print max }'
}

# Files of a folder with this extension, newest first.
newest() {
  { ls -t "$1"/*."$2" 2>/dev/null || true; } | head -1
}

# The window's panel area starts at (481, 75); the recordings panel's buttons ("录制", "清除",
# "删除") sit in a row at its bottom and its list above them.
RECORD_BUTTON=(542 497)
FIRST_ROW=(600 100)
# The transport bar under the preview: pause at (18, 417), snapshot at (458, 417), the slider
# from x 70 to 400 at y 425.
PAUSE_BUTTON=(18 417)
SNAPSHOT_BUTTON=(458 417)
SLIDER_Y=425

# --- inputs and the program ----------------------------------------------------------------

ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=10" -ac 1 -ar 44100 "$data/voice.wav"
export LUMO_MIC_FILE="$data/voice.wav"
lumo_test_devices "$bin"
videos="$data/halvorn录制目录"
pictures="$videos/海报"

"$bin/LumoAssistant" >"$data/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window_id "$MAIN_TITLE" >/dev/null || fail "the main window did not appear"
wait_until 60 "the service runs" test -s "$data/halvorn.log"

# --- recording ---------------------------------------------------------------------------

main_tab 2
before="$(messages 120)"
click "$MAIN_TITLE" "${RECORD_BUTTON[@]}"
wait_for_message 120 "$before" "录制 on: the service records"
wait_until 30 "the recording file grows" bash -c "[ -n \"\$(find '$videos' -name '*.flv' -size +20k)\" ]"
recording="$(newest "$videos" flv)"
sleep 10
before="$(messages 120)"
click "$MAIN_TITLE" "${RECORD_BUTTON[@]}"
wait_for_message 120 "$before" "录制 off: the recording stops"
wait_until 30 "the naming dialog opened" window_id 保存录像

streams="$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$recording" | xargs)"
[[ "$streams" == *"h264,480,360"* && "$streams" == *aac* ]] ||
  fail "the recording $recording holds: $streams"
echo "recording: $recording holds $streams"

# The naming dialog: the name field has the focus and holds the file's name; "保存" is the
# second of its three buttons.
dialog="$(window_id 保存录像)"
xdotool windowfocus --sync "$dialog" key ctrl+a BackSpace
xdotool type --delay 50 "第一场"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove --window "$dialog" $((WIDTH / 2)) $((HEIGHT - 20)) click 1
named="$videos/第一场.flv"
wait_until 30 "保存 filed it as 第一场.flv" test -f "$named"
[ ! -e "$recording" ] || fail "the recording is still under its first name"

# The store's row matches the file.
IFS='|' read -r name type size_kb seconds md5 < <(sqlite3 "$data/sql" \
  "SELECT file_name, file_type, file_size, file_time, md5 FROM record ORDER BY id DESC LIMIT 1")
bytes="$(stat -c %s "$named")"
[ "$name" = 第一场 ] && [ "$type" = 主播视频 ] && [ "$size_kb" = $((bytes / 1024)) ] &&
  [ "$seconds" -ge 9 ] && [ "$md5" = "$(md5sum "$named" | cut -d' ' -f1)" ] ||
  fail "the store's row: $name, $type, $size_kb KB, $seconds s, $md5 (file: $bytes bytes)"
echo "recording: the store's row: $name, $type, $size_kb KB, $seconds s, MD5 $md5"
if [ -n "$out_dir" ]; then
  capture "$MAIN_TITLE" recordings_list
fi

# --- playback ----------------------------------------------------------------------------

before="$(messages 121)"
start_line="$(log_lines)"
xdotool mousemove --window "$(window_id "$MAIN_TITLE")" "${FIRST_ROW[@]}" click --repeat 2 --delay 80 1
wait_for_message 121 "$before" "a double-click on the row starts the preview"
wait_until 30 "the player reports progress" progress_reached "$start_line" 100
length="$(progress_after "$start_line" | tail -1 | cut -d' ' -f2)"
if [ -n "$out_dir" ]; then
  capture "$MAIN_TITLE" playback
fi

# Seek: a click at three quarters of the slider (318 pixels of travel for 0..500, the thumb's
# centre 6 pixels into it) jumps the thumb there; at the release the player seeks to
# position x length / 500000 seconds.
seek_line="$(log_lines)"
slider_pos=$(((244 - 6) * 500 / 318))
target_s=$((slider_pos * length / 500000))
xdotool mousemove --window "$(window_id "$MAIN_TITLE")" $((70 + 244)) "$SLIDER_Y" click 1
wait_until 10 "the slider asked for a seek" in_log program.log "drag end"
wait_until 20 "the player went on from ${target_s} s of $((length / 1000)) s" \
  progress_reached "$seek_line" $((target_s * 1000))

# Pause: the position stands still.
click "$MAIN_TITLE" "${PAUSE_BUTTON[@]}"
sleep 1
pause_line="$(log_lines)"
held="$(largest_position "$seek_line")"
sleep 2
moved="$(largest_position "$pause_line")"
[ "$moved" -le $((held + 100)) ] || fail "while paused the position moved from $held to $moved ms"
echo "recording: paused at $held ms, the position stood still"

# Snapshot: a PNG in the picture folder and its dialog; "Save" renames it.
click "$MAIN_TITLE" "${SNAPSHOT_BUTTON[@]}"
wait_until 30 "the snapshot dialog opened" window_id Save
snapshot="$(newest "$pictures" png)"
[ -n "$snapshot" ] || fail "no snapshot in $pictures"
if [ -n "$out_dir" ]; then
  cp "$snapshot" "$out_dir/lumo_assistant_snapshot.png"
fi
dialog="$(window_id Save)"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
# The name field above the button row; "Save" is the second of four buttons.
xdotool mousemove --window "$dialog" $((WIDTH / 2)) $((HEIGHT - 55)) click --repeat 3 1
xdotool type --delay 50 "封面"
xdotool mousemove --window "$dialog" $((WIDTH * 3 / 8)) $((HEIGHT - 20)) click 1
wait_until 30 "Save renamed the snapshot to 封面.png" test -f "$pictures/封面.png"
size="$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$pictures/封面.png")"
[ "$size" = "480,360" ] || fail "the snapshot is $size"
echo "recording: the snapshot is a ${size/,/x} PNG"

# Resume and play to the end: the preview stops by itself.
before="$(messages 121)"
click "$MAIN_TITLE" "${PAUSE_BUTTON[@]}"
wait_for_message 121 "$before" "the recording played to its end and the preview stopped"
echo "recording: passed"
