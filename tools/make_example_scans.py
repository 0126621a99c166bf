#!/usr/bin/env python3
"""Make synthetic measured-data files for the example decks.

The measured scans shipped with the examples in examples/ are synthetic: this script takes the
calculated psi scan of a run (the profile file, ending .cal) and turns it into a file of the form
that one of the three measured-data readers of korva accepts:

  cad4      CAD-4 diffractometer blocks (ten-line blocks with a 96-step omega profile)
  beamline  synchrotron beamline blocks (header lines, detector, monitor and a third array)
  neutron   neutron list (h k l theta psi intensity, one record a line)

The measured primary scan is the calculated one plus a flat background, with counting noise
(Poisson deviates from a generator with a fixed seed), written on every k-th point of the
calculated grid in a chosen psi window. A few reference reflections are written with integrated
intensities such that the incident intensity the program derives from them equals a target i0
(by default the program's default i0 of the deck's radiation, the one the .cal was calculated
with), so that the derived scale and the synthetic scan agree.

The reflectivity of a reference reflection (extinction, absorption, block factor) is taken from
the listing of a korva run that read a file with the same reference reflections. So a file is
made in two passes:

  1. korva < deck-without-measured-file      -> scan.cal (calculated scan)
  2. make_example_scans.py ... --cal scan.cal --out scan.dat            (references provisional)
  3. korva < deck                            -> listing.lst (reference lines with reflectivity)
  4. make_example_scans.py ... --cal scan.cal --out scan.dat --listing listing.lst

Pass 4 writes the same scan (same seed) and the reference intensities that give the target i0.
Only the Python 3 standard library is used.
"""

import argparse
import math
import os
import random
import re
import sys

# Laboratory tubes: first wavelength, tube constant m, attenuator factor fa, default i0.
TUBES = {
    "Cu": (1.540598, 0.89423, 12.179, 2e9),
    "Mo": (0.7093, 0.97749, 16.68, 2e9),
    "Ag": (0.55942, 0.986, 13.95, 2e9),
}
R_E = 2.817938  # classical electron radius in fm, as in the program's fscale


def free_values(lines, pos, count):
    """Free-format read of count values starting at text line pos; returns (values, next pos)."""
    values = []
    while len(values) < count:
        values += [v for v in re.split(r"[,\s]+", lines[pos].strip()) if v]
        pos += 1
    return values[:count], pos


def read_deck(path):
    """The deck values the generator needs: cell, radiation, crystal radius, scan, primary."""
    lines = open(path).read().splitlines()
    d = {}
    d["cell"] = [float(v) for v in free_values(lines, 2, 6)[0]]
    rad = lines[3]
    if rad[:2] in TUBES:
        d["radtype"] = 0
        d["lam"], d["m"], d["fa"], d["i0"] = TUBES[rad[:2]]
    else:
        v = rad.split()
        d["radtype"] = int(v[0]) if rad[:2] in ("1 ", "2 ", "3 ") else 0
        d["lam"] = float(v[0 if d["radtype"] == 0 else 1])
        d["m"], d["fa"] = 1.0, 1.0
        if d["radtype"] in (1, 2):
            d["i0"] = 1.1e10 if abs(d["lam"] - 1.275) < 1e-6 else 1e10
        elif d["radtype"] == 3:
            d["i0"] = 1e12
        else:
            d["i0"] = 2e9
    beam, _ = free_values(lines, 4, 5)
    d["R"] = float(beam[2]) * 1e-4  # cm
    scan, _ = free_values(lines, 5, 6)
    d["psia"], d["psie"], d["zsw"] = float(scan[0]), float(scan[1]), abs(float(scan[2]))
    (sgno, nat, ntyp), pos = free_values(lines, 6, 3)
    sgno, nat, ntyp = int(sgno), int(nat), int(ntyp)
    if sgno >= 231:
        head, _ = free_values(lines, pos, 2)
        _, pos = free_values(lines, pos, 2 + 12 * int(head[1]))
    pos += ntyp
    for _ in range(nat):
        _, pos = free_values(lines, pos, 11)
    prim, _ = free_values(lines, pos, 7)
    d["hkl"] = tuple(int(v) for v in prim[:3])
    d["psiia"], d["psiie"] = float(prim[5]), float(prim[6])
    return d


def metric(cell):
    """Cell volume and the reciprocal metric tensor of the direct cell constants."""
    a, b, c = cell[:3]
    ca, cb, cg = (math.cos(math.radians(x)) for x in cell[3:])
    g = [[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca],
         [a * c * cb, b * c * ca, c * c]]
    det = (g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
           g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
           g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]))
    inv = [[0.0] * 3 for _ in range(3)]
    for i in range(3):
        for j in range(3):
            r = [k for k in range(3) if k != j]
            s = [k for k in range(3) if k != i]
            minor = g[r[0]][s[0]] * g[r[1]][s[1]] - g[r[0]][s[1]] * g[r[1]][s[0]]
            inv[i][j] = (-1) ** (i + j) * minor / det
    return math.sqrt(det), inv


def theta_of(d, hkl):
    _, gs = metric(d["cell"])
    q2 = sum(hkl[i] * gs[i][j] * hkl[j] for i in range(3) for j in range(3))
    return math.degrees(math.asin(d["lam"] * math.sqrt(q2) / 2))


def read_cal(path):
    grid = []
    for line in open(path):
        if line.strip():
            grid.append((float(line[:10]), float(line[10:30])))
    return grid


def poisson(rng, mean):
    if mean <= 0:
        return 0
    if mean < 30:
        limit, k, p = math.exp(-mean), 0, 1.0
        while True:
            p *= rng.random()
            if p <= limit:
                return k
            k += 1
    return max(0, int(round(rng.gauss(mean, math.sqrt(mean)))))


def read_reference_lines(path, refs):
    """Columns of the reference lines in a korva listing: fc, A* column, t-ext, keyed by hkl."""
    found = {}
    for line in open(path):
        f = line.split()
        if len(f) < 12 or not all(re.fullmatch(r"-?\d+", x) for x in f[:3]):
            continue
        hkl = tuple(int(x) for x in f[:3])
        if hkl in refs and hkl not in found:
            try:
                found[hkl] = {"F": float(f[5]), "Acol": float(f[6]), "text": float(f[-2])}
            except ValueError:
                pass
    return found


def reference_intensity(d, form, hkl, theta, pol, cols, i0):
    """Integrated intensity Iw that makes the program's i0 estimate of this reflection equal i0."""
    if cols is None:
        return None
    vol, _ = metric(d["cell"])
    fscale = d["lam"] * R_E * 1000 / vol
    th = math.radians(theta)
    c2 = math.cos(2 * th)
    lorentz = 1 / math.sin(2 * th)
    if form == "cad4":
        p = (c2 * c2 + d["m"]) / (1 + d["m"])
    elif form == "beamline":
        p = ((1 + pol) + (1 - pol) * c2 * c2) * 0.5
    else:
        p = 1.0
    ext_len = 1 / (cols["F"] * fscale * math.sqrt(p))
    q_y = d["lam"] * 1e-8 * lorentz * (cols["text"] * 1e-4) / ext_len**2
    flux = i0 * math.pi * d["R"] ** 2
    if form == "neutron":
        return flux * q_y * 57.29578
    iw = flux * q_y * 57.29578 * cols["Acol"]  # the A* column prints 1/A*
    return iw * 1.5 if form == "cad4" else iw


def scan_points(d, grid, args):
    lo = args.psi_from if args.psi_from is not None else d["psia"]
    hi = args.psi_to if args.psi_to is not None else d["psie"]
    pts = [(psi, ic) for i, (psi, ic) in enumerate(grid) if i % args.every == 0]
    return [(psi, ic) for psi, ic in pts if lo - 1e-6 <= psi <= hi + 1e-6]


def omega_profile(rng, total, bg_step, n=96, width=6.0):
    """96 step counts: flat background plus a Gaussian peak holding `total` counts, with noise."""
    centre = (n + 1) / 2
    w = [math.exp(-0.5 * ((i + 1 - centre) / width) ** 2) for i in range(n)]
    sw = sum(w)
    return [poisson(rng, bg_step + total * wi / sw) for wi in w]


def cad4_block(hkl, flag, psi, n, b1, p, b2, theta, steps):
    if psi is None:  # reference reflection
        head = "%10s%5d%5d%5d %1s   **%8s%3d%6d%7d%6d" % ("", hkl[0], hkl[1], hkl[2], flag,
                                                          "", n, b1, p, b2)
    else:
        head = "%10s%5d%5d%5d %1s   **%7.2f%4d%6d%7d%6d" % ("", hkl[0], hkl[1], hkl[2], flag,
                                                           psi, n, b1, p, b2)
    out = [head, "%10s%8.3f" % ("", theta)]
    for r in range(8):
        row = steps[12 * r:12 * r + 12]
        groups = ["".join("%4d" % v for v in row[3 * g:3 * g + 3]) for g in range(4)]
        out.append(" " * 11 + " ".join(groups))
    return out


def make_cad4(d, args, pts, rng, refs, cols):
    fa = d["fa"]
    ref_rng = random.Random(args.seed + 1000)  # the scan noise does not depend on the references
    source = os.path.basename(args.cal)
    out = ["CAD-4 psi scan (synthetic, made by tools/make_example_scans.py from %s)" % source,
           "reference reflections, then the psi scan of %d %d %d" % d["hkl"], ""]
    for hkl in refs:
        theta = theta_of(d, hkl)
        iw = reference_intensity(d, "cad4", hkl, theta, 0, cols.get(hkl), d["i0"] * args.i0_factor)
        if iw is None:
            iw = 1000.0
        n = 4
        b1 = poisson(ref_rng, 30 * args.background)
        b2 = poisson(ref_rng, 30 * args.background)
        p = int(round(iw * 60 * n / 16.48)) + 2 * (b1 + b2)
        if p > 500000:  # attenuator in the beam
            n = -4
            b1, b2 = max(1, int(round(b1 / fa))), max(1, int(round(b2 / fa)))
            p = int(round(iw * 60 * 4 / (16.48 * fa))) + 2 * (b1 + b2)
        steps = omega_profile(ref_rng, p - 2 * (b1 + b2), 0.0)
        steps = [min(v, 9999) for v in steps]
        out += cad4_block(hkl, "I", None, n, b1, p, b2, theta, steps)
    theta = theta_of(d, d["hkl"])
    out.append("psi scan of the primary reflection")
    for psi, ic in pts:
        n = 4
        bg_step = args.background * 60 * n / (16.48 * 96)
        total = max(ic, 0.0) * 60 * n / 16.48
        if total / 15 > 9000:  # attenuator in the beam
            n = -4
            bg_step /= fa
            total /= fa
        steps = [min(v, 9999) for v in omega_profile(rng, total, bg_step)]
        out += cad4_block(d["hkl"], " ", psi, n, 0, 0, 0, theta, steps)
    out.append("end of data")
    return out


def make_neutron(d, args, pts, rng, refs, cols):
    out = []
    t = args.time
    for hkl in refs:
        theta = theta_of(d, hkl)
        iw = reference_intensity(d, "neutron", hkl, theta, 0, cols.get(hkl),
                                 d["i0"] * args.i0_factor)
        out.append("%d %d %d %.3f 0.0 %.1f" % (hkl + (theta, 1000.0 if iw is None else iw)))
    theta = theta_of(d, d["hkl"])
    for psi, ic in pts:
        gross = poisson(rng, (max(ic, 0.0) + args.background) * t)
        bg = poisson(rng, args.background * t)
        out.append("%d %d %d %.3f %.3f %.1f" % (d["hkl"] + (theta, psi, (gross - bg) / t)))
    return out


def beamline_block(hkl, inten, err, code, pol, tth, npts, ts, psi, v, arrays, primary):
    out = ["%4d%4d%4d%9.2f%9.2f%3d%8.3f%8.3f%8.3f%8.3f%8.3f%7d" %
           (hkl + (inten, err, code, pol, tth, tth / 2, 0.0, 0.0, 1))]
    psi_f = "%7.3f" % psi if primary else "%7.2f" % psi
    out.append("%20s%3d%5.1f%6.2f%s%8.3f%8.3f%8.3f%8.3f%7d" %
               ("", npts, 0.1, ts, psi_f, 0.0, v, 0.0, 0.0, 0))
    out.append("%8.1f%8.1f%8.1f" % (0.0, 0.0, 0.0))
    for arr in arrays:
        for r in range(0, npts, 10):
            out.append("".join("%8d" % x for x in arr[r:r + 10]))
    return out


def make_beamline(d, args, pts, rng, refs, cols):
    npts, ts, v, monitor, pol = 10, 1.0, 0.1, 50000, args.polarisation
    source = os.path.basename(args.cal)
    out = ["Beamline psi scan (synthetic, made by tools/make_example_scans.py from %s)" % source,
           ""]

    ref_rng = random.Random(args.seed + 1000)  # the scan noise does not depend on the references

    def arrays(gen, peak_counts, bg_per_point):
        prof = omega_profile(gen, peak_counts, bg_per_point, n=npts, width=1.5)
        mon = [poisson(gen, monitor) for _ in range(npts)]
        return [prof, mon, [0] * npts]

    for hkl in refs:
        theta = theta_of(d, hkl)
        iw = reference_intensity(d, "beamline", hkl, theta, pol, cols.get(hkl),
                                 d["i0"] * args.i0_factor)
        if iw is None:
            iw = 10000.0
        out += beamline_block(hkl, iw, math.sqrt(iw), 0, pol, 2 * theta, npts, ts, 0.0, v,
                              arrays(ref_rng, iw * ts, args.background / (v * npts)), False)
    theta = theta_of(d, d["hkl"])
    for psi, ic in pts:
        gross = poisson(rng, (max(ic, 0.0) + args.background) * args.time)
        bg = poisson(rng, args.background * args.time)
        inten = (gross - bg) / args.time
        err = math.sqrt(gross + bg) / args.time
        out += beamline_block(d["hkl"], inten, err, 0, pol, 2 * theta, npts, ts, psi, v,
                              arrays(rng, max(ic, 0.0) * ts, args.background / (v * npts)), True)
    out.append("end of scan")
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--form", required=True, choices=("cad4", "beamline", "neutron"))
    ap.add_argument("--deck", required=True, help="the deck the .cal was calculated from")
    ap.add_argument("--cal", required=True, help="calculated profile file of the run")
    ap.add_argument("--out", required=True, help="measured-data file to write")
    ap.add_argument("--refs", required=True, help='reference reflections, e.g. "1 1 1; 2 2 0"')
    ap.add_argument("--listing", help="listing of a run with these references (second pass)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--every", type=int, default=1, help="use every k-th point of the grid")
    ap.add_argument("--psi-from", type=float)
    ap.add_argument("--psi-to", type=float)
    ap.add_argument("--background", type=float, default=2.0, help="background, counts/s")
    ap.add_argument("--time", type=float, default=10.0, help="counting time per psi point, s")
    ap.add_argument("--polarisation", type=float, default=0.95, help="beamline P")
    ap.add_argument("--i0-factor", type=float, default=1.0,
                    help="target i0 as a multiple of the radiation's default i0")
    args = ap.parse_args()

    d = read_deck(args.deck)
    refs = [tuple(int(x) for x in r.split()) for r in args.refs.split(";") if r.strip()]
    cols = read_reference_lines(args.listing, set(refs)) if args.listing else {}
    if args.listing and len(cols) != len(refs):
        sys.exit("listing %s lacks reference lines for %s" %
                 (args.listing, [r for r in refs if r not in cols]))
    rng = random.Random(args.seed)
    pts = scan_points(d, read_cal(args.cal), args)
    maker = {"cad4": make_cad4, "beamline": make_beamline, "neutron": make_neutron}[args.form]
    with open(args.out, "w") as f:
        f.write("\n".join(maker(d, args, pts, rng, refs, cols)) + "\n")


if __name__ == "__main__":
    main()
