#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each in turn.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...] [-LIBFUZZER_FLAG...]
#   scripts/fuzz.sh --smoke            a few seconds each, for CI
#
# SECONDS is the time per target (default 60). TARGET names limit the run (sysex, ini,
# midi_input, spreadsheet, index, handover; with or without the fuzz_ prefix). Flags starting
# with "-" go to libFuzzer as they are, e.g. -runs=100000 (whichever limit comes first ends the
# run) or -fork=2 (one worker per core; the count is then fork mode's running total). Each
# target works on its own copy of its seeds in build-fuzz/corpus-TARGET, which grows from run
# to run; whatever it finds goes to build-fuzz/findings/. The exit status is non-zero when any
# target found something.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

build_dir=build-fuzz
all_targets=(sysex ini midi_input spreadsheet index handover)
seconds=60
targets=()
flags=()
for arg in "$@"; do
  case "$arg" in
    --smoke) seconds=5 ;;
    -h | --help)
      sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    -*) flags+=("$arg") ;;
    *[!0-9]*) targets+=("${arg#fuzz_}") ;;
    *) seconds=$arg ;;
  esac
done
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  if [ ! -f "fuzz/fuzz_$t.cpp" ]; then
    echo "fuzz: no target '$t' (there are: ${all_targets[*]})" >&2
    exit 2
  fi
done

if ! command -v clang++-14 >/dev/null 2>&1 ||
  ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q 'install ok installed'; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "fuzz: clang-14 and libclang-rt-14-dev are missing and there is no sudo to install them" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "fuzz: installing clang-14 libclang-rt-14-dev"
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    clang-14 libclang-rt-14-dev
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVQX_BUILD_FUZZ=ON -DVQX_BUILD_TESTS=OFF -DVQX_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g" \
  >/dev/null
cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]/#/fuzz_}"

# A small quarantine, and shadow memory cleared in place rather than mapped anew: the library
# reads every file into a 1 MiB buffer, and the default settings spend most of a run on page
# faults for it. Use-after-free within an input is still caught.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:clear_shadow_mmap_threshold=1073741824:max_malloc_fill_size=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The fuzzers' own files and error log stay out of the user's folders, in memory where possible.
scratch_base=/dev/shm
[ -d "$scratch_base" ] && [ -w "$scratch_base" ] || scratch_base=$build_dir
scratch=$(mktemp -d "$scratch_base/vqx-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch

findings=$build_dir/findings
mkdir -p "$findings"
summary=()
failed=0
for t in "${targets[@]}"; do
  corpus=$build_dir/corpus-$t
  mkdir -p "$corpus"
  cp -r "fuzz/corpus/$t/." "$corpus/"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  log=$build_dir/fuzz_$t.log
  before=$(find "$findings" -name "$t-*" | wc -l)
  echo "== fuzz_$t for ${seconds}s (log: $log)"
  status=0
  "$build_dir/bin/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/$t-" "${dict[@]}" "${flags[@]}" "$corpus" >"$log" 2>&1 || status=$?
  found=$(($(find "$findings" -name "$t-*" | wc -l) - before))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  if [ -z "$runs" ]; then
    # Fork mode (-fork=N) prints no final statistics, only a running total per merged job:
    # "#59204: cov: 826 ft: 507 corp: 48 exec/s 2426 oom/timeout/crash: 0/0/0 time: 16s ...".
    fork_line=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -n 1 || true)
    runs=$(sed -n 's/^#\([0-9]*\): .*/\1/p' <<<"$fork_line")
    # Its exec/s is the last job's; the whole run's rate is the total over the time.
    seconds_run=$(sed -n 's/.* time: \([0-9]*\)s .*/\1/p' <<<"$fork_line")
    [ -n "$runs" ] && [ "${seconds_run:-0}" -gt 0 ] && rate=$((runs / seconds_run))
    # Each crash, timeout or running out of memory of a worker is a finding, whether or not
    # -ignore_crashes let the run go on.
    problems=$(sed -n 's/.* oom\/timeout\/crash: \([0-9]*\)\/\([0-9]*\)\/\([0-9]*\) .*/\1 \2 \3/p' <<<"$fork_line")
    for n in $problems; do [ "$n" -eq 0 ] || status=1; done
  fi
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    failed=1
    grep -E 'ERROR|broken:|SUMMARY|Test unit written' "$log" | head -n 20 || true
  fi
  summary+=("$(printf 'fuzz_%-12s executions %10s  exec/s %6s  crashes %d  exit %d' \
    "$t" "${runs:-?}" "${rate:-?}" "$found" "$status")")
done

echo
printf '%s\n' "${summary[@]}"
if [ "$failed" -ne 0 ]; then
  echo "fuzz: something was found; the inputs are in $findings, the output in $build_dir/fuzz_*.log"
fi
exit "$failed"
