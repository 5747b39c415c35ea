#!/usr/bin/env bash
# One world on N server processes: starts a redis-server and N poromina-server
# processes on free loopback ports in a fresh folder, runs one poromina-load
# per server (players split evenly, as a balancer before the status file would),
# then stops everything. Prints each load report, Redis's CPU over the measured
# window beside the servers', and Redis's busiest commands in that window.
#   tools/load/load-shared-servers.sh SERVER_BIN LOAD_BIN N PLAYERS SECONDS [poromina-load options...]
# LOAD_SERVER_CONFIG names another settings file; LOAD_READ_REPLICA=1 adds a
# read replica; LOAD_DAILY_REDIS=1 a second primary for the daily rankings. LOAD_SOURCES=K gives server i's generator the loopback source
# addresses 127.0.0.(2 + K*(i-1)) onwards, K of them, so no run is bound by
# one address's ports. LOAD_OUTAGE=S stops Redis for S seconds in the middle
# of the window (a drill: the servers keep their players and their changes);
# the laps are then 500,000 each (the last a trillion), and at the end, once the servers have
# stopped and written all they held, the kills the generators sent are
# checked against the players' totals in Redis.
set -euo pipefail
server_bin=$1
load_bin=$2
count=$3
players=$4
seconds=$5
shift 5
here=$(cd "$(dirname "$0")" && pwd)

# The window starts after the connects and one full period (3 s / rate).
ramp_ms=$((players / count / 2))
rate=1
args=("$@")
for ((a = 0; a < ${#args[@]}; a++)); do
  case "${args[$a]}" in
    --ramp) ramp_ms=$((${args[$((a + 1))]} * 1000)) ;;
    --rate) rate=${args[$((a + 1))]} ;;
  esac
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now() { date +%s.%N; }
commandstats() { redis-cli -p "${1:-$redis_port}" info commandstats | tr -d '\r' | grep '^cmdstat_' || true; }

redis_port=$(free_port)
mkdir -p "$work/redis"
redis-server --port "$redis_port" --bind 127.0.0.1 --dir "$work/redis" --save "" --appendonly yes \
  --appendfsync everysec --repl-diskless-sync-delay 0 --daemonize no >"$work/redis.log" 2>&1 &
redis_pid=$!
pids+=("$redis_pid")
for _ in $(seq 1 100); do redis-cli -p "$redis_port" ping >/dev/null 2>&1 && break; sleep 0.1; done

config="${LOAD_SERVER_CONFIG:-$here/load-server.toml}"
storage=
# LOAD_READ_REPLICA=1: a replica (no append-only file) that the servers read
# rankings from, as [storage] redis_read.
if [ "${LOAD_READ_REPLICA:-0}" = 1 ]; then
  replica_port=$(free_port)
  mkdir -p "$work/replica"
  redis-server --port "$replica_port" --bind 127.0.0.1 --dir "$work/replica" --save "" --appendonly no \
    --replicaof 127.0.0.1 "$redis_port" --daemonize no >"$work/replica.log" 2>&1 &
  pids+=("$!")
  replica_pid=$!
  # Serving only once it holds the primary's copy: before, it answers LOADING or an empty world.
  for _ in $(seq 1 100); do
    redis-cli -p "$replica_port" info replication 2>/dev/null | grep -q '^master_link_status:up' && break
    sleep 0.1
  done
  storage+="redis_read = \"redis://127.0.0.1:$replica_port\""$'\n'
fi
# LOAD_DAILY_REDIS=1: the daily rankings on a second primary, kept as the first is.
if [ "${LOAD_DAILY_REDIS:-0}" = 1 ]; then
  daily_port=$(free_port)
  mkdir -p "$work/daily"
  redis-server --port "$daily_port" --bind 127.0.0.1 --dir "$work/daily" --save "" --appendonly yes \
    --appendfsync everysec --daemonize no >"$work/daily.log" 2>&1 &
  pids+=("$!")
  daily_pid=$!
  for _ in $(seq 1 100); do redis-cli -p "$daily_port" ping >/dev/null 2>&1 && break; sleep 0.1; done
  storage+="redis_daily = \"redis://127.0.0.1:$daily_port\""$'\n'
fi
if [ -n "$storage" ]; then
  { cat "$config"; printf '\n[storage]\n%s' "$storage"; } >"$work/server.toml"
  config="$work/server.toml"
fi

if [ -n "${LOAD_OUTAGE:-}" ]; then
  sed 's/^\[world\]$/[world]\npopulation = [500000, 500000, 500000, 500000, 500000, 500000, 500000, 500000, 1000000000000]/' \
    "$config" >"$work/drill.toml"
  grep -q '^population' "$work/drill.toml" || printf '\n[world]\npopulation = 500000\n' >>"$work/drill.toml"
  config="$work/drill.toml"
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
  # With [admin] listen the generator also prints the server's own figures.
  metrics=$(grep -o 'admin: metrics at http://127\.0\.0\.1:[0-9]*' "$work/server$i.log" | grep -o '[0-9]*$' || true)
  metrics_ports[$i]=${metrics:+--metrics-port $metrics}
done

sources_for() {
  local per=${LOAD_SOURCES:-0} first list=
  [ "$per" -gt 0 ] || return 0
  first=$((2 + per * ($1 - 1)))
  for ((s = first; s < first + per; s++)); do list+="${list:+,}127.0.0.$s"; done
  echo "--source $list"
}

started=$(now)
load_pids=()
for i in $(seq 1 "$count"); do
  # shellcheck disable=SC2046
  "$load_bin" --server "127.0.0.1:${ports[$((i - 1))]}" --server-pid "${server_pids[$i]}" $(sources_for "$i") ${metrics_ports[$i]} \
    --players $((players / count)) --seconds "$seconds" "$@" >"$work/load$i.txt" 2>&1 &
  load_pids+=("$!")
done

# Redis's share over the generators' measured window only.
settle_ms=$(echo "200 + $ramp_ms + 3000 / $rate" | bc)
sleep "$(echo "scale=3; $settle_ms / 1000" | bc)"
window_from=$(now)
redis_before=$(cpu_ticks "$redis_pid")
[ -z "${replica_pid:-}" ] || { replica_before=$(cpu_ticks "$replica_pid"); commandstats "$replica_port" >"$work/replica-before.txt"; }
[ -z "${daily_pid:-}" ] || { daily_before=$(cpu_ticks "$daily_pid"); commandstats "$daily_port" >"$work/daily-before.txt"; }
commandstats >"$work/stats-before.txt"
if [ -n "${LOAD_OUTAGE:-}" ]; then
  # SIGSTOP keeps the data and the port: clients see a Redis that does not answer.
  sleep $(((seconds - LOAD_OUTAGE) / 2))
  echo "== redis stopped for $LOAD_OUTAGE s at $(date +%T)"
  kill -STOP "$redis_pid" ${daily_pid:+"$daily_pid"}
  sleep "$LOAD_OUTAGE"
  kill -CONT "$redis_pid" ${daily_pid:+"$daily_pid"}
  echo "== redis back at $(date +%T)"
  sleep $((seconds - LOAD_OUTAGE - (seconds - LOAD_OUTAGE) / 2))
else
  sleep "$seconds"
fi
window=$(echo "$(now) - $window_from" | bc)
redis_after=$(cpu_ticks "$redis_pid")
[ -z "${replica_pid:-}" ] || { replica_after=$(cpu_ticks "$replica_pid"); commandstats "$replica_port" >"$work/replica-after.txt"; }
[ -z "${daily_pid:-}" ] || { daily_after=$(cpu_ticks "$daily_pid"); commandstats "$daily_port" >"$work/daily-after.txt"; }
commandstats >"$work/stats-after.txt"

status=0
for pid in "${load_pids[@]}"; do wait "$pid" || status=$?; done
for i in $(seq 1 "$count"); do echo "== server $i"; cat "$work/load$i.txt"; done
echo "== redis-server CPU: $(echo "scale=1; ($redis_after - $redis_before) * 100 / $(getconf CLK_TCK) / $window" | bc) % of one core over the ${window%.*} s window"
[ -z "${replica_pid:-}" ] ||
  echo "   read replica: $(echo "scale=1; ($replica_after - $replica_before) * 100 / $(getconf CLK_TCK) / $window" | bc) % of one core"
[ -z "${daily_pid:-}" ] ||
  echo "   daily rankings' primary: $(echo "scale=1; ($daily_after - $daily_before) * 100 / $(getconf CLK_TCK) / $window" | bc) % of one core"
for i in $(seq 1 "$count"); do
  grep -h '^server: cpu' "$work/load$i.txt" | sed "s/^server:/   server $i:/" | cut -d';' -f1
done
busiest() {
python3 - "$1" "$2" "$window" <<'PY'
import sys
def read(path):
    out = {}
    for line in open(path):
        name, _, fields = line.strip().partition(':')
        kv = dict(f.split('=', 1) for f in fields.split(','))
        out[name[len('cmdstat_'):]] = (int(kv['calls']), int(kv['usec']))
    return out
before, after, window = read(sys.argv[1]), read(sys.argv[2]), float(sys.argv[3])
rows = []
for name, (calls, usec) in after.items():
    c0, u0 = before.get(name, (0, 0))
    if calls > c0:
        rows.append((usec - u0, calls - c0, name))
rows.sort(reverse=True)
for usec, calls, name in rows[:10]:
    print(f"   {name:<12} {calls / window:10.0f}/s {usec / window / 1e4:6.1f} % of a core  {usec / calls:6.2f} us/call")
print("   (a script's time includes the commands it calls, which are counted on their own lines too)")
PY
}
echo "== redis commands in the window (calls, usec, usec per call), busiest first"
busiest "$work/stats-before.txt" "$work/stats-after.txt"
if [ -n "${replica_pid:-}" ]; then
  echo "== the read replica, busiest first"
  busiest "$work/replica-before.txt" "$work/replica-after.txt"
fi
if [ -n "${daily_pid:-}" ]; then
  echo "== the daily rankings' primary, busiest first"
  busiest "$work/daily-before.txt" "$work/daily-after.txt"
fi
if [ -n "${LOAD_OUTAGE:-}" ]; then
  for i in $(seq 1 "$count"); do kill -TERM "${server_pids[$i]}" 2>/dev/null || true; done
  for i in $(seq 1 "$count"); do wait "${server_pids[$i]}" 2>/dev/null || true; done
  for i in $(seq 1 "$count"); do echo "== server $i store log"; grep 'store:' "$work/server$i.log" | tail -n 8; done
  sent=$(cat "$work"/load*.txt | grep -o '^kills sent: [0-9]*' | awk '{s += $3} END {print s}')
  back=$(cat "$work"/load*.txt | grep -o 'went back (lap or population): [0-9]*' | awk '{s += $NF} END {print s}')
  totals=$(redis-cli -p "$redis_port" zrange '{pm}:total' 0 -1 withscores | awk 'NR % 2 == 0 {s += $1} END {printf "%d", s}')
  daily_from=${daily_port:-$redis_port}
  daily=0
  for key in $(redis-cli -p "$daily_from" --scan --pattern '{pm}:daily:*'); do
    daily=$((daily + $(redis-cli -p "$daily_from" zrange "$key" 0 -1 withscores | awk 'NR % 2 == 0 {s += $1} END {printf "%d", s}')))
  done
  world=$(redis-cli -p "$redis_port" hmget '{pm}:world' lap population | tr '\n' ' ')
  # shellcheck disable=SC2086
  taken=$(echo $world | awk '{lap = $1; printf "%d", (lap - 1) * 500000 + (lap < 9 ? 500000 : 1000000000000) - $2}')
  echo "== drill: kills sent $sent, in the players' totals $totals, in the daily rankings $daily," \
    "off the population $taken; answers that went back: $back; world (lap population): $world"
  [ "$sent" = "$totals" ] && [ "$sent" = "$daily" ] && [ "$sent" = "$taken" ] && [ "$back" = 0 ] || status=1
fi
exit "$status"
