#!/usr/bin/env bash
# Requests per second of the web gallery against nginx serving the same files
# statically (same client, same concurrency, one run), then the gallery with
# 1,000 idle connections held open and with a client sending a byte a second.
#
#   bench/gallery_compare.sh [BIN_DIR] [REQUESTS] [CONCURRENCY]
#
# BIN_DIR defaults to build/bin (a Release build gives the meaningful figures).
set -euo pipefail
bin="$(realpath "${1:-build/bin}")"
requests="${2:-20000}"
concurrency="${3:-50}"
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
ulimit -n 8192 2>/dev/null || true
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

"$bin/reruvudod-democam" --cameras 1 --port-file "$work/camport" --quiet >/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/camport" ] && break; sleep 0.1; done
printf '[Harbour]\nSiteTitle_Text=Harbour\nImageURL_Text=http://127.0.0.1:%s/cam1.jpg\n' "$(cat "$work/camport")" > "$work/sites.ini"
collect=("$bin/reruvudod-collect" --store "$work/store.sqlite")
"${collect[@]}" import "$work/sites.ini" >/dev/null
"${collect[@]}" set-pref DirImageDefault_Text "$work/pictures" >/dev/null
"${collect[@]}" set-pref RequireDUN_Checked False >/dev/null
"${collect[@]}" once Harbour >/dev/null

gport="$(free_port)"
XDG_CACHE_HOME="$work/cache" "${collect[@]}" serve --listen "127.0.0.1:$gport" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$gport/api/sites" -o "$work/sites.json" && break; sleep 0.1; done
thumb="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[0]["newest"]["thumbnail"])' "$work/sites.json")"
curl -sf "http://127.0.0.1:$gport$thumb" -o /dev/null
picture="$(ls "$work/pictures/Harbour/" | head -1)"
cached="$(ls "$work/cache/Reruvudod/thumbs/" | head -1)"

nport="$(free_port)"
mkdir -p "$work/nginx"
cat > "$work/nginx/nginx.conf" <<CONF
user root;
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  server {
    listen 127.0.0.1:$nport;
    location /pictures/ { alias $work/pictures/Harbour/; }
    location /thumbs/ { alias $work/cache/Reruvudod/thumbs/; }
  }
}
CONF
nginx -c "$work/nginx/nginx.conf" &
pids+=($!)
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$nport/pictures/$picture" -o /dev/null && break; sleep 0.1; done

rps() { ab -q -k -n "$requests" -c "$concurrency" "$1" 2>/dev/null | awk '/Requests per second/ {print $4}'; }
printf '%-28s %12s %12s %7s\n' "requests/s (ab -k -c $concurrency)" gallery nginx ratio
for kind in latest thumbnail; do
  if [ $kind = latest ]; then g="/site/Harbour/latest.jpg"; n="/pictures/$picture"; else g="$thumb"; n="/thumbs/$cached"; fi
  a="$(rps "http://127.0.0.1:$gport$g")"
  b="$(rps "http://127.0.0.1:$nport$n")"
  printf '%-28s %12s %12s %7.2f\n' "$kind" "$a" "$b" "$(echo "$a / $b" | bc -l)"
done

# 1,000 idle connections, then the index page's time; a client sending a
# byte a second alongside.
python3 - "$gport" <<'PY'
import socket, sys, time, threading, urllib.request
port = int(sys.argv[1])
idle = []
for _ in range(1000):
    s = socket.create_connection(("127.0.0.1", port)); idle.append(s)
def slow():
    s = socket.create_connection(("127.0.0.1", port))
    for c in b"GET / HTTP/1.1\r\nHost: x\r\n\r\n":
        try: s.send(bytes([c]))
        except OSError: return
        time.sleep(1)
threading.Thread(target=slow, daemon=True).start()
times = []
for _ in range(20):
    t = time.monotonic(); urllib.request.urlopen(f"http://127.0.0.1:{port}/").read(); times.append((time.monotonic() - t) * 1000)
    time.sleep(0.1)
times.sort()
print(f"index page with 1000 idle connections and a slow client: median {times[10]:.1f} ms, worst {times[-1]:.1f} ms")
PY
