#!/usr/bin/env bash
# One world on N server processes: starts a redis-server and N poromina-server
# processes on free loopback ports in a fresh folder, runs one poromina-load
# per server (players split evenly, as a balancer before the status file would),
# then stops everything. Prints each load report and Redis's CPU over the run.
#   tools/load/load-shared-servers.sh SERVER_BIN LOAD_BIN N PLAYERS SECONDS [poromina-load options...]
# LOAD_SERVER_CONFIG names another settings file; LOAD_READ_REPLICA=1 adds a
# read replica.
set -euo pipefail
server_bin=$1
load_bin=$2
count=$3
players=$4
seconds=$5
shift 5
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

redis_port=$(free_port)
mkdir -p "$work/redis"
redis-server --port "$redis_port" --bind 127.0.0.1 --dir "$work/redis" --save "" --appendonly yes \
  --appendfsync everysec --daemonize no >"$work/redis.log" 2>&1 &
redis_pid=$!
pids+=("$redis_pid")
for _ in $(seq 1 100); do redis-cli -p "$redis_port" ping >/dev/null 2>&1 && break; sleep 0.1; done

config="${LOAD_SERVER_CONFIG:-$here/load-server.toml}"
# LOAD_READ_REPLICA=1: a replica (no append-only file) that the servers read
# rankings from, as [storage] redis_read.
if [ "${LOAD_READ_REPLICA:-0}" = 1 ]; then
  replica_port=$(free_port)
  mkdir -p "$work/replica"
  redis-server --port "$replica_port" --bind 127.0.0.1 --dir "$work/replica" --save "" --appendonly no \
    --replicaof 127.0.0.1 "$redis_port" --daemonize no >"$work/replica.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 1 100); do redis-cli -p "$replica_port" ping >/dev/null 2>&1 && break; sleep 0.1; done
  { cat "$config"; printf '\n[storage]\nredis_read = "redis://127.0.0.1:%s"\n' "$replica_port"; } >"$work/server.toml"
  config="$work/server.toml"
fi

ports=()
for i in $(seq 1 "$count"); do
  "$server_bin" --config "$config" --listen 127.0.0.1:0 --http 127.0.0.1:0 \
    --data-dir "$work/data$i" --store "redis://127.0.0.1:$redis_port" 2>"$work/server$i.log" &
  pids+=("$!")
  server_pids[$i]=$!
  port=
  for _ in $(seq 1 100); do
    port=$(grep -o 'game: listening on 127\.0\.0\.1:[0-9]*' "$work/server$i.log" | grep -o '[0-9]*$' || true)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "server $i did not start:" >&2; cat "$work/server$i.log" >&2; exit 2; }
  ports+=("$port")
done

redis_before=$(cpu_ticks "$redis_pid")
started=$(date +%s.%N)
load_pids=()
for i in $(seq 1 "$count"); do
  "$load_bin" --server "127.0.0.1:${ports[$((i - 1))]}" --server-pid "${server_pids[$i]}" \
    --players $((players / count)) --seconds "$seconds" "$@" >"$work/load$i.txt" 2>&1 &
  load_pids+=("$!")
done
status=0
for pid in "${load_pids[@]}"; do wait "$pid" || status=$?; done
elapsed=$(echo "$(date +%s.%N) - $started" | bc)
redis_after=$(cpu_ticks "$redis_pid")
for i in $(seq 1 "$count"); do echo "== server $i"; cat "$work/load$i.txt"; done
echo "== redis-server CPU: $(echo "scale=1; ($redis_after - $redis_before) * 100 / $(getconf CLK_TCK) / $elapsed" | bc) % of one core over ${elapsed%.*} s (connect phase included)"
exit "$status"
