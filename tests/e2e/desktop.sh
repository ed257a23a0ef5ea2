#!/usr/bin/env bash
# The desktop program for real, under Xvfb, against the demo camera: a fresh
# store with two sites, a site picked in the site list, Single Once from the
# File menu, Multiple Auto, Stop Cont/Auto and Exit, all by keyboard as a
# user would.  Screenshots of the window families go to $RV_SHOTS (default: a
# temporary directory) and must not be blank.
#
#   tests/e2e/desktop.sh BIN_DIR
set -euo pipefail
bin="${1:-${RV_BIN_DIR:-build/bin}}"
bin="$(cd "$bin" && pwd)"
work="$(mktemp -d)"
shots="${RV_SHOTS:-$work/shots}"
mkdir -p "$shots"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/out.log" ] && { echo "--- program output:" >&2; cat "$work/out.log" >&2; }
  exit 1
}

# wait_for SECONDS COMMAND...: polls until the command succeeds.
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# ---- a display of our own ----
# -noreset: by default the server resets whenever its last client leaves, and
# while it does it refuses connections; every xdotool poll below is such a
# client, so the program's own connection failed now and then ("could not
# connect to display").
exec 5> "$work/display"
Xvfb -displayfd 5 -noreset -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 5>&-
wait_for 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -1 "$work/display")"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export RERUVUDOD_STORE="$work/store.sqlite"
export HOME="$work/home" LC_ALL=C.UTF-8
mkdir -p "$HOME"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# libxkbcommon-x11 hands strndup a keymap name that is not NUL-terminated
# within its reply buffer; strndup stops at the length, but the strict string
# checks of a sanitizer build read to the NUL and report it now and then.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"

# ---- the demo camera and two sites ----
"$bin/reruvudod-democam" --cameras 2 --every 1 --size 160x120 --port-file "$work/port" --quiet >/dev/null 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/port" || fail "demo camera did not start"
port="$(cat "$work/port")"
# site TITLE CAMERA: an automatic site every 2 seconds with numbered names.
site() {
  printf '[%s]\nSiteTitle_Text=%s\nImageURL_Text=http://127.0.0.1:%s/cam%s.jpg\n' "$1" "$1" "$port" "$2"
  printf 'ImageIntMins_Value=0\nImageIntSecs_Value=2\nImageAuto_Checked=True\n'
  printf 'FileNaming_ItemIndex=2\nFileSeqPrefix_Text=%s\nFileSeqLen_Value=4\n' "${1,,}"
}
{ site Harbour 1; site Ridge 2; } > "$work/sites.ini"
collect=("$bin/reruvudod-collect")
"${collect[@]}" import "$work/sites.ini" >/dev/null
"${collect[@]}" set-pref DirImageDefault_Text "$work/pictures" >/dev/null
"${collect[@]}" set-pref RequireDUN_Checked False >/dev/null

count() { find "$work/pictures/$1" -type f 2>/dev/null | wc -l; }
logged() { grep -q "$1" "$work/out.log"; }
window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
# Conditions for wait_for, evaluated at every poll.
has_window() { [ -n "$(window "$1")" ]; }
at_least() { [ "$(count "$1")" -ge "$2" ]; }
ended() { ! kill -0 "$1" 2>/dev/null; }
# Keys go to the main window as typed: there is no window manager to give it
# the focus, so it is given by hand first.
key() {
  xdotool windowfocus "$main" 2>/dev/null || true
  xdotool key "$@"
  sleep 0.3
}
# shot NAME [WINDOW-TITLE]: a screenshot of the screen (or one window), not blank.
shot() {
  local file="$shots/$1.png" target=root
  if [ -n "${2:-}" ]; then target="$(window "$2")"; [ -n "$target" ] || fail "no window \"$2\" for $1"; fi
  import -window "$target" "$file" 2>/dev/null || fail "screenshot $1"
  local spread
  spread="$(convert "$file" -colorspace gray -format '%[fx:standard_deviation]' info:)"
  awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "screenshot $1 is blank ($spread)"
}

# ---- start: the main window, nothing selected, nothing modal ----
"$bin/reruvudod" --echo-log > "$work/out.log" 2>&1 &
app=$!
pids+=($app)
wait_for 20 has_window 'Reruvudod - Web Cam Picture Collection' || fail "main window did not appear"
main="$(window 'Reruvudod - Web Cam Picture Collection')"
sleep 1
xdotool windowfocus "$main" 2>/dev/null || true

# collected WHAT ARGS...: the collector's whole output in $work/collected,
# or a failure naming its error.  The output is read in full before any grep:
# a "grep -q" that stops at the first match ends the pipe while the collector
# still writes its next line, which then dies of SIGPIPE, and pipefail blames
# the collector.
collected() {
  local what="$1"
  shift
  "${collect[@]}" "$@" > "$work/collected" 2> "$work/collect.err" || fail "$what: $(cat "$work/collect.err")"
}

# The store is shared: the collector reads and writes it while the window is open.
collected "the collector cannot read the store while the program runs" list
grep -q Harbour "$work/collected" || fail "the collector does not list Harbour while the program runs"
"${collect[@]}" set-pref JPGQuality_Value 85 >/dev/null || fail "the store is locked while the program runs"

# A second start from the same program file is refused by its own message box,
# which Escape dismisses.
"$bin/reruvudod" > "$work/second.log" 2>&1 &
second=$!
wait_for 10 has_window Error || fail "no \"Application Already Running\" box"
shot second-instance
xdotool windowfocus "$(window 'Error')"
sleep 0.3
xdotool key Escape
wait_for 10 ended "$second" || fail "the second instance did not end"
xdotool windowfocus "$main" 2>/dev/null || true

# Pick the first site in the site list (it has the focus), then File > Single Once.
key Down
sleep 0.3
key alt+f
sleep 0.3
key o
wait_for 20 at_least Harbour 1 || fail "Single Once saved no picture"
wait_for 10 logged "Harbour: Saved Image" || fail "no visit-log line for the picture"
[ "$(count Ridge)" -eq 0 ] || fail "Single Once collected another site"

# Multiple Auto collects both; Stop Cont/Auto (F6) stops it.
key alt+f
sleep 0.3
key a
wait_for 30 at_least Ridge 2 || fail "Multiple Auto saved too few pictures"
wait_for 30 at_least Harbour 3 || fail "Multiple Auto saved too few pictures"
shot main-window
[ -n "${RV_DOCS_SHOT:-}" ] && import -window "$main" "$RV_DOCS_SHOT"
key F6
sleep 4
before="$(( $(count Harbour) + $(count Ridge) ))"
sleep 5
after="$(( $(count Harbour) + $(count Ridge) ))"
[ "$before" -eq "$after" ] || fail "collection went on after Stop Cont/Auto ($before -> $after)"

# A double-click on the picture in front opens it in the picture editor,
# where a selection is dragged, the Negative filter applied and the picture
# saved.
xdotool mousemove --window "$main" 200 200 click --repeat 2 --delay 80 1
wait_for 10 has_window 'harbour|ridge' || fail "the picture editor did not open"
editor="$(window 'harbour|ridge')"
sleep 0.5
xdotool mousemove --window "$editor" 30 80 mousedown 1 mousemove --window "$editor" 80 110 \
  mousemove --window "$editor" 120 150 mouseup 1
sleep 0.3
shot picture-editor "$(xdotool getwindowname "$editor")"
sums() { find "$work/pictures" -type f -exec md5sum {} + | sort; }
before="$(sums)"
pictures_changed() { [ "$(sums)" != "$before" ]; }
xdotool windowfocus "$editor"
xdotool key alt+o
sleep 0.3
xdotool key n
wait_for 10 has_window 'Negative Filter' || fail "the Negative filter dialog did not open"
sleep 1
shot filter-dialog 'Negative Filter'
xdotool windowfocus "$(window 'Negative Filter')"
xdotool key Return
sleep 0.5
xdotool windowfocus "$editor"
xdotool key alt+f
sleep 0.3
xdotool key s
wait_for 10 pictures_changed \
  || fail "the filtered picture was not saved"
xdotool windowunmap "$editor"

# The site editor on the selected site, closed again with Escape.
key alt+s
key d
wait_for 10 has_window 'Define Web Cam Sites' || fail "site editor did not open"
sleep 0.5
shot site-editor 'Define Web Cam Sites'
xdotool windowfocus "$(window 'Define Web Cam Sites')"
xdotool key Escape
sleep 0.5
has_window 'Define Web Cam Sites' && fail "Escape did not close the site editor"

# Preferences, closed again with Escape.
key alt+s
key p
wait_for 10 has_window Preferences || fail "preferences window did not open"
sleep 0.5
shot preferences Preferences
xdotool windowfocus "$(window Preferences)"
xdotool key Escape
sleep 0.5
has_window Preferences && fail "Escape did not close the preferences"

# Help window.
key alt+h
sleep 0.3
key c
wait_for 10 has_window 'Reruvudod Help' || fail "help window did not open"
sleep 0.5
shot help-window 'Reruvudod Help'
xdotool windowfocus "$main" 2>/dev/null || true

# Exit from the File menu ends the program and keeps the selected site.
key alt+f
sleep 0.3
key x
wait_for 20 ended "$app" || fail "Exit did not end the program"
# The site list follows the page in front of the pictures window, so the
# saved site is whichever of the two was shown last.
collected "the collector cannot read the preferences after Exit" prefs
grep -qxE 'SavedSite_Text=(Harbour|Ridge)' "$work/collected" || fail "Exit did not write SavedSite"

# ---- a newcomer: the first minutes on an empty store ----
# The pictures go where a new install puts them, under the home directory.
export RERUVUDOD_STORE="$work/newcomer.sqlite"
"${collect[@]}" set-pref RequireDUN_Checked False >/dev/null
mine="$HOME/Pictures/Reruvudod/Webcam One"
mine_count() { find "$mine" -type f 2>/dev/null | wc -l; }
mine_at_least() { [ "$(mine_count)" -ge "$1" ]; }
"$bin/reruvudod" --echo-log > "$work/out.log" 2>&1 &
app=$!
pids+=($app)
wait_for 20 has_window 'Reruvudod - Web Cam Picture Collection' || fail "main window did not appear on an empty store"
main="$(window 'Reruvudod - Web Cam Picture Collection')"
sleep 1
shot newcomer-empty-store "$(xdotool getwindowname "$main")"

# A collection command with no site says what is missing.
key alt+f
key o
wait_for 10 logged "Define a site first" || fail "Single Once on an empty store said nothing"

# The empty-store line's button (Alt+D once the pictures window is the active
# one, which a click into it makes) opens the site editor, which offers the
# demo sites: Yes, the shipped file, and the selection comes with every site
# picked (looked at in the screenshot); Cancel there imports nothing.
xdotool mousemove --window "$main" 150 150 click 1
sleep 0.3
key alt+d
wait_for 10 has_window 'Define Web Cam Sites' || fail "the empty-store button did not open the site editor"
sites="$(window 'Define Web Cam Sites')"
wait_for 10 has_window Confirm || fail "no offer of the default sites"
xdotool windowfocus "$(window Confirm)"
xdotool key y
wait_for 10 has_window 'Open Import File' || fail "no file dialog for the default sites"
sleep 0.5
xdotool windowfocus "$(window 'Open Import File')"
xdotool key Return
wait_for 10 has_window 'Select Multiple Sites' || fail "no selection of the default sites"
sleep 0.5
shot default-sites-selection 'Select Multiple Sites'
xdotool windowfocus "$(window 'Select Multiple Sites')"
xdotool key Escape
wait_for 10 eval '! has_window "Select Multiple Sites"' || fail "the selection stayed open"
collected "the collector cannot read the store" list
[ -s "$work/collected" ] && fail "a cancelled import stored sites: $(cat "$work/collected")"

# Help from the (modal) site editor opens usable: it scrolls, and Escape
# closes it.
xdotool windowfocus "$sites"
xdotool key alt+h
wait_for 10 has_window 'Reruvudod Help' || fail "help did not open from the site editor"
help="$(window 'Reruvudod Help')"
sleep 0.5
import -window "$help" "$work/help-top.png"
xdotool mousemove --window "$help" 300 300 click --repeat 8 --delay 50 5
sleep 0.5
shot help-from-site-editor 'Reruvudod Help'
[ "$(md5sum < "$work/help-top.png")" != "$(md5sum < "$shots/help-from-site-editor.png")" ] \
  || fail "help opened from the site editor did not scroll"
xdotool windowfocus "$help"
xdotool key Escape
wait_for 10 eval '! has_window "Reruvudod Help"' || fail "Escape did not close help"

# A new site: the title (the field in front), the picture address on the
# Cam Image page (Ctrl+Tab leads to it) first with a wrong scheme, which Apply
# refuses and stores nothing; then the right address, Try Now (Alt+T, from
# any page), Apply, Close.
xdotool windowfocus "$sites"
xdotool type --delay 20 'Webcam One'
xdotool key ctrl+Tab
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 20 "htp://127.0.0.1:$port/cam1.jpg"
xdotool key alt+a
sleep 0.5
shot site-editor-refused 'Define Web Cam Sites'
collected "the collector cannot read the store" list
grep -q 'Webcam One' "$work/collected" && fail "a site with a wrong picture address was stored"
xdotool key ctrl+a
xdotool type --delay 20 "http://127.0.0.1:$port/cam1.jpg"
xdotool key alt+t
sleep 2
shot site-editor-try-now 'Define Web Cam Sites'
xdotool key alt+a
wait_for 10 eval '"${collect[@]}" list 2>/dev/null | grep -q "Webcam One"' || fail "Apply did not store the new site"
xdotool key alt+c
wait_for 10 eval '! has_window "Define Web Cam Sites"' || fail "the site editor did not close"

# Single Once on the new site: the picture is saved and shown.
xdotool windowfocus "$main" 2>/dev/null || true
key Down
key alt+f
key o
wait_for 20 mine_at_least 1 || fail "Single Once saved no picture of the new site"
wait_for 10 logged "Webcam One: Saved Image" || fail "no visit-log line for the new site's picture"
sleep 1
shot newcomer-first-picture "$(xdotool getwindowname "$main")"
key alt+f
key x
wait_for 20 ended "$app" || fail "Exit did not end the program"
grep -q 'QFSFileEngine' "$work/out.log" && fail "warnings on standard error: $(grep QFSFileEngine "$work/out.log")"

echo "desktop end-to-end: ok ($(count Harbour) + $(count Ridge) pictures, newcomer $(mine_count); screenshots in $shots)"
