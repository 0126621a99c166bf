#!/usr/bin/env bash
# korva-plan's window search over MPI on the lysozyme-size deck, in one run:
# one rank with all CPUs of the affinity mask against three ranks with a
# third of them each (mpirun --map-by slot:PE=n), on the same sample of the
# reflections to 3 A, each twice in turn (the best counts), and the same
# output from both.
#   bench/plan_mpi.sh [BUILD_DIR] [SAMPLE]     (a build with -DKORVA_MPI=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
sample="${2:-150}"
cpus="$(nproc)"
third=$((cpus / 3))
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp bench/decks/lysozyme.deck "$work/"
"$build/bench/korva_plan_windows" --sample "$sample" --threshold 1% --list "$work/hkl.txt"
n="$(wc -l < "$work/hkl.txt")"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
plan=("$build/korva-plan" windows lysozyme.deck --hkl-file hkl.txt --threshold 1%)
best1=1e9 best3=1e9
for round in 1 2; do
  for ranks in 1 3; do
    if [ "$ranks" -eq 1 ]; then
      mpi=(mpirun -n 1 --bind-to none)
    else
      mpi=(mpirun -n 3 --map-by "slot:PE=$third" --bind-to core)
    fi
    start="$(date +%s.%N)"
    (cd "$work" && "${mpi[@]}" "${plan[@]}" --results "r$ranks.json" > "r$ranks.lst")
    t="$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')"
    echo "round $round: $ranks rank(s): $t s"
    if [ "$ranks" -eq 1 ]; then best1="$(awk -v a="$t" -v b="$best1" 'BEGIN { print (a < b ? a : b) }')"; fi
    if [ "$ranks" -eq 3 ]; then best3="$(awk -v a="$t" -v b="$best3" 'BEGIN { print (a < b ? a : b) }')"; fi
  done
done
cmp "$work/r1.json" "$work/r3.json" && cmp "$work/r1.lst" "$work/r3.lst"
awk -v n="$n" -v c="$cpus" -v t="$third" -v a="$best1" -v b="$best3" 'BEGIN {
  printf "%d reflections, %d CPUs: 1 rank x %d CPUs %.2f s (%.3f reflections/s), 3 ranks x %d CPUs %.2f s (%.3f reflections/s); 3 ranks / 1 rank: %.3f; the same output\n", n, c, c, a, n / a, t, b, n / b, a / b }'
