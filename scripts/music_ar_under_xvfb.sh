#!/usr/bin/env bash
# The music panel and background replacement driven from LumoAssistant's window on a virtual X
# display (Xvfb), and what survives a restart of the program, checked from outside:
#
#   scripts/music_ar_under_xvfb.sh [-o OUT_DIR]
#
# The built program (build/release/bin, else build/test/bin; LUMO_BIN names another folder)
# starts with a fresh data folder, the test-pattern camera and a tone on the WAV-file microphone
# (LUMO_MIC_FILE), in a folder that holds three generated songs, each with its lyrics file, and a
# generated video. With xdotool, as a presenter would: the three songs picked in the music tab's
# ADD dialog, the play mode set to "列表循环" in its menu, the first song played by a
# double-click (the camera opens with it), and the songs followed one another to the first
# again; then the AR box switched on, its preparation dialog confirmed, and after its countdown
# the own video added with "+" on the "我的" page and chosen as the background; the pointer over
# the preview shows the size and place control, and away from it hides it. Then the program is
# ended and started again: the first song played by a double-click is followed by the second (the
# list and the mode are back), and switching AR on sends the own video again without a click (the
# video and the choice are back).
#
# Checked: the store of songs holds the three, each song reached the service with its lyrics
# file (the service's log), the list loop wrapped from the third song to the first, Config.ini
# holds the mode and the choice (1000, the first own video), the own video got its thumbnail and
# a row with its MD5, the background reached the service, the size control appeared. With -o,
# pictures of the window are kept in OUT_DIR: the music tab while a song plays (its lyric line
# drawn over the preview), the own video chosen with the size control shown, and the background
# page after the restart. Waits are on conditions, with generous limits.
#
# The program is ended with SIGTERM: a virtual display has no tray for its "退出", and the
# stores and Config.ini are written at each change, so nothing is saved at the end anyway.
#
# Exit code 0 when every step was seen, 1 at the first that was not (it says which and prints the
# logs), 77 when a tool (Xvfb, xdotool, ffmpeg, sqlite3) is missing, 2 when the program is not
# built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# window_id, click, pick_files, menu_choose, lumo_media_files, wait_until, main_tab, capture, ...
source "$root/scripts/lib/xvfb_program.sh"
script_name=music_ar
fail_logs=(halvorn.log)

out_dir=""
if [ "${1:-}" = "-o" ]; then
  out_dir="$(mkdir -p "$2" && cd "$2" && pwd)"
  shift 2
fi

lumo_require_tools Xvfb xvfb-run xdotool ffmpeg sqlite3
lumo_own_display "${BASH_SOURCE[0]}" ${out_dir:+-o "$out_dir"}

bin="$(lumo_bin_dir "$root")"
[ -n "$bin" ] || { echo "music_ar: build LumoAssistant first (scripts/test.sh)" >&2; exit 2; }

data="$(mktemp -d)"
media="$data/media"
mkdir -p "$media"
lumo_program_env "$data"
keep_var=LUMO_MUSIC_AR_KEEP
trap lumo_finish EXIT

run=1

setting_is() {
  [ "$(setting "$1" "$2")" = "$3" ]
}

# rows <store> <table>: the number of rows, 0 while the store does not exist.
rows() {
  [ -f "$data/$1" ] || { echo 0; return; }
  sqlite3 "$data/$1" "SELECT COUNT(*) FROM $2"
}

rows_are() {
  [ "$(rows "$1" "$2")" = "$3" ]
}

size_control_hidden() {
  ! window_shown LumoAssistant
}

start_program() {
  fail_logs=("program$run.log" halvorn.log)
  "$bin/LumoAssistant" >"$data/program$run.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  window_id "$MAIN_TITLE" >/dev/null || fail "the main window did not appear"
}

stop_program() {
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

# Music tab: the first row of the song list (under its header).
play_first_song() {
  main_tab 1
  local id
  id="$(window_id "$MAIN_TITLE")"
  xdotool mousemove --window "$id" 600 158 click --repeat 2 --delay 100 1
}

# AR box of the video tab's picture page, its preparation dialog's "OK", then the countdown.
switch_ar_on() {
  main_tab 0
  wait_until 30 "the camera is open (message 86), so the AR box is there" grep -q "msgId:86$" \
    "$data/halvorn.log"
  click "$MAIN_TITLE" 705 184
  wait_until 30 "the preparation dialog opened" window_id AR
  click AR 180 210
  wait_until 60 "the service switched replacement on (message 59)" grep -q "msgId:59$" \
    "$data/halvorn.log"
}

# --- inputs: microphone, songs with lyrics, a video -----------------------------------------

ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=10" -ac 1 -ar 44100 "$data/voice.wav"
export LUMO_MIC_FILE="$data/voice.wav"
lumo_media_files "$media"
songs=(one two three)

# --- first run ------------------------------------------------------------------------------

start_program

# Three songs through the ADD dialog.
main_tab 1
click "$MAIN_TITLE" 523 485
pick_files "$media" '"one.mp3" "two.mp3" "three.mp3"' ||
  fail "the songs were not picked in the file dialog"
wait_until 30 "the three songs are stored" rows_are mus mus_history 3

# The play mode "列表循环", the second entry of the mode button's menu.
# The menu is opened again when the choice did not arrive (the menu closed before the click).
for _ in $(seq 3); do
  menu_choose 739 485 1 4 || fail "the play-mode menu did not open"
  for _ in $(seq 25); do
    setting_is PLAY_MODE music_mode 2 && break 2
    sleep 0.2
  done
done
wait_until 5 "the list-loop mode is stored" setting_is PLAY_MODE music_mode 2

# Played by a double-click: each song goes to the service with its lyrics, and the loop wraps.
play_first_song
for n in 0 1 2; do
  wait_until 60 "${songs[$n]}.mp3 was played with its lyrics" in_log halvorn.log \
    "muslic file $media/${songs[$n]}.mp3, lrc file $media/${songs[$n]}.lrc"
done
wait_until 60 "the list loop wrapped from the third song to the first" in_log program1.log \
  "GetNextMus [列表循环] - [2]"
[ -n "$out_dir" ] && capture "$MAIN_TITLE" music_run

# Background replacement with an own video.
switch_ar_on
click "$MAIN_TITLE" 600 150   # "我的"
click "$MAIN_TITLE" 523 483   # "+"
pick_files "$media" '"beach.mp4"' || fail "the video was not picked in the file dialog"
wait_until 60 "the own video is stored with its MD5" rows_are myar ar 1
read -r thumbnail md5 < <(sqlite3 -separator ' ' "$data/myar" "SELECT thumbnail, md5 FROM ar")
[ -s "$thumbnail" ] || fail "no thumbnail at \"$thumbnail\""
[ "$md5" = "$(md5sum <"$media/beach.mp4" | cut -d' ' -f1)" ] ||
  fail "the stored MD5 $md5 is not the video's"
click "$MAIN_TITLE" 552 225   # the own video
wait_until 30 "the own video is the stored choice" setting_is AR_SELECTED last_selected 1000
wait_until 30 "the own video went to the service" in_log program1.log "[spe-ar $media/beach.mp4 新增]"

# The size and place control over the preview's corner while the pointer is there.
xdotool mousemove --window "$(window_id "$MAIN_TITLE")" 200 200
wait_until 30 "the size control appeared over the preview" window_shown LumoAssistant
[ -n "$out_dir" ] && capture "$MAIN_TITLE" ar_run
xdotool mousemove 0 0
wait_until 30 "the size control hid when the pointer left the preview" size_control_hidden

# --- second run -----------------------------------------------------------------------------

stop_program
run=2
: >"$data/halvorn.log"
start_program
play_first_song
wait_until 60 "after the restart one.mp3 plays with its lyrics" in_log halvorn.log \
  "muslic file $media/one.mp3, lrc file $media/one.lrc"
wait_until 60 "after the restart two.mp3 follows (list and mode kept)" in_log halvorn.log \
  "muslic file $media/two.mp3, lrc file $media/two.lrc"
switch_ar_on
wait_until 60 "after the restart switching AR on sends the own video again" in_log program2.log \
  "[spe-ar $media/beach.mp4 新增]"
setting_is AR_SELECTED last_selected 1000 || fail "the choice is $(setting AR_SELECTED last_selected)"
if [ -n "$out_dir" ]; then
  click "$MAIN_TITLE" 600 150   # "我的"
  capture "$MAIN_TITLE" ar_restarted
fi
echo "music_ar: passed"
