#!/usr/bin/env bash
# Soak run of the command-line collector (not part of CI):
#
#   bench/soak.sh MINUTES
#
# 100 sites on local demo cameras (four processes, the last of which is killed
# and restarted about once a minute) and on nginx (static pictures that a
# background loop replaces now and then), 8 sessions, intervals of 3 to 8
# seconds.  One site in five misbehaves: slow bodies (some slower than the
# timeout), truncated bodies, reset connections, requests that are never
# answered, empty pictures, server errors, and save directories on a full
# file system.  Afterwards it checks that every saved file is a whole picture,
# that no temporary file is left, that no file was ever replaced, that the
# log's saves match the files and that the store reads back whole; it prints
# the outcomes, the collector's peak memory and CPU, and the CPU per picture
# against the picture pipeline alone.  Exits non-zero when a check fails.
#
# Long runs: every site keeps its pictures under SOAK_KEEP_MB MiB (default 1)
# by retention, and the picture directory is a small tmpfs (SOAK_PICS_MB,
# default 96) with a disk guard of SOAK_GUARD_MB (default 24): free space must
# never fall below the guard minus one picture, and at the end every recorded
# picture must be on disk and every picture on disk recorded.  Memory is
# sampled through the run: the second half's peak must stay near the first's.
# A slow machine saves too few pictures for retention to start within a short
# run: SOAK_SIZE=WxH (default 640x480) makes the cameras' pictures larger.
#
# The programs come from build-soak/bin (a Release build), or RV_BIN_DIR.
# SOAK_KEEP=1 keeps the work directory.  Everything listens on 127.0.0.1.
set -euo pipefail

minutes=${1:?usage: bench/soak.sh MINUTES}
here=$(cd "$(dirname "$0")" && pwd)
bin=${RV_BIN_DIR:-$here/../build-soak/bin}
for program in reruvudod-collect reruvudod-democam reruvudod-picture; do
  [[ -x $bin/$program ]] || { echo "soak: $bin/$program is missing (build it first)" >&2; exit 2; }
done
for tool in nginx curl djpeg sha256sum /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "soak: $tool is missing" >&2; exit 2; }
done

keep_mb=${SOAK_KEEP_MB:-1}
pics_mb=${SOAK_PICS_MB:-96}
guard_mb=${SOAK_GUARD_MB:-24}
work=$(mktemp -d /tmp/rv-soak.XXXXXX)
pics=$work/pictures
full=$work/full
store=$work/store.sqlite
mkdir -p "$pics" "$full" "$work/pids" "$work/www" "$work/nginx-tmp" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
full_mounted=0
pics_mounted=0
failures=0

fail() {
  echo "CHECK FAILED: $*"
  failures=$((failures + 1))
}

# Every process the soak started writes its pid into pids/; the loops stop
# their own children when they are stopped.
remember() { echo "$2" >"$work/pids/$1"; }
stop_all() {
  local f pid
  for f in "$work"/pids/*; do
    [[ -e $f ]] || continue
    pid=$(cat "$f")
    kill "$pid" 2>/dev/null || true
  done
  sleep 0.5
  for f in "$work"/pids/*; do
    [[ -e $f ]] || continue
    pid=$(cat "$f")
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$f"
  done
}
cleanup() {
  stop_all
  if ((full_mounted)); then umount "$full" 2>/dev/null || umount -l "$full" || true; fi
  if ((pics_mounted)); then umount "$pics" 2>/dev/null || umount -l "$pics" || true; fi
  if [[ ${SOAK_KEEP:-0} == 1 ]]; then echo "soak: work directory kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for_file() {
  for _ in $(seq 100); do [[ -s $1 ]] && return 0; sleep 0.1; done
  echo "soak: $1 did not appear" >&2
  return 1
}

# ---- the servers ----

cams=4
start_camera() {  # start_camera N [PORT]
  local n=$1 port=${2:-0}
  rm -f "$work/cam$n.port"
  "$bin/reruvudod-democam" --cameras 25 --size "${SOAK_SIZE:-640x480}" --every 3 --port "$port" \
    --port-file "$work/cam$n.port" --quiet >/dev/null 2>>"$work/democam.err" &
  remember "cam$n" $!
  # Its kill is the soak's doing, not news.
  disown $!
  wait_for_file "$work/cam$n.port"
}
for n in $(seq 1 $cams); do start_camera "$n"; done
cam_ports=$(for n in $(seq 1 $cams); do cat "$work/cam$n.port"; done | paste -sd,)
first_cam=$(cat "$work/cam1.port")
# The floor's input: a camera picture as the collector receives it.
curl -sf -o "$work/floor-in.jpg" "http://127.0.0.1:$first_cam/cam1.jpg"

nginx_config() {
  cat <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 512; }
http {
  types { image/jpeg jpg; }
  access_log off;
  client_body_temp_path $work/nginx-tmp;
  proxy_temp_path $work/nginx-tmp;
  fastcgi_temp_path $work/nginx-tmp;
  uwsgi_temp_path $work/nginx-tmp;
  scgi_temp_path $work/nginx-tmp;
  server {
    listen 127.0.0.1:$1;
    root $work/www;
  }
}
CONF
}
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# Copies a demo camera's current picture into nginx's files in one rename,
# so that nginx never serves half of one.
publish_static() {
  local n=$1
  curl -sf -o "$work/www/.s$n.jpg" "http://127.0.0.1:$first_cam/cam$n.jpg" &&
    mv "$work/www/.s$n.jpg" "$work/www/s$n.jpg"
}
for n in $(seq 1 16); do publish_static "$n"; done
nginx_port=
for _ in 1 2 3; do
  port=$(free_port)
  nginx_config "$port" >"$work/nginx.conf"
  nginx -c "$work/nginx.conf" -p "$work" -e "$work/nginx-error.log" &
  remember nginx $!
  for _ in $(seq 30); do
    if curl -sf -o /dev/null "http://127.0.0.1:$port/s1.jpg"; then nginx_port=$port; break 2; fi
    sleep 0.1
  done
done
[[ -n $nginx_port ]] || { echo "soak: nginx did not start" >&2; exit 2; }

# ---- the full file system, and the small one the pictures go to ----

if mount -t tmpfs -o size="${pics_mb}m" tmpfs "$pics" 2>/dev/null; then
  pics_mounted=1
  pics_kind="a ${pics_mb} MB tmpfs, disk guard $guard_mb MB"
else
  pics_kind="the work directory's file system (mounting a tmpfs was refused), disk guard $guard_mb MB"
fi

if mount -t tmpfs -o size=2m tmpfs "$full" 2>/dev/null; then
  full_mounted=1
  full_kind="a 2 MB tmpfs filled up"
else
  full_kind="a read-only directory (mounting a tmpfs was refused)"
  echo "soak: cannot mount a tmpfs; the full-disk sites use a read-only directory instead"
fi
for i in $(seq 5 5 100); do mkdir -p "$full/$(printf 'Site%03d' "$i")"; done
if ((full_mounted)); then
  dd if=/dev/zero of="$full/filler" bs=64k 2>/dev/null || true
else
  chmod -R a-w "$full"
fi

# ---- the sites and preferences ----

collect=("$bin/reruvudod-collect" --store "$store")
"$here/soak/sites.sh" "$cam_ports" "$nginx_port" "$pics" "$full" |
  awk -v keep="$keep_mb" '{ print } /^\[Site[0-9]+\]/ { print "FileKeepMB_Value=" keep }' >"$work/sites.ini"
"${collect[@]}" import "$work/sites.ini" >/dev/null
for pref in "DirImageDefault_Text $pics" "AutoDir_ItemIndex 1" "TimeoutOpts_ItemIndex 1" \
  "TimeoutSecs_Value 10" "RequireDUN_Checked False" "MaxSessions_Value 8" \
  "DiskMinFreeMB_Value $guard_mb"; do
  "${collect[@]}" set-pref ${pref%% *} "${pref#* }"
done
mapfile -t titles < <("${collect[@]}" list | cut -d' ' -f2-)
((${#titles[@]} == 100)) || { echo "soak: the import made ${#titles[@]} sites, not 100" >&2; exit 2; }

# ---- the background loops ----

# A loop that stops its current sleep or download when it is stopped.
background_loop() {  # background_loop NAME FUNCTION
  (
    trap 'kill $(jobs -p) 2>/dev/null; exit 0' TERM
    "$2"
  ) 2>>"$work/loops.err" &
  remember "$1" $!
}
pause() { sleep "$1" & wait $!; }

replace_statics() {
  while true; do
    pause $((15 + RANDOM % 10))
    for _ in 1 2 3 4 5; do publish_static $((RANDOM % 16 + 1)) || true; done
  done
}
kill_camera() {
  local port
  port=$(cat "$work/cam$cams.port")
  while true; do
    pause $((50 + RANDOM % 20))
    kill -9 "$(cat "$work/pids/cam$cams")" 2>/dev/null || true
    echo "$(date +%T) camera $cams killed" >>"$work/kills.log"
    pause 5
    # The port may linger for a moment after the kill.
    until start_camera "$cams" "$port" 2>/dev/null; do pause 1; done
  done
}
# The least free space of the picture file system, and the collector's
# memory, once a second.
watch_space() {
  while true; do
    echo "$(df -B1 --output=avail "$pics" | tail -1) $(awk '/VmRSS/ { print $2 }' "/proc/$(cat "$work/pids/collector" 2>/dev/null || echo 0)/status" 2>/dev/null || echo 0)" \
      >>"$work/space.log"
    pause 1
  done
}
# Keeps path -> sha256 of every picture the first time it is seen.
record_new_files() {
  find "$pics" "$full" -type f ! -name '*.part' ! -name filler | sort >"$work/now.list"
  cut -d' ' -f3- "$work/seen.sha" | sort >"$work/seen.list"
  comm -23 "$work/now.list" "$work/seen.list" | while IFS= read -r path; do
    echo "$(sha256sum <"$path" | cut -d' ' -f1)  $path"
  done >>"$work/seen.sha"
}
: >"$work/seen.sha"
background_loop statics replace_statics
background_loop killer kill_camera
background_loop space watch_space

# ---- the collector ----

# The collector runs until the soak stops it.  Should it end by itself, that
# is a fault worth seeing, and a new one goes on so that the soak still runs
# its full time.
runs=0
start_collector() {
  runs=$((runs + 1))
  /usr/bin/time -f '%U %S %M' -o "$work/time.$runs" \
    "${collect[@]}" --sessions 8 auto >>"$work/visit.log" 2>>"$work/collect.err" &
  timer_pid=$!
  remember collector-time "$timer_pid"
  collector_pid=
  for _ in $(seq 50); do
    collector_pid=$(pgrep -P "$timer_pid" || true)
    [[ -n $collector_pid ]] && break
    sleep 0.1
  done
  [[ -n $collector_pid ]] || { echo "soak: the collector did not start" >&2; exit 2; }
  remember collector "$collector_pid"
  echo "$(date +%T) collector $runs started (pid $collector_pid)" >>"$work/runs.log"
}
self_stops=0
start=$SECONDS
deadline=$((start + minutes * 60))
echo "soak: $minutes minutes in $work; cameras on $cam_ports, nginx on $nginx_port"
start_collector
last_scan=$SECONDS
while ((SECONDS < deadline)); do
  sleep 1
  if ! kill -0 "$collector_pid" 2>/dev/null; then
    wait "$timer_pid" || true
    self_stops=$((self_stops + 1))
    echo "$(date +%T) collector $runs ended by itself after $((SECONDS - start)) s of the soak" \
      | tee -a "$work/runs.log"
    start_collector
  fi
  if ((SECONDS - last_scan >= 20)); then
    record_new_files
    last_scan=$SECONDS
  fi
done

# CPU just before the stop, as the kernel counts it (clock ticks).
read -r -a stat < <(sed 's/^.*) //' "/proc/$collector_pid/stat")
ticks=$(getconf CLK_TCK)
last_cpu=$(awk -v u="${stat[11]}" -v s="${stat[12]}" -v t="$ticks" 'BEGIN { printf "%.2f", (u + s) / t }')
kill -INT "$collector_pid"
stopped=0
for _ in $(seq 900); do
  kill -0 "$collector_pid" 2>/dev/null || { stopped=1; break; }
  sleep 0.1
done
((stopped)) || fail "the collector did not stop within 90 s of SIGINT"
collector_rc=0
wait "$timer_pid" || collector_rc=$?
rm -f "$work/pids/collector" "$work/pids/collector-time"
((collector_rc == 0)) || fail "the collector's last run exited with status $collector_rc"
stop_all
duration=$((SECONDS - start))
record_new_files

# ---- the checks ----

echo
echo "== checks"
find "$pics" "$full" -type f ! -name '*.part' ! -name filler | sort >"$work/files.list"
files=$(wc -l <"$work/files.list")

leftovers=$(find "$pics" "$full" -name '*.part' | wc -l)
((leftovers == 0)) || fail "$leftovers temporary .part files left: $(find "$pics" "$full" -name '*.part' | head -3)"

broken=0
while IFS= read -r path; do
  if ! djpeg -outfile /dev/null "$path" 2>"$work/djpeg.err" || [[ -s $work/djpeg.err ]]; then
    broken=$((broken + 1))
    echo "  not a whole picture: $path: $(head -1 "$work/djpeg.err")"
  fi
done <"$work/files.list"
((broken == 0)) || fail "$broken saved files are not whole pictures"

changed=0
while IFS= read -r line; do
  sum=${line%%  *}
  path=${line#*  }
  if [[ ! -f $path ]]; then
    # Retention deletes old pictures: gone is fine, replaced never.
    :
  elif [[ $(sha256sum <"$path" | cut -d' ' -f1) != "$sum" ]]; then
    changed=$((changed + 1))
    echo "  replaced: $path"
  fi
done <"$work/seen.sha"
((changed == 0)) || fail "$changed saved files changed or vanished during the run"

grep -o ': Saved Image .*' "$work/visit.log" | sed 's/^: Saved Image //' | sort >"$work/saved.list" || true
saved=$(wc -l <"$work/saved.list")
unlogged=$(comm -13 "$work/saved.list" "$work/files.list" | wc -l)
((unlogged == 0)) || fail "$unlogged files without a \"Saved Image\" line, e.g. $(comm -13 "$work/saved.list" "$work/files.list" | head -1)"
# The record of saved pictures against the disk.
python3 -c 'import sqlite3, sys
for (f,) in sqlite3.connect(sys.argv[1]).execute("SELECT file FROM pictures"): print(f)' "$store" | sort >"$work/recorded.list"
unrecorded=$(comm -13 "$work/recorded.list" "$work/files.list" | wc -l)
((unrecorded == 0)) || fail "$unrecorded files on disk not in the record, e.g. $(comm -13 "$work/recorded.list" "$work/files.list" | head -1)"
lost=$(comm -23 "$work/recorded.list" "$work/files.list" | wc -l)
((lost == 0)) || fail "$lost recorded pictures missing from disk, e.g. $(comm -23 "$work/recorded.list" "$work/files.list" | head -1)"
deleted=$(awk '/old pictures deleted/ { n += $2 } END { print n + 0 }' "$work/visit.log")
# A site may run over by what it saves between two batches (a minute apart).
largest_site=$(python3 -c 'import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("SELECT COALESCE(MAX(t), 0) FROM (SELECT SUM(bytes) AS t FROM pictures GROUP BY site)").fetchone()[0])' "$store")
((largest_site <= (keep_mb + 1) * 1048576)) || fail "a site keeps $largest_site bytes of pictures, over its $keep_mb MiB"
# Free space: never below the guard minus the largest picture.
largest=$(find "$pics" -type f -printf '%s\n' | sort -n | tail -1)
least_free=$(awk 'NR == 1 || $1 < m { m = $1 } END { print m + 0 }' "$work/space.log")
floor=$((guard_mb * 1048576 - ${largest:-0}))
((least_free >= floor)) || fail "free space fell to $least_free bytes, below the guard minus one picture ($floor)"
# Memory: the second half's peak near the first half's (10 % and 8 MB slack).
read -r rss_first rss_second < <(awk '$2 > 0 { r[n++] = $2 } END {
  for (i = 0; i < n; i++) if (i < n / 2) { if (r[i] > a) a = r[i] } else if (r[i] > b) b = r[i]
  print a + 0, b + 0 }' "$work/space.log")
((rss_second <= rss_first * 11 / 10 + 8192)) || fail "memory grew: first half peak ${rss_first} kB, second half ${rss_second} kB"

listed=$("${collect[@]}" list | wc -l)
((listed == 100)) || fail "the store lists $listed sites after the run, not 100"
unreadable=0
for title in "${titles[@]}"; do
  if ! "${collect[@]}" show "$title" >"$work/show.out" 2>&1 || ! grep -q '^ImageURL_Text=' "$work/show.out"; then
    unreadable=$((unreadable + 1))
    echo "  show $title: $(head -1 "$work/show.out")"
  fi
done
((unreadable == 0)) || fail "$unreadable sites do not read back from the store"

((self_stops == 0)) || fail "the collector ended by itself $self_stops times (see below)"

# ---- the figures ----

# The collector's own work on one fresh picture, without the engine around it.
floor_repeat=20
floor_cpu=$( (
  /usr/bin/time -f '%U %S' -o "$work/floor.time" "$bin/reruvudod-picture" pipeline \
    "$work/floor-in.jpg" "$work/floor-out.jpg" --brightness 10 --contrast 1.2 --border \
    --caption "Site001 2026-12-12 10:00:00" --quality 80 --repeat "$floor_repeat" >/dev/null
  awk -v n="$floor_repeat" '{ u = $1; s = $2 } END { printf "%.4f", (u + s) / n }' "$work/floor.time"
))

total_cpu=0
peak_kb=0
for f in "$work"/time.*; do
  read -r u s m < <(tail -1 "$f")
  total_cpu=$(awk -v a="$total_cpu" -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", a + u + s }')
  if ((m > peak_kb)); then peak_kb=$m; fi
done
fresh=$(grep -c 'download time' "$work/visit.log" || true)

echo
echo "== soak figures"
echo "duration:                 $duration s ($minutes min asked), collector runs: $runs"
echo "camera kills:             $(wc -l <"$work/kills.log" 2>/dev/null || echo 0)"
echo "full file system:         $full_kind"
echo "picture file system:      $pics_kind"
echo "pictures saved:           $saved (on disk at the end: $files, recorded: $(wc -l <"$work/recorded.list"))"
echo "retention:                $deleted pictures deleted, largest site $((largest_site / 1024)) KB ($(grep -c 'old pictures deleted' "$work/visit.log" || true) batches), keep $keep_mb MiB per site"
echo "disk guard:               $(grep -c 'Not saved: less than' "$work/visit.log" || true) pictures not saved; least free $((least_free / 1048576)) MB, guard $guard_mb MB"
echo "collector memory (RSS):   first half peak $((rss_first / 1024)) MB, second half peak $((rss_second / 1024)) MB"
# A connection closed before any status line leaves no line at all, and
# sites that the walk never reached none either.
silent=$(for title in "${titles[@]}"; do grep -q " $title: " "$work/visit.log" || echo "$title"; done | paste -sd' ')
echo "sites without a visit-log line: ${silent:-none}"
echo "fresh pictures (200 OK):  $fresh"
echo "outcomes by kind:"
awk -f "$here/soak/outcomes.awk" "$work/visit.log" | sort -rn
echo "collector peak memory:    $((peak_kb / 1024)) MB (VmHWM, largest of the runs)"
echo "collector CPU:            $total_cpu s (user+sys, all runs); last run $last_cpu s just before SIGINT"
per_picture=$(awk -v c="$total_cpu" -v n="$files" 'BEGIN { if (n) printf "%.4f", c / n; else print "n/a" }')
echo "CPU per saved picture:    $per_picture s"
echo "floor (pipeline alone):   $floor_cpu s per picture (reruvudod-picture pipeline --repeat $floor_repeat)"
echo "ratio to the floor:       $(awk -v a="$per_picture" -v b="$floor_cpu" 'BEGIN { if (b > 0 && a > 0) printf "%.2f", a / b; else print "n/a" }')"
if [[ -s $work/runs.log ]] && ((self_stops > 0)); then
  echo "collector runs:"
  sed 's/^/  /' "$work/runs.log"
  echo "last lines before each self-stop:"
  grep -n 'No Collection' "$work/visit.log" | head -5 | sed 's/^/  /'
fi
if ((failures > 0)); then
  echo "soak: $failures checks failed"
  exit 1
fi
echo "soak: all checks passed"
