#!/usr/bin/env bash
# The desktop program on Wayland, under Weston's headless backend: it starts,
# refuses a second instance with its message box, collects with Multiple Auto
# and ends through File > Exit.  Nothing can be typed into a headless
# compositor, so the menus and buttons are pressed through the accessibility
# bus (AT-SPI), as a screen reader would.  Screenshots go to $RV_SHOTS
# (default: a temporary directory); weston draws with pixman so that they
# have pixels.  Without Weston, Qt's Wayland platform or
# the AT-SPI bindings it says so and skips (exit status 77).
#
#   tests/e2e/wayland.sh BIN_DIR
set -euo pipefail
bin="${1:-${RV_BIN_DIR:-build/bin}}"
bin="$(cd "$bin" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"

skip() { echo "SKIP: $*" >&2; exit 77; }
command -v weston >/dev/null || skip "weston is not installed (Debian package weston)"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (Debian package dbus)"
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
  skip "Qt's Wayland platform is not installed (Debian package qt6-wayland)"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  skip "the AT-SPI bindings are not installed (Debian packages python3-gi, gir1.2-atspi-2.0, at-spi2-core)"

# A session bus of our own carries the accessibility bus.
if [ -z "${RV_WAYLAND_IN_SESSION:-}" ]; then
  RV_WAYLAND_IN_SESSION=1 exec dbus-run-session -- "$0" "$bin"
fi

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
  for log in out weston; do
    [ -f "$work/$log.log" ] && { echo "--- $log.log:" >&2; tail -40 "$work/$log.log" >&2; }
  done
  exit 1
}

wait_for() {
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
  return 1
}
ended() { ! kill -0 "$1" 2>/dev/null; }
a11y() { /usr/bin/python3 "$here/a11y.py" "$@"; }

# ---- the compositor ----
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export HOME="$work/home" LC_ALL=C.UTF-8 RERUVUDOD_STORE="$work/store.sqlite"
mkdir -p "$HOME"
unset DISPLAY
weston --backend=headless-backend.so --use-pixman --socket=wayland-rv --idle-time=0 --width=1280 --height=1024 \
  --debug >"$work/weston.log" 2>&1 &
pids+=($!)
wait_for 20 test -S "$XDG_RUNTIME_DIR/wayland-rv" || fail "weston did not start"
# Qt joins the accessibility bus only when it is there at start-up.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
  fail "no accessibility bus"
# Only the desktop program goes to the compositor; the tools draw offscreen.
wayland=(env WAYLAND_DISPLAY=wayland-rv QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"

# shot NAME: the whole screen, which must not be blank.
shot() {
  command -v weston-screenshooter >/dev/null || return 0
  (cd "$work" && rm -f wayland-screenshot*.png && WAYLAND_DISPLAY=wayland-rv timeout 10 weston-screenshooter >/dev/null 2>&1) || return 0
  local file
  file="$(ls "$work"/wayland-screenshot*.png 2>/dev/null | head -1)"
  [ -n "$file" ] || return 0
  mv "$file" "$shots/$1.png"
  if command -v convert >/dev/null; then
    local spread
    spread="$(convert "$shots/$1.png" -colorspace gray -format '%[fx:standard_deviation]' info:)"
    awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "screenshot $1 is blank ($spread)"
  fi
}

# ---- the demo camera and two automatic sites ----
"$bin/reruvudod-democam" --cameras 2 --every 1 --size 160x120 --port-file "$work/port" --quiet >/dev/null 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/port" || fail "demo camera did not start"
port="$(cat "$work/port")"
site() {
  printf '[%s]\nSiteTitle_Text=%s\nImageURL_Text=http://127.0.0.1:%s/cam%s.jpg\n' "$1" "$1" "$port" "$2"
  printf 'ImageIntMins_Value=0\nImageIntSecs_Value=2\nImageAuto_Checked=True\n'
  printf 'FileNaming_ItemIndex=2\nFileSeqPrefix_Text=%s\nFileSeqLen_Value=4\n' "${1,,}"
}
{ site Harbour 1; site Ridge 2; } > "$work/sites.ini"
"$bin/reruvudod-collect" import "$work/sites.ini" >/dev/null
"$bin/reruvudod-collect" set-pref DirImageDefault_Text "$work/pictures" >/dev/null
"$bin/reruvudod-collect" set-pref RequireDUN_Checked False >/dev/null
count() { find "$work/pictures/$1" -type f 2>/dev/null | wc -l; }
at_least() { [ "$(count "$1")" -ge "$2" ]; }
logged() { grep -q "$1" "$work/out.log"; }

# ---- start, collecting at once ----
"${wayland[@]}" "$bin/reruvudod" --start multiple-auto --echo-log > "$work/out.log" 2>&1 &
app=$!
pids+=($app)
wait_for 30 a11y has "$app" 'Reruvudod - Web Cam Picture Collection' || fail "main window did not appear"
wait_for 30 at_least Harbour 2 || fail "Multiple Auto saved too few Harbour pictures"
wait_for 30 at_least Ridge 2 || fail "Multiple Auto saved too few Ridge pictures"
wait_for 10 logged "Harbour: Saved Image" || fail "no visit-log line for a picture"
shot wayland-main-window

# ---- a second start is refused by its message box ----
"${wayland[@]}" "$bin/reruvudod" > "$work/second.log" 2>&1 &
second=$!
pids+=($second)
wait_for 20 a11y has "$second" 'Application Already Running' || fail "no \"Application Already Running\" box"
shot wayland-second-instance
a11y press "$second" Cancel || fail "the box has no Cancel button"
wait_for 10 ended "$second" || fail "the second instance did not end"
set +e; wait "$second"; status=$?; set -e
[ "$status" -eq 1 ] || fail "the second instance ended with status $status, not 1"

# ---- File > Exit ----
a11y press "$app" Exit || fail "no Exit in the menus"
wait_for 30 ended "$app" || fail "Exit did not end the program"
grep -q "ERROR: AddressSanitizer\|runtime error:" "$work/out.log" && fail "sanitizer report"
"$bin/reruvudod-collect" prefs > "$work/prefs" || fail "the collector cannot read the preferences after Exit"
grep -qxE 'SavedSite_Text=(Harbour|Ridge)' "$work/prefs" || fail "Exit did not write SavedSite"
echo "wayland end-to-end: ok ($(count Harbour) + $(count Ridge) pictures; screenshots in $shots)"
