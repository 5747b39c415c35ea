#!/usr/bin/env bash
# Starts a poromina-server on a free loopback port in a fresh folder, runs
# poromina-load against it, stops the server, and exits with the load's result.
#   tools/load/load-local-server.sh SERVER_BIN LOAD_BIN [poromina-load options...]
# --server, --server-pid and (with [admin] listen set) --metrics-port are filled in. LOAD_SERVER_CONFIG names another
# settings file (default: load-server.toml beside this script).
set -euo pipefail
server_bin=$1
load_bin=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

"$server_bin" --config "${LOAD_SERVER_CONFIG:-$here/load-server.toml}" --listen 127.0.0.1:0 --http 127.0.0.1:0 \
  --data-dir "$work/data" 2>"$work/server.log" &
server_pid=$!

port=
for _ in $(seq 1 100); do
  port=$(grep -o 'game: listening on 127\.0\.0\.1:[0-9]*' "$work/server.log" | grep -o '[0-9]*$' || true)
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "load-local-server: the server did not start:" >&2
  cat "$work/server.log" >&2
  exit 2
fi
grep -m1 'open files' "$work/server.log" || true

# The server's own figures too, when its settings turn the metrics on.
metrics=()
metrics_port=$(grep -o 'admin: metrics at http://127\.0\.0\.1:[0-9]*' "$work/server.log" | grep -o '[0-9]*$' || true)
[ -n "$metrics_port" ] && metrics=(--metrics-port "$metrics_port")

status=0
"$load_bin" --server "127.0.0.1:$port" --server-pid "$server_pid" "${metrics[@]}" "$@" || status=$?

kill -TERM "$server_pid"
wait "$server_pid" || status=${status:-1}
server_pid=
if [ "$status" -ne 0 ]; then
  echo "load-local-server: last lines of the server's log:" >&2
  tail -n 20 "$work/server.log" >&2
fi
exit "$status"
