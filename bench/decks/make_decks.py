#!/usr/bin/env python3
"""Writes the bench decks of korva into this directory.

small.deck         silicon 222, Cu K-alpha, -180..180 degrees, 20 steps per degree
medium.deck        a P 1 21/c 1 small-molecule crystal, 22 atoms, beta-ij input,
                   Cu K-alpha, 360 degrees, 10 steps per degree (written only when
                   --medium names no other P 1 21/c 1 deck to take it from)
large.deck         a 30 angstrom P 1 21/c 1 cell, 121 C/N/O atoms in the asymmetric
                   unit, u-ij input, Cu K-alpha, 360 degrees, 10 steps per degree
medium-2v.deck     medium with a doubled and the atoms duplicated to fill it
medium-2steps.deck medium with 20 steps per degree

The shapes of korva_estimate (bench/estimate_report.cpp), each a deck with one
thing changed:
tiny-lambda.deck   small at 0.0218 A (a free wavelength pair), an index box of
                   997^3 points
fine-steps.deck    medium with 2000 steps per degree
fit-steps.deck     examples/si200-cu.deck (its measured scan si200-cu.dat) with
                   10000 steps per degree

The molecules are synthetic but chemically sane: a six-ring of carbon atoms
(1.39 A) carrying two hydroxyl oxygens (1.36 A) and an N-formyl group (C-N
1.40 A, N-C 1.45 A, C=O 1.23 A), placed with random orientations so that no
two atoms of different molecules, symmetry images and lattice translations
included, come closer than 3.1 A.

Usage: python3 make_decks.py [--medium path/to/p21c.deck] [--seed N]
"""
import argparse
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))

# P 1 21/c 1, all four operators (for the distance check only; the deck
# names the group by its number).
OPS = [
    ((1, 1, 1), (0.0, 0.0, 0.0)),
    ((-1, 1, -1), (0.0, 0.5, 0.5)),
    ((-1, -1, -1), (0.0, 0.0, 0.0)),
    ((1, -1, 1), (0.0, 0.5, 0.5)),
]


def fragment():
    """Cartesian coordinates (angstrom) and elements of one molecule."""
    atoms = []
    ring = []
    for i in range(6):
        t = math.radians(60 * i)
        ring.append((1.39 * math.cos(t), 1.39 * math.sin(t), 0.0))
    atoms += [("C", p) for p in ring]

    def out(p, d):  # a substituent d angstrom radially outward of ring atom p
        r = math.hypot(p[0], p[1])
        return (p[0] * (r + d) / r, p[1] * (r + d) / r, 0.0)

    atoms.append(("O", out(ring[0], 1.36)))
    atoms.append(("O", out(ring[3], 1.36)))
    n = out(ring[1], 1.40)
    atoms.append(("N", n))
    # N-formyl: C 1.45 A from N at 120 degrees in the plane, O 1.23 A from that C.
    ux, uy = n[0] / math.hypot(n[0], n[1]), n[1] / math.hypot(n[0], n[1])
    c = (n[0] + 1.45 * (ux * 0.5 - uy * 0.866), n[1] + 1.45 * (uy * 0.5 + ux * 0.866), 0.0)
    atoms.append(("C", c))
    vx, vy = (c[0] - n[0]) / 1.45, (c[1] - n[1]) / 1.45
    o = (c[0] + 1.23 * (vx * 0.5 + vy * 0.866), c[1] + 1.23 * (vy * 0.5 - vx * 0.866), 0.0)
    atoms.append(("O", o))
    return atoms


def rotation(rng):
    q = [rng.gauss(0, 1) for _ in range(4)]
    s = math.sqrt(sum(x * x for x in q))
    w, x, y, z = (v / s for v in q)
    return [
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ]


class Cell:
    def __init__(self, a, b, c, beta):
        self.a, self.b, self.c, self.beta = a, b, c, beta
        br = math.radians(beta)
        self.cb, self.sb = math.cos(br), math.sin(br)
        # Reciprocal lengths of a monoclinic cell (alpha = gamma = 90).
        self.ast = 1.0 / (a * self.sb)
        self.bst = 1.0 / b
        self.cst = 1.0 / (c * self.sb)
        self.cos_betast = -self.cb

    def to_frac(self, p):
        x, y, z = p
        fz = z / (self.c * self.sb)
        fx = (x - fz * self.c * self.cb) / self.a
        return (fx, y / self.b, fz)

    def dist2(self, f, g):
        dx, dy, dz = f[0] - g[0], f[1] - g[1], f[2] - g[2]
        dx -= round(dx)
        dy -= round(dy)
        dz -= round(dz)
        best = 1e9
        for ix in (-1, 0, 1):
            for iz in (-1, 0, 1):
                ex, ez = dx + ix, dz + iz
                x = ex * self.a + ez * self.c * self.cb
                z = ez * self.c * self.sb
                best = min(best, x * x + (dy * self.b) ** 2 + z * z)
        return best


def images(f):
    out = []
    for (r, t) in OPS:
        out.append((r[0] * f[0] + t[0], r[1] * f[1] + t[1], r[2] * f[2] + t[2]))
    return out


def place(cell, nmol, rng, dmin=3.1):
    """nmol molecules in the asymmetric unit; returns [(element, frac)].
    Random sequential placement, started afresh when a molecule finds no room."""
    frag = fragment()
    for _ in range(200):
        placed = []  # fractional coordinates of all images of all placed atoms
        atoms = []
        tries = 0
        while len(atoms) < nmol * len(frag) and tries < 3000:
            tries += 1
            rot = rotation(rng)
            centre = (rng.random(), rng.random(), rng.random())
            mol = []
            for el, p in frag:
                q = [sum(rot[i][j] * p[j] for j in range(3)) for i in range(3)]
                f = cell.to_frac(q)
                mol.append((el, (f[0] + centre[0], f[1] + centre[1], f[2] + centre[2])))
            new_images = [g for _, f in mol for g in images(f)]
            # Contacts of the molecule with its own symmetry images count too.
            own = [g for _, f in mol for g in images(f)[1:]]
            ok = all(cell.dist2(f, g) >= dmin * dmin for _, f in mol for g in own)
            ok = ok and all(cell.dist2(g, h) >= dmin * dmin for g in new_images for h in placed)
            if ok:
                atoms += mol
                placed += new_images
                tries = 0
        if len(atoms) == nmol * len(frag):
            return atoms
    raise SystemExit("could not place the molecules; use a larger cell")


def beta_from_u(cell, u):
    """beta-ij = 2 pi^2 a_i* a_j* U_ij (cross terms undoubled)."""
    r = (cell.ast, cell.bst, cell.cst)
    k = 2 * math.pi ** 2
    return [k * r[0] * r[0] * u[0], k * r[1] * r[1] * u[1], k * r[2] * r[2] * u[2],
            k * r[0] * r[1] * u[3], k * r[0] * r[2] * u[4], k * r[1] * r[2] * u[5]]


def u_iso(cell, el, rng):
    """U-ij of an isotropic atom in the monoclinic cell (U13 = U cos beta*)."""
    u = {"C": 0.045, "N": 0.050, "O": 0.060}[el] * (0.9 + 0.2 * rng.random())
    return [u, u, u, 0.0, u * cell.cos_betast, 0.0]


TYPES = ["C", "N", "O"]


def write_p21c(path, title, ps, cell, atoms, uinput, hkl, zsw, drumin, rng):
    lines = [title, ps, f"{cell.a:.4f} {cell.b:.4f} {cell.c:.4f} 90. {cell.beta:.3f} 90.",
             "Cu K-alpha", "0.02 0.02 150. 5. 0.003",
             f"-180. 180. {zsw:.1f} 1 {real(drumin)} 0.", f"14 {len(atoms)} {len(TYPES)}"]
    for el in TYPES:
        lines.append(f"{el:<4}{0.0:10.4f}{0.0:10.4f}{1 if uinput else 0:1d}")
    for el, f in atoms:
        u = u_iso(cell, el, rng)
        b = u if uinput else beta_from_u(cell, u)
        fmt = "{:.5f}" if uinput else "{:.6f}"
        lines.append(f"{TYPES.index(el) + 1} 1.0 {f[0]:.5f} {f[1]:.5f} {f[2]:.5f} " +
                     " ".join(fmt.format(v) for v in b))
    lines.append(f"{hkl[0]} {hkl[1]} {hkl[2]} 0. 0. -5. 5.")
    with open(path, "w") as fh:
        fh.write("\n".join(lines) + "\n")


def tokens_after(lines, start, count):
    """The next `count` free-format values from line `start` on; returns them
    and the index of the line after the last one touched."""
    out, i = [], start
    while len(out) < count:
        out += lines[i].replace(",", " ").split()
        i += 1
    return out[:count], i


def parse_p21c(path):
    with open(path) as fh:
        lines = fh.read().splitlines()
    d = {"lines": lines}
    cellv, _ = tokens_after(lines, 2, 6)
    d["cell"] = [float(v) for v in cellv]
    scan, _ = tokens_after(lines, 5, 6)
    d["scan"] = scan
    head, i = tokens_after(lines, 6, 3)
    sgno, nat, ntyp = (int(v) for v in head)
    if sgno != 14:
        raise SystemExit(f"{path}: space group {sgno}, expected 14 (P 1 21/c 1)")
    d["types"] = lines[i:i + ntyp]
    d["uinput"] = len(d["types"][-1]) >= 25 and d["types"][-1][24] not in " 0"
    vals, j = tokens_after(lines, i + ntyp, 11 * nat)
    d["atoms"] = [vals[11 * k:11 * k + 11] for k in range(nat)]
    d["primary"], k = tokens_after(lines, j, 7)
    d["rest"] = lines[k:]
    return d


def write_parsed(path, d, title, ps, cell, scan, atoms, primary, ub):
    lines = [title, ps, " ".join(cell), d["lines"][3], " ".join(tokens_after(d["lines"], 3 + 1, 5)[0]),
             " ".join(scan), f"14 {len(atoms)} {len(d['types'])}"]
    lines += d["types"]
    lines += [" ".join(a) for a in atoms]
    lines.append(" ".join(primary))
    if ub:
        lines += [" ".join(ub[0:3]), " ".join(ub[3:6]), " ".join(ub[6:9])]
    with open(path, "w") as fh:
        fh.write("\n".join(lines) + "\n")


def real(v):
    """A real with a decimal point, as the deck's real fields are written."""
    t = f"{v:.7g}"
    return t if ("." in t or "e" in t) else t + "."


def variants(medium_path):
    """medium-2v.deck and medium-2steps.deck from the medium deck."""
    d = parse_p21c(medium_path)
    title = d["lines"][0].rstrip()
    ub = None
    if len(d["rest"]) >= 1:
        try:
            vals, _ = tokens_after(d["rest"], 0, 9)
            [float(v) for v in vals]
            ub = vals
        except (IndexError, ValueError):
            ub = None
    cell = [real(float(v)) for v in d["cell"]]
    scan = list(d["scan"])
    scan[2] = real(2 * float(scan[2]))
    write_parsed(os.path.join(HERE, "medium-2steps.deck"), d, (title + " (steps doubled)")[:80],
                 "medium-2steps.ps", cell, scan, d["atoms"], d["primary"], ub)

    # a doubled: x -> x/2 and x/2 + 1/2; a* halves, so beta11 / 4 and beta12,
    # beta13 / 2 (u-ij stay); the primary h doubles; the first column of UB halves.
    cell2 = list(cell)
    cell2[0] = real(2 * float(cell[0]))
    atoms2 = []
    for shift in (0.0, 0.5):
        for a in d["atoms"]:
            b = [float(v) for v in a[5:11]]
            if not d["uinput"]:
                b = [b[0] / 4, b[1], b[2], b[3] / 2, b[4] / 2, b[5]]
            atoms2.append([a[0], a[1], f"{float(a[2]) / 2 + shift:.6f}", a[3], a[4]] +
                          [real(v) for v in b])
    prim = list(d["primary"])
    prim[0] = str(2 * int(prim[0]))
    ub2 = None
    if ub:
        ub2 = [real(float(v) / 2) if i % 3 == 0 else v for i, v in enumerate(ub)]
    write_parsed(os.path.join(HERE, "medium-2v.deck"), d, (title + " (a doubled)")[:80],
                 "medium-2v.ps", cell2, d["scan"], atoms2, prim, ub2)


def changed(source, path, replaced):
    """The deck `source` with the lines numbered (from 1) in `replaced`
    replaced, written to `path`."""
    with open(source) as fh:
        lines = fh.read().splitlines()
    for n, text in replaced.items():
        lines[n - 1] = text
    with open(path, "w") as fh:
        fh.write("\n".join(lines) + "\n")


def shapes(medium_path):
    """The decks of korva_estimate's shapes."""
    examples = os.path.join(HERE, "..", "..", "examples")
    changed(os.path.join(examples, "si222-cu.deck"), os.path.join(HERE, "tiny-lambda.deck"), {
        1: "Silicon 222 at 0.0218 A, a free wavelength pair: a 997^3 index box (bench)",
        2: "tiny-lambda.ps",
        4: "0.0218 0.0003 1.0 0.02185 0.0003 0.5"})
    with open(medium_path) as fh:
        scan = fh.read().splitlines()[5].split()
    scan[2] = "2000."
    changed(medium_path, os.path.join(HERE, "fine-steps.deck"), {
        1: "Paracetamol methanol solvate 0 3 0, Cu K-alpha, 2000 steps per degree (bench)",
        2: "fine-steps.ps",
        6: " ".join(scan)})
    changed(os.path.join(examples, "si200-cu.deck"), os.path.join(HERE, "fit-steps.deck"), {
        1: "Silicon 200, Cu K-alpha, its measured scan at 10000 steps per degree (bench)",
        2: "fit-steps.ps",
        6: "20. 50. 10000. 1 1.0 0."})


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--medium", help="a P 1 21/c 1 deck to take the medium deck from")
    ap.add_argument("--seed", type=int, default=8)
    # The listing threshold drumin: at most 600 listed events per pass, and
    # one hundredth of it for the profile, so that thousands of solutions
    # enter the profile.
    ap.add_argument("--medium-drumin", type=float, default=0.2)
    args = ap.parse_args()
    rng = random.Random(args.seed)

    with open(os.path.join(HERE, "..", "..", "examples", "si222-cu.deck")) as fh:
        si = fh.read().splitlines()
    si[1] = "small.ps"
    si[5] = "-180. 180. 20. 1 1.0 0."
    with open(os.path.join(HERE, "small.deck"), "w") as fh:
        fh.write("\n".join(si) + "\n")

    medium = os.path.join(HERE, "medium.deck")
    if args.medium:
        d = parse_p21c(args.medium)
        lines = list(d["lines"])
        lines[1] = "medium.ps"
        scan = list(d["scan"])
        scan[0:3] = ["-180.", "180.", "10."]
        scan[4] = real(args.medium_drumin)
        # Line 6 is one free read: replace it whole (it is one text line in
        # every deck written by hand or by korva-deck).
        lines[5] = " ".join(scan)
        # No measured-data file in the bench: keep the deck up to line 11.
        n_keep = len(lines) - len(d["rest"]) + (3 if len(d["rest"]) >= 3 else 0)
        with open(medium, "w") as fh:
            fh.write("\n".join(lines[:n_keep]) + "\n")
    else:
        cell = Cell(11.512, 13.237, 15.904, 103.27)
        atoms = place(cell, 2, rng)
        write_p21c(medium, "P 1 21/c 1 small-molecule crystal, 22 atoms, Cu K-alpha (bench)",
                   "medium.ps", cell, atoms, False, (0, 3, 0), 10.0, args.medium_drumin, rng)

    large = Cell(29.47, 30.52, 31.06, 95.12)
    atoms = place(large, 11, rng)
    write_p21c(os.path.join(HERE, "large.deck"),
               "P 1 21/c 1, 30 A cell, 121 C/N/O atoms, Cu K-alpha (bench)", "large.ps", large,
               atoms, True, (0, 5, 0), 10.0, 0.01, rng)
    variants(medium)
    shapes(medium)


if __name__ == "__main__":
    main()
