#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds and either plays or tests.
#   scripts/poromina.sh play [poromina options...]   headless run of the game
#   scripts/poromina.sh test                         every test, a short run of every benchmark, the install check, then a short fuzz run
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
  libsqlite3-dev libssl-dev libcurl4-openssl-dev libasio-dev libcpp-httplib-dev
  libtomlplusplus-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-image-dev libfontconfig-dev fonts-noto-cjk fontconfig
  libhiredis-dev redis-server xvfb python3-pil sox stress-ng libwebsocketpp-dev
)

install_missing_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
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
  play) shift; install_missing_packages; play "$@" ;;
  test) install_missing_packages; run_tests ;;
  *) echo "usage: scripts/poromina.sh play [options] | test" >&2; exit 2 ;;
esac
