#!/usr/bin/env bash
# Start-up time of the desktop program to its shown main window, with 100
# sites in its store, against a minimal Qt Widgets program that shows one
# QMainWindow; both under the same Xvfb in one hyperfine run.
#
#   bench/startup_compare.sh [BUILD_DIR] [EARLIER_PROGRAM]
#
# BUILD_DIR defaults to build/ (a Release-like build).  EARLIER_PROGRAM, a
# copy of an earlier build's bin/reruvudod, joins the same run, so a change
# is measured before and after side by side on the same machine load.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
earlier="${2:-}"
cmake --build "$build" --target reruvudod reruvudod-collect bench-minimal-window >/dev/null
work="$(mktemp -d)"
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

exec 5> "$work/display"
Xvfb -displayfd 5 -noreset -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")" XDG_RUNTIME_DIR="$work/run" RERUVUDOD_STORE="$work/store.sqlite"
mkdir -m 700 "$XDG_RUNTIME_DIR"

for i in $(seq -w 1 100); do
  printf '[Camera %s]\nSiteTitle_Text=Camera %s\nImageURL_Text=http://127.0.0.1:9/cam%s.jpg\n' "$i" "$i" "$i"
  printf 'ImageIntMins_Value=5\nImageAuto_Checked=True\nFileCaption_Checked=True\n'
done > "$work/sites.ini"
"$build/bin/reruvudod-collect" import "$work/sites.ini" >/dev/null
"$build/bin/reruvudod-collect" set-pref RequireDUN_Checked False >/dev/null
# A first run arranges the windows and writes nothing else; time the usual start.
"$build/bin/reruvudod" --exit-when-shown

runs=(-n "minimal QMainWindow" "$build/bin/bench-minimal-window"
      -n "reruvudod (100 sites)" "$build/bin/reruvudod --exit-when-shown")
[ -n "$earlier" ] && runs+=(-n "earlier reruvudod (100 sites)" "$earlier --exit-when-shown")
hyperfine --warmup 3 --runs 30 --export-json "$work/startup.json" "${runs[@]}"
python3 - "$work/startup.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
peer = r["minimal QMainWindow"]
for name in ("earlier reruvudod (100 sites)", "reruvudod (100 sites)"):
    if name in r:
        ours = r[name]
        print(f"start-up to shown window: {name.split(' (')[0]} {ours*1000:.1f} ms, minimal {peer*1000:.1f} ms, "
              f"ratio {ours/peer:.2f}x (goal <= 1.5x)")
PY
