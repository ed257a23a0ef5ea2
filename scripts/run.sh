#!/usr/bin/env bash
# Installs what is missing, builds (incrementally, in build/) and shows the
# program at work: a demo camera server on 127.0.0.1 plays three cameras, a
# demo site file pointing at them is imported into a fresh store, and the
# desktop program opens on that store collecting them with Multiple Auto,
# saving captioned and bordered pictures under build/demo/pictures/<site>/.
# Without a display the command-line collector collects them for a while
# instead (default 25 seconds; `scripts/run.sh 60` for a minute).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target reruvudod reruvudod-collect reruvudod-democam reruvudod-picture
seconds="${1:-25}"
demo="$PWD/build/demo"
rm -rf "$demo"
mkdir -p "$demo"

build/bin/reruvudod-democam --cameras 3 --every 3 --port-file "$demo/port" --quiet >/dev/null &
camera=$!
trap 'kill $camera 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$demo/port" ] && break; sleep 0.1; done
port="$(cat "$demo/port")"

# One site per camera: local-time names, server-time names, sequence numbers.
# site TITLE CAMERA SECONDS: the lines every demo site shares.
site() {
  printf '[%s]\nSiteTitle_Text=%s\nImageURL_Text=http://127.0.0.1:%s/cam%s.jpg\n' "$1" "$1" "$port" "$2"
  printf 'ImageIntMins_Value=0\nImageIntSecs_Value=%s\nImageAuto_Checked=True\n' "$3"
}
{
  site Harbour 1 4
  cat <<'INI'
FileNaming_ItemIndex=1
FileNameMask_Text=yyyymmdd"-"hhnnss
FileCaption_Checked=True
FileCaptMask_Text="Harbour "yyyy-mm-dd hh:nn:ss
FileBorder_Checked=True
ColorDialog_Color=8404992
FontDialog_FontColor=16777215
FontDialog_FontName=DejaVu Sans
FontDialog_FontHeight=-13
INI
  site "Market Square" 2 5
  cat <<'INI'
FileNaming_ItemIndex=0
FileNameMask_Text="Cam-"yymmdd"-"hhnnss
FileEnhance_Checked=True
FileBright_Text=10
FileContrast_Text=1.2
INI
  site Ridge 3 6
  cat <<'INI'
FileNaming_ItemIndex=2
FileSeqPrefix_Text=ridge
FileSeqLen_Value=4
FileBorder_Checked=True
INI
} > "$demo/demo-sites.ini"

collect=(build/bin/reruvudod-collect --store "$demo/store.sqlite")
"${collect[@]}" import "$demo/demo-sites.ini"
"${collect[@]}" set-pref DirImageDefault_Text "$demo/pictures"
"${collect[@]}" set-pref RequireDUN_Checked False
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "opening the desktop program on the demo store (File > Exit ends it)"
  RERUVUDOD_STORE="$demo/store.sqlite" build/bin/reruvudod --start multiple-auto
  exit 0
fi
echo "no display (neither DISPLAY nor WAYLAND_DISPLAY is set): showing the command-line collector instead"
echo "collecting for $seconds seconds (Ctrl-C stops earlier)"
timeout -s INT "$seconds" "${collect[@]}" auto || true
echo
echo "saved pictures:"
find "$demo/pictures" -type f | sort
last="$(find "$demo/pictures/Harbour" -type f | sort | tail -1)"
[ -n "$last" ] && build/bin/reruvudod-picture info "$last"
