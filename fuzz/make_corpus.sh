#!/usr/bin/env bash
# Rebuilds the seed corpora under fuzz/corpus/<target>/ from the example decks
# and the test fixtures (the end-to-end cases, the CIF-converter's CIFs and
# decks); the checkpoint seeds are written by fuzz_checkpoint_seeds, built in
# build-fuzz (or $KORVA_FUZZ_BUILD) when needed. The folders of the
# measured-data forms keep the inputs of earlier findings put there by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
out=fuzz/corpus
build="${KORVA_FUZZ_BUILD:-$root/build-fuzz}"
for t in deck run free fixed hkl_list checkpoint plan_command cif; do rm -rf "${out:?}/$t"; done
mkdir -p "$out"/{deck,run,free,fixed,cad4_blocks,cad4_list,beamline_blocks,beamline_list,neutron_list}
mkdir -p "$out"/{hkl_list,checkpoint,plan_command,cif}

n=0
for d in examples/*.deck tests/e2e/*/deck tests/cifdeck/*.deck; do
  [ -f "$d" ] || continue
  n=$((n + 1))
  cp "$d" "$out/deck/$(printf '%02d' $n)-$(basename "$(dirname "$d")")-$(basename "$d")"
done

# The whole program: the decks of the five measured-data forms as tiny runs,
# the crystal two equal atoms at 0 0 0 and 1/2 1/2 1/2 in P1 (h + k + l odd
# absent), a long wavelength (a free pair at Cr K-alpha, a synchrotron beam
# of 2.5 A, neutrons of 2.4 A) and psi from -2 to 2 degrees. The beamline's
# list is the target's si222-beam.obs.
for c in cad4-blocks cad4-list beamline-blocks beamline-list neutron-list; do
  sed -e 's/^-5\. 5\. 10\. 1 1\.0 0\./-2. 2. 10. 1 1.0 0./' -e 's/^227 1 1$/1 2 1/' \
      -e 's/^1 0\.0416667 0\.125 0\.125 0\.125 \(.*\)$/1 1. 0. 0. 0. \1\n1 1. 0.5 0.5 0.5 \1/' \
      -e 's/^Cu K-alpha$/2.28970 0.0003 1. 2.29361 0.0004 0.5/' \
      -e 's/^1  1\.275  5\.4309 1 1 1  59\.$/1  2.5  5.4309 1 1 1  59./' \
      -e 's/^3 1\.0 0\.01$/3 2.4 0.01/' -e '1s/$/, tiny run/' tests/e2e/$c/deck > "$out/run/$c"
done
sed -i 's/^si222\.obs$/si222-beam.obs/' "$out/run/beamline-list"

cp tests/e2e/cad4-blocks/input.si222.dat "$out/cad4_blocks/si222.dat"
cp tests/e2e/cad4-list/input.si222.obs "$out/cad4_list/si222.obs"
cp tests/e2e/beamline-blocks/input.si222.fio "$out/beamline_blocks/si222.fio"
cp tests/e2e/beamline-list/input.si222.obs "$out/beamline_list/si222.obs"
cp tests/e2e/neutron-list/input.si222.neu "$out/neutron_list/si222.neu"
# The measured-data files of the examples, by form.
for f in examples/*.dat; do [ -f "$f" ] && cp "$f" "$out/cad4_blocks/"; done
for f in examples/*.fio; do [ -f "$f" ] && cp "$f" "$out/beamline_blocks/"; done
for f in examples/*.neu; do [ -f "$f" ] && cp "$f" "$out/neutron_list/"; done

# Free format: two header bytes (list length - 1 in the low four bits of the
# first, integer mask in the second and in the high four bits of the first)
# followed by deck lines of that shape.
free() {  # name, byte0 (octal), byte1 (octal), text
  printf "\\$2\\$3%s" "$4" > "$out/free/$1"
}
free line3 005 000 $'5.4309 5.4309 5.4309 90. 90. 90.\n'
free line5 004 000 $'0.02 0.02 150. 5. 0.003\n'
free line6 005 010 $'-180. 180. 20. 1 1.0 0.\n'
free line7 002 007 $'227 1 1\n'
free line9 012 000 $'1 0.0416667 0.125 0.125\n 0.125 0.0039 0.0039 0.0039 0. 0. 0.\n'
free line10 006 007 $'2 2 2 0. 0. -5. 5.\n'
free ub 010 000 $'0.184132 0. 0.\n0. 0.184132 0.\n0. 0. 0.184132\n'
free line7a 017 377 $'1 2\n0. 1 0 0  0. 0 1 0  0. 0 0 1\n0.5 -1 0 0  0.5 0 -1 0  0.5 0 0 -1\n'
free synchrotron 006 031 $'1  1.275  5.4309 1 1 1  59.\n'
free forms 007 000 $'3*1.5, ,2*, 1.5-3 1.0d2 7.e+1 /\n'
free obs 005 007 $'2 2 2 28.805 -5.0 11.5\n2 2 2 28.805 -2.5 14.0\n'

# Fixed format: one byte choosing the layout, then records.
fixed() {  # name, byte (octal), file of records
  { printf "\\$2"; cat; } > "$out/fixed/$1"
}
printf 'Siv     0.        0.        0\nFe     -1.1336    3.1974 1\n' | fixed symbol-xray 000
printf 'Siv     4.1491          0\nPo      0.              1\n' | fixed symbol-neutron 001
sed -n 5p tests/e2e/cad4-blocks/input.si222.dat | fixed cad4-theta 002
sed -n 6,7p tests/e2e/cad4-blocks/input.si222.dat | fixed cad4-profile 003
sed -n 4p tests/e2e/cad4-blocks/input.si222.dat | fixed cad4-key 004
grep -m 3 '2    2    2' tests/e2e/cad4-blocks/input.si222.dat | fixed cad4-primary 005 || true
sed -n 4p tests/e2e/cad4-blocks/input.si222.dat | fixed cad4-other 006
sed -n 6p tests/e2e/beamline-blocks/input.si222.fio | fixed beamline-norm 007
printf 'si222.dat\n' | fixed name 010
printf '  12  -3.25  0.1234E+05text\n   -0.5E-3 1.5+2  x\n' | fixed general 011
printf '  1  2\n   3.5\n' | fixed two-records 012
printf '   12.   1.2 12345 1.5e10\n' | fixed decimals 013

# korva-plan's reflection list: a list, one with comments, CR-LF line ends
# and a control character, and one line longer than a record may be.
printf '2 2 2\n1 1 1\n2 0 0\n' > "$out/hkl_list/plain"
printf '# reflections\n\n  2 2 2   # the primary\r\n-1 1 3\t\n\0334 0 0\n' > "$out/hkl_list/comments"
{ printf '1 1 1 '; head -c 70000 /dev/zero | tr '\0' ' '; printf '\n'; } > "$out/hkl_list/long-line"

# korva-plan's command line: words each ended by a NUL byte.
plan() {  # name, words...
  local name="$1"
  shift
  printf '%s\0' "$@" > "$out/plan_command/$name"
}
plan map-energy map plan.deck --energy 7:9:20
plan map-wavelength map plan.deck --wavelength 1.5:1.6:4 --psi -30:30 --at 1.55 --threshold 5%
plan map-hkl map plan.deck --energy 8:8.1 --hkl 1 1 1 --max-points 10 --threshold 0.5
plan map-neutron map plan.deck --radiation '3 1.0 0.01' --energy 80:90:5
plan map-wide-band map plan.deck --energy 1e-9:1e9:10
plan windows-list windows plan.deck --hkl-file list.hkl --width 1 --threshold 2%
plan windows-dmin windows plan.deck --dmin 2.5 --threshold 10
plan help map --help
plan mistyped mapp plan.deck

# korva-deck's CIF: the test CIFs, each after the byte that chooses the
# radiation and the setting (cif_fuzz.cpp).
for f in tests/cifdeck/*.cif; do
  [ -f "$f" ] || continue
  { printf '\000'; cat "$f"; } > "$out/cif/$(basename "$f" .cif)"
done
{ printf '\002'; cat tests/cifdeck/nacl.cif; } > "$out/cif/nacl-neutron"
{ printf '\004'; cat tests/cifdeck/si-origin1.cif; } > "$out/cif/si-origin1-table"

# korva-plan's checkpoint: written by the program's own checkpoint and codec.
if [ ! -x "$build/fuzz/fuzz_checkpoint_seeds" ]; then
  if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DKORVA_FUZZ=ON \
      -DBUILD_TESTING=OFF -DKORVA_BENCHMARKS=OFF > /dev/null
  fi
  cmake --build "$build" --target fuzz_checkpoint_seeds > /dev/null
fi
scratch="$(mktemp -d)"
(cd "$scratch" && "$build/fuzz/fuzz_checkpoint_seeds" "$root/$out/checkpoint")
rm -rf "$scratch"
echo "seed corpora written to $out"
