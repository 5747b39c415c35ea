#!/usr/bin/env bash
# Runs the test suite again and again while stress-ng keeps the CPUs busy, to
# show that no test depends on how fast or how idle the machine is.
#
#   scripts/stress-test.sh [--runs N] [--hogs N] [--cpus LIST] [--jobs N] [--keep-going] [-- CTEST_ARGS...]
#
#   --runs N      suite runs (default 5)
#   --hogs N      stress-ng CPU hogs beside the suite (default: twice the CPUs used)
#   --cpus LIST   pin the suite and the hogs to these CPUs with taskset, e.g. 0,1
#   --jobs N      ctest jobs (default: the CPUs used)
#   --keep-going  go on after a failing run (default: stop at the first)
#
# Uses the asan build of scripts/poromina.sh test; builds it when missing.
# Each run's ctest output goes to build/stress/<start time>-<pid>/run-N.log, so
# several of these can run at once; a summary line per run goes to standard
# output. Exits non-zero when any run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
hogs=""
cpus=""
jobs=""
keep_going=0
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --hogs) hogs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --keep-going) keep_going=1; shift ;;
    --) shift; ctest_args=("$@"); break ;;
    *) sed -n '2,15p' "$0" >&2; exit 2 ;;
  esac
done

for tool in stress-ng ctest; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/poromina.sh test installs it)" >&2; exit 1; }
done

pin=()
if [ -n "$cpus" ]; then
  command -v taskset >/dev/null || { echo "taskset is not installed (util-linux)" >&2; exit 1; }
  pin=(taskset -c "$cpus")
fi
# nproc counts the CPUs this process may run on, so under taskset it gives the pinned count.
used_cpus=$("${pin[@]}" nproc)
hogs=${hogs:-$((2 * used_cpus))}
jobs=${jobs:-$used_cpus}

if [ ! -f build/asan/CTestTestfile.cmake ]; then
  cmake --preset asan
  cmake --build --preset asan -j "$used_cpus"
fi

logs="build/stress/$(date +%Y%m%d-%H%M%S)-$$"
mkdir -p "$logs"
stress_pid=""
stop_stress() {
  if [ -n "$stress_pid" ]; then
    kill "$stress_pid" 2>/dev/null || true
    wait "$stress_pid" 2>/dev/null || true
    stress_pid=""
  fi
}
trap stop_stress EXIT

echo "stress: $runs run(s), $hogs CPU hog(s), ctest -j $jobs${cpus:+, pinned to CPUs $cpus}; logs in $logs"
failed_runs=0
for ((run = 1; run <= runs; ++run)); do
  "${pin[@]}" stress-ng --cpu "$hogs" --timeout 0 --quiet &
  stress_pid=$!
  log="$logs/run-$run.log"
  started=$(date +%s)
  status=0
  "${pin[@]}" ctest --preset asan -j "$jobs" --timeout 300 "${ctest_args[@]}" >"$log" 2>&1 || status=$?
  took=$(($(date +%s) - started))
  stop_stress
  summary=$(grep -E "tests passed|tests failed" "$log" | tail -1 || true)
  echo "run $run: ${summary:-no summary (see $log)} in ${took} s (load $(cut -d' ' -f1-3 /proc/loadavg))"
  if [ "$status" -ne 0 ]; then
    failed_runs=$((failed_runs + 1))
    sed -n '/The following tests FAILED/,$p' "$log"
    [ "$keep_going" -eq 1 ] || break
  fi
done
echo "stress: $failed_runs failing run(s)"
[ "$failed_runs" -eq 0 ]
