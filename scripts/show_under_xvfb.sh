#!/usr/bin/env bash
# A presenter's whole show run from LumoAssistant's window on a virtual X display (Xvfb), and
# checked from outside:
#
#   scripts/show_under_xvfb.sh [-o OUT_DIR]
#
# The built program (build/release/bin, else build/test/bin; LUMO_BIN names another folder)
# starts with a fresh data folder, the test-pattern camera and a tone on the WAV-file
# microphone (LUMO_MIC_FILE), and six voice effects in the updater's resource database, beside
# a small tray (wmdocker) that holds its tray icon. With xdotool, as a presenter would: camera
# and microphone opened with the camera button, the beauty switch on, a Chinese subtitle typed
# in and switched on scrolling to the left, the music and microphone volumes changed in their
# pop-ups, the voice-effects pop-up opened and the effect of key 5 played by its global hot key.
# Then, with camera and microphone still open, lumo_page_peer, the live-room page, logs in
# through lumo_media_server and starts a show of role 0, the main presenter: the window resets
# (camera closed before the page registers its channels, the subtitle off), hides to the tray
# and opens the camera again with the presenter's beauty.
# The presenter opens the window again with a double click on the tray icon and switches the
# subtitle on again with "TXT" (its text and scrolling are still set); after a few seconds the
# page stops the show.
#
# Checked: the page's start and stop are answered with status 1; the page received H.264 on
# its role's channel that decodes to 480x360 pictures; the last picture carries the subtitle's
# blue band at its bottom; the window stored the beauty switch and both volumes; the service
# played the voice effect; the program's own trace shows the hot-key click. With -o, a picture
# of the main window with the effects on is kept in OUT_DIR. Waits are on conditions, with
# generous limits.
#
# Exit code 0 when every step was seen, 1 at the first that was not (its logs printed), 77 when
# a tool (Xvfb, xdotool, wmdocker, ffmpeg, ffprobe, sqlite3) is missing, 2 when the programs are
# not built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# window_id, click, main_tab, effects_tab, row_button, capture, ...
source "$root/scripts/lib/xvfb_program.sh"
script_name=show
fail_logs=(program.log halvorn.log page.log media_server.log)

out_dir=""
if [ "${1:-}" = "-o" ]; then
  out_dir="$(mkdir -p "$2" && cd "$2" && pwd)"
  shift 2
fi

lumo_require_tools Xvfb xvfb-run xdotool wmdocker ffmpeg ffprobe sqlite3
lumo_own_display "${BASH_SOURCE[0]}" ${out_dir:+-o "$out_dir"}

bin="$(lumo_bin_dir "$root")"
for program in LumoAssistant lumo_page_peer lumo_media_server lumo_show; do
  [ -x "$bin/$program" ] || { echo "show: build $program first (scripts/test.sh)" >&2; exit 2; }
done

data="$(mktemp -d)"
lumo_program_env "$data"
export LUMO_PAGE_WS_PORT=0 LUMO_LAUNCHER_PATH="$data/no-launcher"
keep_var=LUMO_SHOW_KEEP
trap lumo_finish EXIT

# A port that no TCP or UDP socket of this machine uses now.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    if ! grep -qi "$(printf ':%04X ' "$port")" /proc/net/tcp /proc/net/tcp6 /proc/net/udp \
      /proc/net/udp6 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
}

# How many pictures the page has received on its first channel so far.
pictures() {
  local count
  count="$(ffprobe -v error -count_frames -select_streams v:0 -show_entries \
    stream=nb_read_frames -of csv=p=0 "$data/page/video1.h264" 2>/dev/null || true)"
  [[ "$count" =~ ^[0-9]+$ ]] && echo "$count" || echo 0
}

pictures_over() {
  [ "$(pictures)" -gt "$1" ]
}

# True while the main window is not on the screen.
main_window_hidden() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$program_pid" --name . 2>/dev/null || true); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$MAIN_TITLE" ] && return 1
  done
  return 0
}

# --- inputs: microphone, voice effects, settings -------------------------------------------

ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=10" -ac 1 -ar 44100 "$data/voice.wav"
export LUMO_MIC_FILE="$data/voice.wav"
# The machine identity the media server registration carries (no web host to fetch it from).
printf 0123456789abcdef0123456789abcdef >"$data/lumosn.eac"
mkdir -p "$data/histroy" "$data/effects"
rows=""
for n in 1 2 3 4 5 6; do
  ffmpeg -loglevel error -f lavfi -i "sine=frequency=$((500 + 100 * n)):duration=1" -ac 1 \
    -ar 44100 "$data/effects/voice$n.wav"
  rows+="${rows:+,}($n, $n, 1, '音效$n', 5, 'u', '$data/effects/voice$n.wav', 6, 'u', '', 6)"
done
lumo_res_db "$data" "$rows"

page_port="$(free_port)"
send_port="$(free_port)"
receive_port="$(free_port)"
export LUMO_LAUNCHER_PORT="$(free_port)"

# The device indices as the service lists them: the test-pattern camera, the WAV microphone.
lumo_test_devices "$bin"

# --- the programs -------------------------------------------------------------------------

export LUMO_PAGE_PORT="$page_port"
# The tray the program's icon goes into (a virtual display has none of its own). Without a
# window manager it stays unmapped, so it is put on the screen by hand, away from the window.
wmdocker >"$data/tray.log" 2>&1 &
pids+=($!)
wait_until 30 "the tray is up" xdotool search --name '^Docker$'
tray="$(xdotool search --name '^Docker$' | head -1)"
xdotool windowmap --sync "$tray" windowmove --sync "$tray" 1200 740
"$bin/lumo_media_server" --send-port "$send_port" --receive-port "$receive_port" \
  </dev/null >"$data/media_server.log" 2>&1 &
pids+=($!)
"$bin/LumoAssistant" >"$data/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window_id "$MAIN_TITLE" >/dev/null || fail "the main window did not appear"
wait_until 60 "the page server listens on $page_port" \
  bash -c "exec 3<>/dev/tcp/127.0.0.1/$page_port"

# The presenter opens camera and microphone.
row_button 0
wait_for_message 86 0 "the window opened camera and microphone"

# --- the presenter's steps ----------------------------------------------------------------

# Beauty on: the special-effects tab, its beauty page, the switch.
before="$(messages 117)"
main_tab 3
effects_tab 3
click "$MAIN_TITLE" 529 153
wait_for_message 117 "$before" "beauty switched on"
test "$(setting BEAUTY start)" = 1 || fail "the beauty switch was not stored"

# A Chinese subtitle scrolling to the left, switched on with "TXT".
before="$(messages 73)"
effects_tab 0
click "$MAIN_TITLE" 636 200
xdotool type --delay 50 "欢迎来到直播间"
click "$MAIN_TITLE" 601 360  # the scrolling list: 静止 -> 向左
sleep 0.5
xdotool key Up Return
click "$MAIN_TITLE" 529 145  # TXT
wait_for_message 73 "$before" "the subtitle switched on"

# Volumes: each pop-up opens above its button; a click on its slider sets the volume
# (100 at the top); a click outside it (on the window's title) closes it.
before="$(messages 97)"
row_button 1
click "$MAIN_TITLE" 102 380
click "$MAIN_TITLE" 400 20
wait_for_message 97 "$before" "the music volume changed in its pop-up"
before="$(messages 99)"
row_button 2
click "$MAIN_TITLE" 172 340
click "$MAIN_TITLE" 400 20
wait_for_message 99 "$before" "the microphone volume changed in its pop-up"
music_volume="$(setting VOLUME mus)"
mic_volume="$(setting VOLUME mus_mic)"
[ "$music_volume" -lt 75 ] && [ "$mic_volume" -gt "$music_volume" ] ||
  fail "volumes stored as music $music_volume, microphone $mic_volume"

# A voice effect by its hot key: the pop-up grabs the digits while it is open; 5 is the
# middle of the second row.
row_button 4
wait_until 30 "the voice-effects pop-up opened" window_id 音效
before="$(messages 113)"
xdotool key 5
wait_until 30 "key 5 clicked the effect in row 1, column 2" in_log program.log "click : 1, 2"
wait_for_message 113 "$before" "the service played the voice effect"

if [ -n "$out_dir" ]; then
  capture "$MAIN_TITLE" show
fi

closed="$(messages 54)"
opened="$(messages 53)"

# --- the page starts the show -------------------------------------------------------------

# The page logs in while camera and microphone are open. The window's reset (camera closed,
# window hidden to the tray) comes before the page registers its channels, which the service
# takes only while camera and microphone are not both open. The page starts a show of role 0;
# the window opens the camera again with the presenter's effects.
"$bin/lumo_page_peer" --port "$page_port" --role 0 --out "$data/page" --seconds 600 \
  --until "$data/stop" --vmt 127.0.0.1 --send-port "$send_port" \
  --receive-port "$receive_port" >"$data/page.log" 2>&1 &
page_pid=$!
pids+=("$page_pid")
mkdir -p "$data/page"
wait_until 60 "the page logged in" in_log page.log "logged in"
wait_until 30 "the window took the login" in_log program.log "lumoser msgid: 51 "
wait_for_message 54 "$closed" "the login's reset closed the camera"
wait_until 60 "the page started a show of role 0" in_log page.log "start role 0: status 1"
wait_until 30 "the window took the start notice" in_log program.log "lumoser msgid: 101 "
wait_for_message 53 "$opened" "the window opened the camera for the show"
wait_until 30 "the window is hidden to the tray" main_window_hidden

# The presenter opens the window from the tray and switches the subtitle on again.
before="$(messages 73)"
xdotool mousemove --window "$tray" 13 13 click --repeat 2 --delay 100 1
window_id "$MAIN_TITLE" >/dev/null || fail "a double click on the tray icon did not open the window"
echo "show: the window opened from the tray"
main_tab 3
effects_tab 0
click "$MAIN_TITLE" 529 145  # TXT
wait_for_message 73 "$before" "the subtitle switched on again during the show"
# Pictures with the subtitle reach the page (those already on their way come first).
shown="$(pictures)"
wait_until 120 "the page received 25 more pictures" pictures_over $((shown + 25))

# --- the page stops the show --------------------------------------------------------------

touch "$data/stop"
wait_until 60 "the page stopped the show" in_log page.log "stop: status 1"
wait "$page_pid" || fail "lumo_page_peer ended with $?"
cat "$data/page.log"

# The page gets its own pictures back on its role's channel (role 0: the first, 480x360); its
# own sound is not sent back to it.
own_video="$data/page/video1.h264"
frames="$(ffprobe -v error -count_frames -select_streams v:0 -show_entries \
  stream=nb_read_frames,width,height -of csv=p=0 "$own_video")"
IFS=, read -r width height count <<<"$frames"
[ "$width" = 480 ] && [ "$height" = 360 ] && [ "$count" -ge 25 ] ||
  fail "the page's video decodes to $frames (width, height, pictures)"
echo "show: the page's video decodes: $count pictures of ${width}x$height"

# The subtitle's band: the bottom rows of the last picture, averaged, are blue (the whole
# stream is decoded: a raw H.264 stream has no times to seek by).
rgb="$(ffmpeg -loglevel error -i "$own_video" -vf "crop=480:20:0:338,scale=1:1:flags=area" \
  -f rawvideo -pix_fmt rgb24 - | tail -c 3 | od -An -tu1 | xargs)"
read -r red green blue <<<"$rgb"
[ "$blue" -gt $((red + 40)) ] && [ "$blue" -gt $((green + 40)) ] ||
  fail "no subtitle band at the bottom of the last picture (average RGB $rgb)"
echo "show: the subtitle's band is on the pictures (average RGB $rgb)"
echo "show: passed"
