# Shell helpers for driving LumoAssistant on a virtual X display (Xvfb) with xdotool: finding
# its windows, clicks and keys inside them, file dialogs and pop-up menus, the main window's
# tabs, generated songs and video, and window grabs with ffmpeg. Sourced by
# scripts/screenshots.sh and the *_under_xvfb.sh scripts, which set program_pid (the running
# program) and out_dir (where pictures go).

MAIN_TITLE="Lumo助手"

# The folder with the built programs: build/release/bin, else build/test/bin (LUMO_BIN names
# another). Empty when LumoAssistant is not built.
lumo_bin_dir() {
  local root="$1"
  local dir
  for dir in ${LUMO_BIN:+"$LUMO_BIN"} "$root/build/release/bin" "$root/build/test/bin"; do
    if [ -x "$dir/LumoAssistant" ]; then
      echo "$dir"
      return 0
    fi
  done
}

# The environment of a program run in the data folder $1: no updater, no sound card, named
# objects and message sockets of its own, the X display.
lumo_program_env() {
  export LUMO_DATA_HOME="$1" XDG_RUNTIME_DIR="$1" LUMO_UPDATE_PATH=""
  export LUMO_OBJECT_NAMESPACE="xvfb-$$" LUMO_PLAYBACK_DEVICE=null QT_QPA_PLATFORM=xcb
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
}

# The id of the program's visible window with exactly this title (waits up to 30 s for it).
window_id() {
  for _ in $(seq 300); do
    shown_id "$1" && return 0
    sleep 0.1
  done
  echo "no window \"$1\" appeared" >&2
  return 1
}

# The id of a window with exactly this title that the program shows now; fails when none.
# xdotool's own name search is not used: its pattern matches every window of the program when
# the title has non-ASCII characters ("设置" found the main window, whose grab then showed the
# settings window's place black), so the names are compared here.
shown_id() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$program_pid" --name . 2>/dev/null || true); do
    if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# True when the program shows a window with exactly this title now.
window_shown() {
  shown_id "$1" >/dev/null
}

# pick_files <folder> <names>: in the open-file dialog ("Open") that has just opened, goes to the
# folder and accepts the names typed into its file-name box ("a.mp3", or "\"a.mp3\" \"b.mp3\""
# for several); waits up to 30 s for the dialog to close.
pick_files() {
  local id
  id="$(window_id Open)" || return 1
  xdotool windowfocus --sync "$id" type --delay 20 "$1/"
  xdotool key --window "$id" Return
  sleep 0.5
  xdotool windowfocus --sync "$id" type --delay 20 "$2"
  xdotool key --window "$id" Return
  for _ in $(seq 300); do
    window_shown Open || return 0
    sleep 0.1
  done
  echo "the file dialog did not close" >&2
  return 1
}

# menu_choose <x> <y> <entry> <entries>: opens the pop-up menu of the main window's button at
# (x, y) (a window of the program titled "LumoAssistant") and clicks one of its entries (from 0;
# the entries share the menu's height, and keys do not reach a menu on a display without a
# window manager). Tried again while no menu shows or it went before the click: a click right
# after a dialog closed can be taken by the window's activation. The caller checks the effect.
menu_choose() {
  local id geometry WIDTH HEIGHT
  for _ in $(seq 5); do
    click "$MAIN_TITLE" "$1" "$2"
    id=""
    for _ in $(seq 25); do
      id="$(shown_id LumoAssistant)" && break
      sleep 0.2
    done
    [ -n "$id" ] || continue
    geometry="$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    eval "$(grep -E '^(WIDTH|HEIGHT)=' <<<"$geometry")"
    xdotool mousemove --window "$id" $((WIDTH / 2)) $((HEIGHT * (2 * $3 + 1) / (2 * $4))) \
      click 1 2>/dev/null && return 0
  done
  echo "no entry of the menu at ($1, $2) was chosen" >&2
  return 1
}

# lumo_media_files <dir>: three 3-second songs one.mp3, two.mp3 and three.mp3, each with its
# lyrics file (a line at 0 s and at 1 s), and a 4-second video beach.mp4, generated with ffmpeg.
lumo_media_files() {
  local songs=(one two three) n
  for n in 0 1 2; do
    ffmpeg -loglevel error -f lavfi -i "sine=frequency=$((500 + 150 * n)):duration=3" -ac 2 \
      -ar 44100 -c:a libmp3lame -b:a 128k "$1/${songs[$n]}.mp3"
    printf '[00:00.00]%s first line\n[00:01.00]%s second line\n[00:02.50]\n' "${songs[$n]}" \
      "${songs[$n]}" >"$1/${songs[$n]}.lrc"
  done
  ffmpeg -loglevel error -f lavfi -i "testsrc2=size=320x240:rate=25:duration=4" \
    -pix_fmt yuv420p -c:v libx264 "$1/beach.mp4"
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

# main_tab <0..3>: selects a tab of the main window (视频, 音乐, 录像, 特效): 72 x 34 each, the
# last one ending at the window's right edge, under the 40-pixel banner.
main_tab() {
  click "$MAIN_TITLE" $((791 - (4 - $1) * 72 + 36)) 58
}

# effects_tab <0..3>: a sub-panel of the special-effects tab (txt, ar, 特效, 美颜): 70 x 30 tabs
# from (10, 10) of the panel, which starts at (481, 75) of the window.
effects_tab() {
  click "$MAIN_TITLE" $((526 + $1 * 74)) 100
}

# row_button <0..5>: a button of the row under the preview (摄像头, VOL, MIC, KTV, 音效, 开启录制):
# 64 x 48 each, 6 apart, from (10, 442) of the window.
row_button() {
  click "$MAIN_TITLE" $((42 + $1 * 70)) 466
}

# capture <window title> <shot name>: the window as it is on the screen (with anything over it),
# into $out_dir/lumo_assistant_<shot name>.png.
capture() {
  local id
  id="$(window_id "$1")"
  # Move the pointer away so that no hover or tool tip is in the picture.
  xdotool mousemove 0 0
  sleep 0.5
  ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -window_id "$id" -i "$DISPLAY" \
    -frames:v 1 "$out_dir/lumo_assistant_$2.png"
  echo "picture: $out_dir/lumo_assistant_$2.png"
}

# lumo_require_tools <tool ...>: ends the script with 77 when one of the tools is missing.
lumo_require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$script_name: skipped, $tool is missing (scripts/install-deps.sh)"
      exit 77
    fi
  done
}

# lumo_own_display <script> [args]: runs the script again inside a virtual display of its own,
# unless it already runs in one that this function started.
lumo_own_display() {
  if [ -z "${LUMO_OWN_DISPLAY:-}" ]; then
    LUMO_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash "$@"
  fi
}

# fail <what>: says which step was not seen, prints the end of each log named in fail_logs (files
# of the data folder $data) and ends the script with 1.
fail() {
  local log
  echo "$script_name: FAILED: $1" >&2
  for log in "${fail_logs[@]}"; do
    if [ -f "$data/$log" ]; then
      echo "----- $log (last lines)" >&2
      tail -n 40 "$data/$log" >&2
    fi
  done
  exit 1
}

# in_log <log> <fixed text>: the log (a file of $data) holds the text.
in_log() {
  grep -qF -- "$2" "$data/$1"
}

# How often the service took message <id> (its log says "msgId:<id>" for each).
messages() {
  grep -c "msgId:$1\$" "$data/halvorn.log" || true
}

# True when the service took message <id> more than <count> times.
messages_over() {
  [ "$(messages "$1")" -gt "$2" ]
}

# wait_for_message <id> <count before> <what>: the service took the message once more.
wait_for_message() {
  wait_until 30 "$3 (message $1)" messages_over "$1" "$2"
}

# Started processes (pids) are ended and waited for at exit, and the data folder $data is removed
# unless the environment variable named by keep_var is set: `trap lumo_finish EXIT`.
pids=()
lumo_finish() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${!keep_var:-}" ]; then
    echo "$script_name: data kept in $data"
  else
    rm -rf "$data"
  fi
}

# lumo_test_devices <bin>: Config.ini in $data chooses the test-pattern camera and the WAV-file
# microphone, by the indices the service lists them with.
lumo_test_devices() {
  local devices camera mic
  devices="$(LUMO_PAGE_PORT=0 "$1/lumo_show" --list-devices 2>/dev/null)"
  camera="$(sed -n 's/^camera \([0-9]*\): .*[Tt]est.*/\1/p' <<<"$devices" | head -1)"
  mic="$(grep -n '^mic ' <<<"$devices" | grep -i 'wav' | sed -n 's/^[0-9]*:mic \([0-9]*\):.*/\1/p' | head -1)"
  [ -n "$camera" ] && [ -n "$mic" ] || fail "no test-pattern camera or WAV microphone in: $devices"
  printf '[OPT]\nopt1=%s\n[ADVANCED_AUDIO]\naudio_input=%s\n' "$camera" "$mic" >"$data/Config.ini"
}

# setting <section> <key>: the value of the key in [section] of $data/Config.ini.
setting() {
  sed -n "/^\[$1\]/,/^\[/s/^$2=//p" "$data/Config.ini" | head -1
}

# wait_until <seconds> <what> <command ...>: runs the command every 0.2 s until it succeeds, then
# prints "<script_name>: <what>"; when the time is up it calls the script's fail with what was
# not seen.
wait_until() {
  local limit=$(($1 * 5)) what="$2"
  shift 2
  for _ in $(seq "$limit"); do
    if "$@" >/dev/null 2>&1; then
      echo "$script_name: $what"
      return 0
    fi
    sleep 0.2
  done
  fail "$what (not seen within the limit)"
}

# lumo_res_db <data folder> <rows>: the updater's resource database histroy/res.db holding these
# rows of (id, obj_id, obj_ver, obj_name, obj_type, obj_big, obj_big_local, obj_big_status,
# obj_small, obj_small_local, obj_small_status).
lumo_res_db() {
  mkdir -p "$1/histroy"
  sqlite3 "$1/histroy/res.db" <<SQL
CREATE TABLE lumoUpdate_missions (id INTEGER PRIMARY KEY, obj_id INTEGER NOT NULL,
  obj_ver INTEGER NOT NULL, obj_name TEXT NOT NULL, obj_type INTEGER NOT NULL,
  obj_big TEXT NOT NULL, obj_big_local TEXT DEFAULT '', obj_big_status INTEGER DEFAULT 1,
  obj_small TEXT NOT NULL, obj_small_local TEXT DEFAULT '', obj_small_status INTEGER DEFAULT 1,
  obj_spe_type INTEGER DEFAULT 0, is_current_version INTEGER DEFAULT 1);
INSERT INTO lumoUpdate_missions (id, obj_id, obj_ver, obj_name, obj_type, obj_big, obj_big_local,
  obj_big_status, obj_small, obj_small_local, obj_small_status) VALUES $2;
SQL
}
