#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds and either plays or tests.
#   scripts/poromina.sh play [poromina options...]   the game in its window (headless without a display)
#   scripts/poromina.sh play --web [--host A] [--port N]  the game's page served by poromina-server, for a browser
#   scripts/poromina.sh test                         every test (the browser's too), a short run of every benchmark, the install check, then a short fuzz run
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
  libsqlite3-dev libssl-dev libcurl4-openssl-dev libasio-dev libcpp-httplib-dev
  libtomlplusplus-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-image-dev libfontconfig-dev fonts-noto-cjk fontconfig
  libhiredis-dev redis-server xvfb python3-pil sox libsox-fmt-mp3 webp stress-ng libwebsocketpp-dev zlib1g-dev libbrotli-dev
  prometheus-cpp-dev prometheus
  emscripten nodejs npm chromium
)

# Installed, or provided by an installed package (a nodejs build that brings its own npm).
package_present() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" && return 0
  dpkg-query -W -f='${Status}|${Provides}\n' 2>/dev/null | awk -F'|' -v want="$1" '
    index($1, "install ok installed") {
      n = split($2, provided, /, */)
      for (i = 1; i <= n; i++) { sub(/ .*/, "", provided[i]); if (provided[i] == want) found = 1 }
    }
    END { exit found ? 0 : 1 }'
}

install_missing_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    package_present "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run this as root, or first: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
}

jobs() { nproc 2>/dev/null || echo 2; }

play() {
  cmake --preset release >/dev/null
  cmake --build --preset release --target poromina -j "$(jobs)"
  if [ $# -gt 0 ]; then
    build/release/app/poromina "$@"
    return
  fi
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # The window, on the embedded local server, with the player's own data folder.
    build/release/app/poromina
    return
  fi
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): playing the first-run script headless instead."
  # A first run: nickname, country, into the game, on the embedded local server.
  local data_dir
  data_dir=$(mktemp -d)
  # On the real clock: the status fetch and the link take real time.
  echo "Trace: build/play-trace.jsonl"
  build/release/app/poromina --headless --lang en --data-dir "$data_dir" --script scripts/first-run.script \
    --trace build/play-trace.jsonl
}

npm_ci() { (cd "$1" && npm ci --no-audit --no-fund --loglevel=error); }

# The browser build, one build: the page, poromina.js + .wasm, the assets and
# the crypto bundle in build/web/web-root.
build_web() {
  npm_ci platform/web
  cmake --preset web >/dev/null
  # Debian's emscripten runs its optimiser on node with Debian's node modules.
  NODE_PATH=/usr/share/nodejs cmake --build --preset web -j "$(jobs)"
}

# This machine's address on its network, for the URL a phone opens.
network_address() {
  local address
  address=$(hostname -I 2>/dev/null | awk '{print $1}')
  [ -n "$address" ] || address=$(ip -4 route get 1.1.1.1 2>/dev/null | awk '{for (i = 1; i < NF; i++) if ($i == "src") print $(i + 1)}')
  echo "${address:-localhost}"
}

bracketed() { case "$1" in *:*) echo "[$1]" ;; *) echo "$1" ;; esac; }

# poromina-server serving the page on --port and the link's WebSocket on the
# port after it; the world is kept in the player's data folder. Ctrl-C stops it.
play_web() {
  local host=127.0.0.1 port=8080
  while [ $# -gt 0 ]; do
    case "$1" in
      --host) host=${2:?--host needs an address}; shift 2 ;;
      --port) port=${2:?--port needs a number}; shift 2 ;;
      *) echo "play --web: unknown option $1 (it takes --host ADDRESS and --port N)" >&2; exit 2 ;;
    esac
  done
  case "$port" in ''|*[!0-9]*) echo "play --web: --port must be a number, not $port" >&2; exit 2 ;; esac
  build_web
  cmake --preset release >/dev/null
  cmake --build --preset release --target poromina-server -j "$(jobs)"
  local world="${XDG_DATA_HOME:-$HOME/.local/share}/poromina/web-server"
  mkdir -p "$world"
  local shown_host=$host public_host=""
  if [ "$host" = 0.0.0.0 ] || [ "$host" = "::" ]; then
    # Nobody can connect to 0.0.0.0: the status file names this machine's address instead.
    public_host=$(network_address)
    shown_host=$public_host
  fi
  local h
  h=$(bracketed "$host")
  cat >"$world/server.toml" <<EOF
# Written by scripts/poromina.sh play --web on each start.
[game]
listen = "$h:0"
websocket_listen = "$h:$((port + 1))"

[status]
listen = "$h:$port"
public_host = "$public_host"
web_root = "$PWD/build/web/web-root"

[storage]
data_dir = "$world"
EOF
  echo "The game's page: http://$(bracketed "$shown_host"):$port/  (the world is in $world; Ctrl-C stops the server)"
  if [ -z "$public_host" ]; then
    echo "From a phone on the same network: play --web --host 0.0.0.0, then open http://$(network_address):$port/ there"
    echo "  (ports $port and $((port + 1)) must be reachable; the status file then names this machine's address as public_host)."
  fi
  exec build/release/server/poromina-server --config "$world/server.toml"
}

# `cmake --install` into a temporary prefix gives programs that run, and a
# systemd unit that systemd accepts. Uses the test build: nothing more to compile.
check_install() {
  local prefix
  prefix=$(mktemp -d)
  cmake --install build/asan --prefix "$prefix" >/dev/null
  for program in poromina poromina-server poromina-prefs; do
    "$prefix/bin/$program" --version
  done
  local unit="$prefix/lib/systemd/system/poromina-server.service"
  if command -v systemd-analyze >/dev/null 2>&1; then
    systemd-analyze verify "$unit"
    echo "systemd unit verified: $unit"
  else
    echo "systemd-analyze is not installed: the systemd unit is not verified"
  fi
  rm -rf "$prefix"
}

# A short run of every benchmark of the test build, so that none can rot
# unseen: the step fails when one exits non-zero or reports an error (Google
# Benchmark's SkipWithError). The figures of so short a run mean nothing.
run_benchmarks() {
  local dir pids=() benches=() failed=0
  dir=$(mktemp -d)
  for bench in build/asan/bench/*/*_bench; do
    [ -x "$bench" ] || continue
    benches+=("$bench")
    POROMINA_BENCH_SHORT=1 "$bench" --benchmark_min_time=0.001 >"$dir/${#pids[@]}.out" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    local status=0
    wait "${pids[$i]}" || status=$?
    if [ "$status" -ne 0 ] || grep -q "ERROR OCCURRED" "$dir/$i.out"; then
      echo "benchmark failed (exit status $status): ${benches[$i]}" >&2
      cat "$dir/$i.out" >&2
      failed=1
    fi
  done
  rm -rf "$dir"
  [ "$failed" -eq 0 ] && echo "benchmarks: ${#benches[@]} ran without an error"
  return "$failed"
}

run_tests() {
  # The browser tests (part of the suite) need the page built and their driver installed.
  build_web
  npm_ci tests/web
  cmake --preset asan
  cmake --build --preset asan -j "$(jobs)"
  ctest --preset asan -j "$(jobs)" --timeout 300
  run_benchmarks
  check_install
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target fuzzers -j "$(jobs)"
  for target in build/fuzz/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    name=$(basename "$target" _fuzz)
    # New inputs go to the first folder, a scratch one, so the seeds stay as committed.
    scratch=$(mktemp -d)
    "$target" -runs="${FUZZ_RUNS:-20000}" -max_len=1448 "$scratch" "fuzz/corpus/$name"
    rm -rf "$scratch"
  done
}

case "${1:-}" in
  play)
    shift
    install_missing_packages
    if [ "${1:-}" = --web ]; then
      shift
      play_web "$@"
    else
      play "$@"
    fi
    ;;
  test) install_missing_packages; run_tests ;;
  *) echo "usage: scripts/poromina.sh play [options] | play --web [--host ADDRESS] [--port N] | test" >&2; exit 2 ;;
esac
