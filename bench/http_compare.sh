#!/usr/bin/env bash
# HTTP client against curl: 8 sessions side by side fetch the same 1 MB
# picture from a local nginx, 400 requests in all, through THttpCli in one
# process (reruvudod-fetch --repeat 400 --parallel 8) and through
# curl --http1.0 --parallel --parallel-max 8 over the same URLs.  Prints the
# median wall time and CPU time (user + system) of several runs for both, the
# CPU per request and the ratios.  With --tls the same runs go over https
# (a CA and a certificate for localhost made here with openssl; every request
# is a new connection with its own handshake, for both clients).
#
#   bench/http_compare.sh [--tls] [RUNS]   (default 5; BUILD_DIR defaults to build)
set -euo pipefail
cd "$(dirname "$0")/.."
tls=
if [ "${1:-}" = --tls ]; then tls=1; shift; fi
runs=${1:-5}
requests=400
parallel=8
build=${BUILD_DIR:-build}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target reruvudod-fetch >"$build/bench-http-build.log" 2>&1 ||
  { cat "$build/bench-http-build.log" >&2; exit 1; }
fetch=$PWD/$build/bin/reruvudod-fetch

work=$(mktemp -d)
nginx_pid=
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A port nobody answers on.
port=
for p in $(shuf -i 20000-60000 -n 50); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then port=$p; break; fi
done
[ -n "$port" ] || { echo "no free port" >&2; exit 1; }

mkdir -p "$work/www" "$work/tmp"
head -c 1000000 /dev/urandom >"$work/www/cam.jpg"
listen="listen 127.0.0.1:$port;"
scheme=http
ours_tls=()
curl_tls=()
if [ -n "$tls" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" -days 1 \
    -subj "/CN=Bench CA" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -keyout "$work/srv.key" -out "$work/srv.csr" -subj "/CN=localhost" 2>/dev/null
  echo "subjectAltName=DNS:localhost" >"$work/srv.ext"
  openssl x509 -req -in "$work/srv.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -out "$work/srv.pem" -days 1 -extfile "$work/srv.ext" 2>/dev/null
  listen="listen 127.0.0.1:$port ssl; listen [::1]:$port ssl;
    ssl_certificate $work/srv.pem; ssl_certificate_key $work/srv.key;"
  scheme=https
  ours_tls=(--ca-file "$work/ca.pem")
  curl_tls=(--cacert "$work/ca.pem")
fi
cat >"$work/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 1024; }
http {
  types { image/jpeg jpg; }
  access_log off;
  sendfile on;
  client_body_temp_path $work/tmp;
  proxy_temp_path $work/tmp;
  fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp;
  scgi_temp_path $work/tmp;
  server { $listen root $work/www; }
}
EOF
nginx -c "$work/nginx.conf" -p "$work" -e "$work/error.log" &
nginx_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done

if [ -n "$tls" ]; then url="https://localhost:$port/cam.jpg"; else url="http://127.0.0.1:$port/cam.jpg"; fi
for _ in $(seq $requests); do printf 'url = "%s"\noutput = "/dev/null"\n' "$url"; done >"$work/curl.cfg"

# Prints "wall cpu" in seconds for one run of the command.
measure() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

run_many() {
  local name=$1
  shift
  for _ in $(seq "$runs"); do measure "$@"; done >"$work/$name.times"
  wall=$(cut -d' ' -f1 "$work/$name.times" | median)
  cpu=$(cut -d' ' -f2 "$work/$name.times" | median)
  echo "$wall $cpu"
}

# Both once before measuring, so caches are warm and failures show early.
"$fetch" "$url" "${ours_tls[@]}" --repeat $requests --parallel $parallel >/dev/null
curl "${curl_tls[@]}" --http1.0 --parallel --parallel-max $parallel -s -S -K "$work/curl.cfg" >/dev/null 2>&1

read -r ours_wall ours_cpu < <(run_many ours "$fetch" "$url" "${ours_tls[@]}" --repeat $requests --parallel $parallel)
read -r curl_wall curl_cpu < <(run_many curl curl "${curl_tls[@]}" --http1.0 --parallel --parallel-max $parallel -s -K "$work/curl.cfg")

awk -v ow="$ours_wall" -v oc="$ours_cpu" -v cw="$curl_wall" -v cc="$curl_cpu" -v n=$requests -v r="$runs" -v s=$scheme '
BEGIN {
  printf "%d requests of 1 MB over %s, %d side by side, median of %d runs\n", n, s, 8, r
  printf "%-10s %10s %10s %16s %14s\n", "client", "wall (s)", "cpu (s)", "cpu/request (ms)", "requests/s"
  printf "%-10s %10.3f %10.3f %16.3f %14.1f\n", "THttpCli", ow, oc, oc * 1000 / n, n / ow
  printf "%-10s %10.3f %10.3f %16.3f %14.1f\n", "curl", cw, cc, cc * 1000 / n, n / cw
  printf "throughput THttpCli / curl: %.2f (target >= 1)\n", cw / ow
  printf "cpu per request THttpCli / curl: %.2f (target <= 1.5)\n", oc / cc
}'
