#!/usr/bin/env bash
# Runs one fuzz target for a given time:
#   fuzz/run.sh <target> <seconds> [extra libFuzzer options]
# <target>: deck, run, free, fixed, cad4_blocks, cad4_list, beamline_blocks,
# beamline_list, neutron_list, hkl_list, checkpoint, plan_command, cif, or
# "all" (every target in turn).
# Builds the targets in build-fuzz (or $KORVA_FUZZ_BUILD) with clang first.
# New inputs go to <build>/corpus/<target> (with KORVA_FUZZ_FRESH=1 to a
# folder of the run, removed after it: a run from the seeds alone, as the
# smoke of .ci/sanitize has it); the committed seeds in fuzz/corpus/<target>
# are only read. A crash is written to <build>/findings/<target>/ and makes
# the script fail.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(dirname "$here")"
build="${KORVA_FUZZ_BUILD:-$src/build-fuzz}"
targets=(deck run free fixed cad4_blocks cad4_list beamline_blocks beamline_list neutron_list
         hkl_list checkpoint plan_command cif)

if [ $# -lt 2 ]; then
  echo "usage: $0 <target|all> <seconds> [libFuzzer options]" >&2
  echo "targets: ${targets[*]}" >&2
  exit 2
fi
target="$1"
seconds="$2"
shift 2

if [ "$target" = all ]; then
  for t in "${targets[@]}"; do "$0" "$t" "$seconds" "$@"; done
  exit 0
fi
case " ${targets[*]} " in
  *" $target "*) ;;
  *) echo "unknown target $target (one of: ${targets[*]})" >&2; exit 2 ;;
esac

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DKORVA_FUZZ=ON \
    -DBUILD_TESTING=OFF -DKORVA_BENCHMARKS=OFF > /dev/null
fi
# (one build at a time: several targets may be started together)
if ! flock "$build/.build-lock" cmake --build "$build" --target "fuzz_$target" \
    > "$build/fuzz-build-$target.log" 2>&1; then
  if [ -x "$build/fuzz/fuzz_$target" ]; then
    echo "the build failed (see $build/fuzz-build-$target.log); running the existing fuzz_$target" >&2
  else
    cat "$build/fuzz-build-$target.log" >&2
    exit 1
  fi
fi

findings="$build/findings/$target"
mkdir -p "$findings"
# -timeout: a single input running longer than this counts as a hang.
# -rss_limit_mb: memory beyond this counts as a finding.
# The event search runs on as many threads as the process may use CPUs;
# KORVA_FUZZ_CPU=<n> pins the fuzzer to CPU n (one thread, and a fair share of
# a shared machine).
# -max_len: inputs up to 64 KiB; a reflection list beyond a record's 64 KiB;
# a measured-data file up to 8 KiB (a dozen blocks, a few hundred records:
# every record costs its reading and its reference reflection).
case "$target" in
  hkl_list) max_len=200000 ;;
  cad4_blocks | cad4_list | beamline_blocks | beamline_list | neutron_list) max_len=8192 ;;
  *) max_len=65536 ;;
esac
pin=()
if [ -n "${KORVA_FUZZ_CPU:-}" ]; then pin=(taskset -c "$KORVA_FUZZ_CPU"); fi
# The target's private folder goes into a folder of this run (in memory
# where there is /dev/shm), removed at the end, after a finding too.
shm=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then shm=/dev/shm; fi
scratch="$(mktemp -d "$shm/korva-fuzz-run.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
work="$build/corpus/$target"
if [ "${KORVA_FUZZ_FRESH:-}" = 1 ]; then work="$scratch/corpus"; fi
mkdir -p "$work" "$scratch/tmp"
echo "fuzz/run.sh: fuzz_$target, $seconds s" >&2
TMPDIR="$scratch/tmp" "${pin[@]}" "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 \
  -rss_limit_mb=4096 -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$findings/" "$@" \
  "$work" "$here/corpus/$target"
