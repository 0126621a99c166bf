#!/usr/bin/env bash
# Rebuilds the seed corpora under fuzz/corpus/<target>/ from the example decks
# and the test fixtures (the end-to-end cases and the CIF-converter decks).
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/corpus
rm -rf "$out"
mkdir -p "$out"/{deck,free,fixed,cad4_blocks,cad4_list,beamline_blocks,beamline_list,neutron_list}

n=0
for d in examples/*.deck tests/e2e/*/deck tests/cifdeck/*.deck; do
  [ -f "$d" ] || continue
  n=$((n + 1))
  cp "$d" "$out/deck/$(printf '%02d' $n)-$(basename "$(dirname "$d")")-$(basename "$d")"
done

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
echo "seed corpora written to $out"
