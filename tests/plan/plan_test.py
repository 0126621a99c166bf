#!/usr/bin/env python3
"""korva-plan end to end, against korva's own listings of real decks.

- map: at the deck's own wavelength the crossings are the listing's events:
  every listed event of the first pass, with its psi, F, Ikorva, Iaufhe and
  FWHM to the printed digits (silicon 222 with Cu K-alpha; the synchrotron
  deck with its UB matrix and measured data);
- windows: each reported window of a reflection holds no event of korva's
  listing for that reflection at the threshold, and the windows are exactly
  what the listed positions leave free (the union of psi +- W taken here from
  the listing); forbidden silicon 222 with Cu K-alpha has no free window at a
  threshold below its weakest event with W of half its widest gap, one just
  below that W, and the listing's windows at a higher threshold; a listed
  reflection absent by the lattice centring is said to be so;
- map over the whole turn: at each example deck's own wavelength the
  crossings are every event of the listing's first pass (threshold 0, the
  turn listed in pieces), with the deck's psi folded from -180 and from 0;
- the estimate's sign: negative where the event takes (Iaufhe > Ikorva, every
  event of NaCl with neutrons), positive where it adds;
- neutron decks in meV (E = 81.804 meV A^2 / lambda^2) in every output;
- a map's document keeps each curve within its tolerances of every point
  of the CSV table, and of a budget the strongest curves; "done" comes after
  the outputs;
- one CPU and all CPUs give the same bytes; a run killed and resumed from its
  checkpoint says so and gives the bytes of a run through; the command line's
  and the deck's mistakes end with a word on standard error and the right
  status (2 with the usage for the command line's); an output never replaces
  an input.

usage: plan_test.py KORVA KORVA_PLAN SOURCE_DIR WORK_DIR
"""
import json
import os
import pathlib
import shutil
import signal
import struct
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from results_test import listing_events  # noqa: E402  (the listing's event lines)

KORVA, PLAN, SOURCE, WORK = sys.argv[1:5]
EXAMPLES = pathlib.Path(SOURCE) / "examples"


def f32(x):
    """x as the single-precision value it was."""
    return struct.unpack("f", struct.pack("f", x))[0]


def printed(x, decimals):
    """A float's text as the listing prints it (the float itself rounded)."""
    return f"{f32(x):.{decimals}f}"


def folder(name):
    d = pathlib.Path(WORK) / name
    shutil.rmtree(d, ignore_errors=True)
    d.mkdir(parents=True)
    for f in EXAMPLES.iterdir():
        if f.is_file():
            shutil.copy(f, d)
    return d


def run(cmd, cwd, status=0, cpus=None):
    if cpus is not None:
        cmd = ["taskset", "-c", cpus] + cmd
    r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, encoding="latin1")
    assert status is None or r.returncode == status, f"{cmd}: status {r.returncode}\n{r.stderr}"
    return r


def deck_lines(text):
    return text.rstrip("\n").split("\n")


def with_primary(text, hkl, psi_line):
    """The deck with hkl on line 10 (F computed) and line 6 replaced."""
    lines = deck_lines(text)
    lines[5] = psi_line
    for i in range(len(lines) - 1, -1, -1):
        f = lines[i].split()
        if len(f) == 7 and all(x.lstrip("-").isdigit() for x in f[:3]):
            lines[i] = f"{hkl[0]} {hkl[1]} {hkl[2]} 0. 0. -5. 5."
            break
    return "\n".join(lines) + "\n"


def check_map_at_deck_wavelength(deck, lam):
    d = folder("map-" + deck)
    listing = run([KORVA, deck], d).stdout
    first = listing_events(listing)[0]
    assert len(first) > 10, f"{deck}: the listing has events"
    run([PLAN, "map", deck, "--wavelength", f"{lam - 0.01}:{lam + 0.01}:4", "--at", str(lam),
         "--results", "m.json"], d)
    crossing = json.loads((d / "m.json").read_text())["crossings"][0]
    assert f32(crossing["lambda"]) == f32(lam)
    found = {(tuple(e["hs"]), e["side"]): e for e in crossing["events"]}
    for ev in first:
        hs = tuple(int(ev[n][0]) for n in ("hs", "ks", "ls"))
        e = found[(hs, ev["side"][0])]
        for name, member in (("psi", "psi"), ("fs", "fs"), ("fc", "fc"), ("ikorva", "ikorva"),
                             ("iaufhe", "iaufhe"), ("fwhm", "fwhm")):
            text, decimals = ev[name]
            assert printed(e[member], decimals) == text, f"{deck} {hs}: {name} {e[member]} printed {text}"


TUBES = {"Cu": 1.540598, "Mo": 0.7093, "Ag": 0.55942}


def first_wavelength(text):
    """The wavelength of a deck's first pass (line 4)."""
    radiation = deck_lines(text)[3]
    return TUBES.get(radiation[:2]) or float(radiation.split()[1])


def with_scan(text, start, end, threshold):
    """The deck with line 6's psi range and listing threshold replaced."""
    lines = deck_lines(text)
    f = lines[5].split()
    lines[5] = f"{start}. {end}. {f[2]} {f[3]} {threshold} {f[5]}"
    return "\n".join(lines) + "\n"


def listed_turn(d, text, start, expected):
    """Every event of the first pass over the turn from `start` (-180 or 0),
    as korva lists them: (hs, side, printed psi) each. The turn is listed in
    pieces (korva stores at most 600 events of a pass, those within 5 degrees
    of its scan), as wide as `expected` events over the turn allow, each
    piece keeping the events it lists inside it; a piece that stores too
    many is halved."""
    events = []
    width = next(w for w in (90, 45, 30, 18, 15, 10, 9, 6, 5, 3, 2, 1)
                 if expected / 360 * (w + 10) < 400)

    def piece(a, b):
        (d / "piece.deck").write_text(with_scan(text, a, b, "1E-30"), encoding="latin1")
        r = run([KORVA, "piece.deck"], d, status=None)
        if r.returncode != 0:
            assert "increase drumin" in r.stdout and b - a >= 2, f"piece {a} {b}: {r.stderr}"
            piece(a, (a + b) // 2)
            piece((a + b) // 2, b)
            return
        for ev in listing_events(r.stdout)[0]:
            psi = float(ev["psi"][0])
            if a <= psi < b:
                hs = tuple(int(ev[n][0]) for n in ("hs", "ks", "ls"))
                events.append((hs, ev["side"][0], ev["psi"][0]))

    # Pieces that start at 0 or above fold from 0 for a single line: the
    # turn from -180 is cut at 0, where both folds agree.
    for a in range(start, start + 360, width):
        piece(a, a + width)
    return sorted(events)


def check_whole_turn():
    """The map's crossings at each example deck's own wavelength, with the
    deck's psi folded from -180 and from 0, are every event of the first
    pass over the turn as korva lists it, and the map's psi range the turn."""
    d = folder("whole-turn")
    for deck in sorted(EXAMPLES.glob("*.deck")):
        text = deck.read_text(encoding="latin1")
        lam = first_wavelength(text)
        for start in (-180, 0):
            (d / "turn.deck").write_text(with_scan(text, start, start + 20, "1."), encoding="latin1")
            run([PLAN, "map", "turn.deck", "--wavelength", f"{lam - 0.01}:{lam + 0.01}:2", "--at",
                 str(lam), "--results", "m.json"], d)
            doc = json.loads((d / "m.json").read_text())
            crossing = doc["crossings"][0]
            got = sorted((tuple(e["hs"]), e["side"], printed(e["psi"], 3)) for e in crossing["events"])
            lo, hi = doc["psi_range"]
            assert hi - lo == 360 and all(lo <= e["psi"] < hi for e in crossing["events"]), \
                f"{deck.name} from {start}: psi range {lo} {hi}"
            want = listed_turn(d, text, int(lo), len(got))
            assert got == want, f"{deck.name} from {start}: {len(got)} crossings, listing {len(want)}"


def check_sign_and_neutron_energies():
    """An estimate is negative where its event takes from the primary (Iaufhe
    > Ikorva: every event of NaCl 111 with neutrons) and positive where it
    adds; a neutron deck's energies are meV, E = 81.804 meV A^2 / lambda^2,
    in the listing, the document, the CSV table and --energy and --at."""
    d = folder("sign")
    for deck, args, takes in (
            ("nacl111-neutron.deck", ["--energy", "40:80:8", "--at", "56.8085"], True),
            ("si222-cu.deck", ["--energy", "7:9:8", "--at", "8.04778"], False)):
        r = run([PLAN, "map", deck] + args + ["--results", "m.json", "--csv", "m.csv"], d)
        doc = json.loads((d / "m.json").read_text())
        events = doc["crossings"][0]["events"]
        assert events, deck
        for e in events:
            assert e["ikorva"] != e["iaufhe"], f"{deck}: {e}"
            assert (e["estimate"] < 0) == (e["iaufhe"] > e["ikorva"]), f"{deck}: {e}"
        estimates = [x for c in doc["curves"] for x in c["estimate"]]
        if takes:
            assert all(e["estimate"] < 0 for e in events) and all(x < 0 for x in estimates), deck
        else:
            assert sum(e["estimate"] > 0 for e in events) > len(events) / 2, deck
        neutron = deck.startswith("nacl")
        unit = "meV" if neutron else "keV"
        assert doc["energy_unit"] == unit and doc["unit"] == unit, deck
        for lam, energy in zip(doc["grid"]["lambda"], doc["grid"]["energy"]):
            want = 81.80421 / lam ** 2 if neutron else 12.3984198 / lam
            assert abs(energy - want) < 1e-5 * want, f"{deck}: {lam} A, {energy} {unit}"
        if neutron:
            assert abs(doc["crossings"][0]["lambda"] - 1.2) < 1e-5
            assert "Crossings at 56.8085 meV (lambda 1.200000 A)" in r.stdout
            assert "(40.0000 meV) to" in r.stdout and "keV" not in r.stdout
        header = (d / "m.csv").read_text().split("\n")[0].split(",")
        assert header[8] == ("energy_meV" if neutron else "energy"), header


def check_map_reduction():
    """The document's curves against the CSV table's every point: each curve
    of the document passes, between its points kept, within its tolerances
    of every point of the table (psi, and log10 |E|); with a budget of
    points, the strongest curves are kept, and the listing says so. "done"
    is on standard error only when the outputs are in place."""
    import csv
    import math
    d = folder("reduction")
    args = ["map", "si222-cu.deck", "--energy", "6:20:250", "--threshold", "0.001"]
    p = subprocess.Popen([PLAN] + args + ["--results", "m.json", "--csv", "m.csv", "--report",
                                          "m.html"], cwd=d, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    for line in p.stderr:
        if "done in" in line:
            assert all((d / f).exists() for f in ("m.json", "m.csv", "m.html")), line
    p.stdout.read()
    assert p.wait() == 0
    doc = json.loads((d / "m.json").read_text())
    full = {}
    with open(d / "m.csv", newline="") as f:
        for row in csv.DictReader(f):
            key = (int(row["hs_h"]), int(row["hs_k"]), int(row["hs_l"]), row["side"])
            full.setdefault(key, []).append((float(row["lambda"]), float(row["psi"]),
                                             float(row["estimate"])))
    drawn = doc["drawn"]
    assert drawn["curves"] == len(full) == len(doc["curves"]) and drawn["weakest_kept"] is None
    assert drawn["points"] == sum(len(v) for v in full.values())
    assert drawn["kept_points"] < drawn["points"] / 2, drawn
    step = {f32(x): i for i, x in enumerate(doc["grid"]["lambda"])}
    tol_psi, tol_level = drawn["psi_tolerance"], drawn["level_tolerance"]
    for c in doc["curves"]:
        points = full[(*c["hs"], c["side"])]
        assert c["points"] == len(points) and c["peak"] == max(abs(e) for _, _, e in points)
        kept = {g: (psi, e) for g, psi, e in zip(c["index"], c["psi"], c["estimate"])}
        ends = c["starts"][1:] + [len(c["index"])]
        pieces = [c["index"][a:b] for a, b in zip(c["starts"], ends)]
        for lam, psi, e in points:
            g = step[f32(lam)]
            piece = next(x for x in pieces if x[0] <= g <= x[-1])
            a = max(x for x in piece if x <= g)
            b = min(x for x in piece if x >= g)
            t = 0 if a == b else (g - a) / (b - a)
            (pa, ea), (pb, eb) = kept[a], kept[b]
            assert abs(pa + t * (pb - pa) - psi) <= tol_psi * 1.01 + 1e-4, f"{c['hs']} at {g}"
            level = lambda x: math.log10(abs(x))
            assert abs(level(ea) + t * (level(eb) - level(ea)) - level(e)) <= tol_level * 1.01 + 1e-5
    # A budget of points: the strongest curves, the listing and page say so.
    budget = drawn["kept_points"] // 4
    r = run([PLAN] + args + ["--max-points", str(budget), "--results", "b.json"], d)
    small = json.loads((d / "b.json").read_text())
    assert 0 < small["drawn"]["kept_points"] <= budget and small["drawn"]["curves"] == len(full)
    kept = {(*c["hs"], c["side"]) for c in small["curves"]}
    weakest = small["drawn"]["weakest_kept"]
    assert all(c["peak"] >= weakest for c in small["curves"])
    assert all(max(abs(e) for _, _, e in v) <= weakest for k, v in full.items() if k not in kept)
    assert f"Drawn       : the {len(kept)} strongest curves" in r.stdout


def listed_positions(d, deck_text, hkl, threshold):
    """psi of every event korva lists for hkl as the primary at the threshold, all passes."""
    (d / "probe.deck").write_text(with_primary(deck_text, hkl, f"-180. 180. 2. 1 {threshold} 0."),
                                  encoding="latin1")
    listing = run([KORVA, "probe.deck"], d).stdout
    return sorted(float(e["psi"][0]) for p in listing_events(listing) for e in p)


def implied_windows(positions, width):
    """The complement of psi +- width on the turn -180..180, from the listing's positions."""
    if not positions:
        return [(-180.0, 180.0)]
    blocked = sorted((p - width, p + width) for p in positions)
    gaps, reach = [], blocked[0][1]
    for a, b in blocked[1:]:
        if a > reach:
            gaps.append((reach, a))
        reach = max(reach, b)
    if reach < blocked[0][0] + 360:
        gaps.append((reach, blocked[0][0] + 360))
    # On the turn from -180: a gap is reported where it starts (folded), in order.
    folded = sorted(((a - 360, b - 360) if a >= 180 else (a, b)) for a, b in gaps)
    return folded


def check_windows(name, deck, hkl, threshold, width, radiation=None):
    d = folder(name)
    text = (EXAMPLES / deck).read_text(encoding="latin1")
    if radiation:
        lines = deck_lines(text)
        lines[3] = radiation
        text = "\n".join(lines) + "\n"
    (d / "hkl.txt").write_text(f"# the reflection\n{hkl[0]} {hkl[1]} {hkl[2]}\n")
    extra = ["--radiation", radiation] if radiation else []
    run([PLAN, "windows", deck, "--hkl-file", "hkl.txt", "--threshold", str(threshold),
         "--width", str(width), "--results", "w.json"] + extra, d)
    r = json.loads((d / "w.json").read_text())["reflections"][0]
    positions = listed_positions(d, text, hkl, threshold)
    assert r["events"] == len(positions), f"{name}: {r['events']} events, listing {len(positions)}"
    # No listed event inside a window (the listing's psi is rounded to 0.0005).
    for a, b in r["windows"]:
        for p in positions:
            for q in (p, p + 360):
                assert not (a + width - 1e-3 < q < b - width + 1e-3 and abs(q - a) > width - 1e-3
                            and abs(q - b) > width - 1e-3), f"{name}: event at {p} in window {a} {b}"
    want = implied_windows(positions, width)
    got = sorted(((a, b) if a < 180 else (a - 360, b - 360)) for a, b in r["windows"])
    assert len(got) == len(want), f"{name}: windows {got}\nimplied by the listing {want}"
    for (a, b), (c, e) in zip(got, want):
        assert abs(a - c) < 1.1e-3 and abs(b - e) < 1.1e-3, f"{name}: window {a} {b}, listing {c} {e}"
    return r, positions


def check_forbidden_si222():
    # All events of both lines at a threshold below the weakest.
    d = folder("si222-weakest")
    text = (EXAMPLES / "si222-cu.deck").read_text(encoding="latin1")
    every = listed_positions(d, text, (2, 2, 2), 0.001)
    gaps = [b - a for a, b in zip(every, every[1:])] + [every[0] + 360 - every[-1]]
    half = max(gaps) / 2
    (d / "hkl.txt").write_text("2 2 2\n")
    # Just below half the widest gap: a window in each gap that wide (the
    # cubic group repeats it).
    widest = sum(1 for g in gaps if g > max(gaps) - 0.02)
    for width, windows in ((half + 0.01, 0), (half - 0.01, widest)):
        run([PLAN, "windows", "si222-cu.deck", "--hkl-file", "hkl.txt", "--threshold", "0.001",
             "--width", f"{width:.4f}", "--results", "w.json"], d)
        r = json.loads((d / "w.json").read_text())["reflections"][0]
        assert r["events"] == len(every)
        assert len(r["windows"]) == windows, f"width {width}: {r['windows']}"
        if windows == 0:
            assert r["least"] is not None and r["widest"] is None
    # At a higher threshold, the windows the listing implies.
    check_windows("si222-higher", "si222-cu.deck", (2, 2, 2), 20, 0.5)


def check_documents():
    """The results documents of both modes against docs/plan-results.schema.json."""
    import jsonschema
    schema = json.loads((pathlib.Path(SOURCE) / "docs" / "plan-results.schema.json").read_text())
    d = folder("documents")
    (d / "hkl.txt").write_text("1 1 1\n0 0 0\n9 9 9\n1 1 0\n2 2 2\n")
    # (8 8 0 is out of the deck's Cu K-alpha's reach and of 12.5 keV's, which
    # is inside the band: a crossing the primary does not reflect.)
    for args in (["map", "si222-sync.deck", "--energy", "9:10.5:30", "--at", "9.72"],
                 ["map", "si222-cu.deck", "--energy", "12:25:5", "--hkl", "8", "8", "0",
                  "--at", "12.5"],
                 ["windows", "si222-cu.deck", "--hkl-file", "hkl.txt", "--threshold", "20"],
                 ["windows", "quartz001-cu.deck", "--dmin", "2.5"]):
        run([PLAN] + args + ["--results", "r.json"], d)
        doc = json.loads((d / "r.json").read_text())
        jsonschema.validate(doc, schema)
        if "--at" in args:
            assert doc["crossings"][-1]["reached"] == ("12.5" not in args), f"{args}: reached"


def check_absent():
    """A listed reflection absent by the lattice centring (1 1 0 of silicon,
    F d -3 m) is said to be so in the listing, the document and the table,
    with nothing searched; the others of the list as usual."""
    d = folder("absent")
    (d / "hkl.txt").write_text("1 1 0\n2 2 2\n")
    r = run([PLAN, "windows", "si222-cu.deck", "--hkl-file", "hkl.txt", "--threshold", "20",
             "--results", "w.json", "--csv", "w.csv"], d)
    status = "absent by the lattice centring"
    assert f"    1   1   0  {status}\n" in r.stdout, r.stdout
    absent, searched = json.loads((d / "w.json").read_text())["reflections"]
    assert absent == {"hkl": [1, 1, 0], "status": status}, absent
    assert searched["status"] == "ok" and searched["events"] > 0
    rows = (d / "w.csv").read_text().splitlines()
    assert rows[1] == f"1,1,0,{status}" + "," * 13, rows[1]
    assert rows[2].startswith("2,2,2,ok,")


def check_eight_bit_title():
    """A deck title of Latin-1 bytes (or broken UTF-8) is taken as Latin-1
    where it is not UTF-8 in both modes' documents and pages."""
    d = folder("bytes")
    text = (EXAMPLES / "si222-cu.deck").read_bytes().split(b"\n")
    text[0] = b"Silicium \xfcber Cu \xe2\x82"
    (d / "b.deck").write_bytes(b"\n".join(text))
    want = "Silicium \u00fcber Cu \u00e2\u0082"
    for args in (["map", "b.deck", "--energy", "7:9:4"], ["windows", "b.deck", "--dmin", "2"]):
        run([PLAN] + args + ["--results", "b.json", "--report", "b.html"], d)
        assert json.loads((d / "b.json").read_text(encoding="utf-8"))["deck"]["title"] == want
        assert f"<title>korva-plan: {want}</title>" in (d / "b.html").read_text(encoding="utf-8")


def check_file_size_limit():
    """Under a file-size limit (ulimit -f) a document that outgrows it is a
    failed write: status 1, "File too large" on standard error, no
    temporary left, the earlier document as it was. (The build with MPI,
    started without a launcher, starts no MPI: nothing else is said.)"""
    import resource
    d = folder("file-limit")
    (d / "m.json").write_text("an earlier document\n")

    def limited():
        resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))

    r = subprocess.run([PLAN, "map", "si222-cu.deck", "--energy", "7:12:40", "--results", "m.json"],
                       cwd=d, capture_output=True, text=True, preexec_fn=limited)
    assert r.returncode == 1 and "File too large" in r.stderr, f"{r.returncode}: {r.stderr}"
    assert all(line.startswith("korva-plan: ") for line in r.stderr.splitlines()), r.stderr
    assert (d / "m.json").read_text() == "an earlier document\n"
    assert not [f for f in os.listdir(d) if ".korva-" in f], os.listdir(d)


def check_same_on_one_cpu():
    d = folder("cpus")
    for args in (["map", "si222-cu.deck", "--energy", "7:12:60", "--at", "8.04778"],
                 ["windows", "si222-cu.deck", "--radiation", "Mo", "--dmin", "0.9", "--threshold", "5%"]):
        one = run([PLAN] + args + ["--results", "one.json", "--csv", "one.csv"], d, cpus="0")
        every = run([PLAN] + args + ["--results", "all.json", "--csv", "all.csv"], d)
        assert one.stdout == every.stdout, f"{args}: listings differ"
        for ext in ("json", "csv"):
            assert (d / f"one.{ext}").read_bytes() == (d / f"all.{ext}").read_bytes(), f"{args} {ext}"


def checkpoint_records(path):
    """The whole records of a checkpoint: (item, length) each."""
    data = path.read_bytes() if path.exists() else b""
    at = data.find(b"\n") + 1
    records = []
    while at > 0 and len(data) - at >= 12:
        item, length = struct.unpack_from("<iQ", data, at)
        if len(data) - at - 12 < length + 8:
            break
        records.append((item, length))
        at += 12 + length + 8
    return records


def descendants(pid):
    """The processes started by pid and by those, to any depth (from /proc)."""
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        children.setdefault(int(fields[1]), []).append(int(entry.name))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def running(pid):
    """Whether the process pid is there and not a zombie."""
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2:].split()[0] != "Z"


def killed_after(cmd, cwd, checkpoint, records):
    """Runs cmd until the checkpoint holds `records` items, then kills it and
    every process it started (SIGKILL; mpirun's ranks have process groups of
    their own), and waits until none of them runs."""
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)
    deadline = time.monotonic() + 600
    while len(checkpoint_records(checkpoint)) < records:
        assert p.poll() is None, f"{cmd} ended before it was killed"
        assert time.monotonic() < deadline, "the checkpoint did not fill"
        time.sleep(0.02)
    started = descendants(p.pid)
    for pid in started:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    os.killpg(p.pid, signal.SIGKILL)
    p.wait()
    while any(running(pid) for pid in started):
        assert time.monotonic() < deadline, f"{cmd}: its processes outlive the kill"
        time.sleep(0.02)


def check_checkpoint(prefix=()):
    """A run killed after a few reflections and resumed from its checkpoint
    (its last record cut short as a kill may leave it) ends with the output of
    a run through; the checkpoint goes at the end; another run's is refused."""
    d = folder("checkpoint" + ("-mpi" if prefix else ""))
    shutil.copy(pathlib.Path(SOURCE) / "bench" / "decks" / "large.deck", d)
    args = ["windows", "large.deck", "--dmin", "8", "--threshold", "2%"]
    # Run through with a checkpoint of its own, which resumes nothing.
    through = run(list(prefix) + [PLAN] + args + ["--results", "w.json", "--checkpoint",
                                                  str(d / "fresh.checkpoint")], d)
    assert "resuming" not in through.stderr, through.stderr
    assert not (d / "fresh.checkpoint").exists()
    want = (d / "w.json").read_bytes()
    items = len(json.loads(want)["reflections"])
    cp = d / "run.checkpoint"
    slow = ["taskset", "-c", "0"] if not prefix else []
    killed_after(slow + list(prefix) + [PLAN] + args + ["--results", "w.json", "--checkpoint",
                                                        str(cp)], d, cp, 3)
    (d / "w.json").unlink()
    assert not (d / "w.json").exists() and len(checkpoint_records(cp)) >= 3
    cp.write_bytes(cp.read_bytes()[:-5])
    # One bit of a record's item number: the record's sum fails, it is
    # computed again (not taken as another reflection's).
    flipped = d / "flipped.checkpoint"
    data = bytearray(cp.read_bytes())
    data[data.find(b"\n") + 1] ^= 1
    flipped.write_bytes(bytes(data))
    again = run(list(prefix) + [PLAN] + args + ["--results", "f.json", "--checkpoint", str(flipped)], d)
    assert "resuming" not in again.stderr and again.stdout == through.stdout
    assert (d / "f.json").read_bytes() == want, "a flipped record was taken"
    refused = run([PLAN, "windows", "large.deck", "--dmin", "8", "--width", "0.7",
                   "--checkpoint", str(cp)], d, status=1)
    assert "belongs to another run" in refused.stderr
    kept = len(checkpoint_records(cp))
    resumed = run(list(prefix) + [PLAN] + args + ["--results", "w.json", "--checkpoint", str(cp)], d)
    said = f'korva-plan: resuming from checkpoint "{cp}": {kept} of {items} reflections done\n'
    assert said in resumed.stderr, f"{said!r} not in {resumed.stderr!r}"
    assert resumed.stdout == through.stdout, "the resumed listing differs"
    assert (d / "w.json").read_bytes() == want, "the resumed results differ"
    assert not cp.exists(), "the checkpoint is left behind"


def check_checkpoint_measured_data():
    """A checkpoint belongs to the measured data it was made with: the same
    deck and command with other reference intensities is another run."""
    d = folder("checkpoint-data")
    cp = d / "data.checkpoint"
    args = [PLAN, "map", "si222-sync.deck", "--energy", "9.6:9.9:40000", "--checkpoint", str(cp)]
    killed_after(["taskset", "-c", "0"] + args, d, cp, 3)
    fio = d / "si222-sync.fio"
    fio.write_text(fio.read_text(encoding="latin1").replace("11622.72", "11622.73", 1), encoding="latin1")
    refused = run(args, d, status=1)
    assert "belongs to another run" in refused.stderr, refused.stderr


def check_inputs_and_outputs():
    """Outputs never go over standard output or through a link to it; the
    checkpoint is a regular file or nothing, and a link to it stays; a
    reflection list is a regular file read to its end, its lines bounded and
    quoted safely; a band or a spacing beyond the cell's index box is refused."""
    d = folder("attacks")
    os.mkfifo(d / "fifo.hkl")
    os.symlink("/dev/zero", d / "zero.hkl")
    (d / "long.hkl").write_text("1 1 1 " + "9" * 300000)
    (d / "control.hkl").write_bytes(b"1 1 1\n2 2 \x1b]0;owned\x07 \x00 2\n")
    (d / "o.lst").write_text("")
    os.symlink("o.lst", d / "o-link")
    os.symlink("/proc/self/fd/1", d / "stdout-link")
    base = ["map", "si222-cu.deck", "--energy", "7:8:2"]
    for args, status, word in (
            (["windows", "si222-cu.deck", "--hkl-file", "fifo.hkl"], 1, "is not a regular file"),
            (["windows", "si222-cu.deck", "--hkl-file", "zero.hkl"], 1, "is not a regular file"),
            (["windows", "si222-cu.deck", "--hkl-file", "long.hkl"], 1, "longer than 65536 characters"),
            (["windows", "si222-cu.deck", "--hkl-file", "control.hkl"], 1, '"2 2 ?]0;owned? ? 2"'),
            (["map", "si222-cu.deck", "--energy", "1e-9:1e9:10"], 2, "points along an axis"),
            (["map", "si222-cu.deck", "--energy", "5:1000:10"], 2, "its shortest wavelength is"),
            (["windows", "si222-cu.deck", "--dmin", "1e-30"], 2, "points along an axis"),
            (["windows", "si222-cu.deck", "--dmin", "0.01"], 2, "its smallest --dmin is 0.010862 A"),
            (base + ["--checkpoint", "o.lst"], 1, "is the listing (standard output)"),
            (base + ["--results", "o.lst"], 1, "is the listing (standard output)"),
            (base + ["--csv", "o-link"], 1, "is the listing (standard output)")):
        with open(d / "o.lst", "w") as out:
            r = subprocess.run([PLAN] + args, cwd=d, stdout=out, stderr=subprocess.PIPE)
        err = r.stderr.decode("latin1")
        assert r.returncode == status and word in err, f"{args}: {r.returncode} {err}"
        assert len(err) < 2000 and "\x1b" not in err and "\x07" not in err, f"{args}: {err[:200]}"
        assert (d / "o.lst").read_text() == "", f"{args}: the listing was written over"
        assert (d / "o-link").is_symlink()
    # A checkpoint through a link to standard output (a pipe here): refused,
    # the link kept.
    r = run([PLAN] + base + ["--checkpoint", "stdout-link"], d, status=1)
    assert "checkpoint" in r.stderr and (d / "stdout-link").is_symlink(), r.stderr
    # A checkpoint through a link to a file: the file goes at the end, not the link.
    os.symlink("real.checkpoint", d / "cp-link")
    run([PLAN] + base + ["--checkpoint", "cp-link"], d)
    assert (d / "cp-link").is_symlink() and not (d / "real.checkpoint").exists()


def check_mistakes():
    d = folder("mistakes")
    (d / "empty.hkl").write_text("")
    (d / "comments.hkl").write_text("# h k l\n\n   \n")
    for args, status, word in (
            (["map", "si222-cu.deck"], 2, "--energy or --wavelength"),
            (["map", "si222-cu.deck", "--energy", "7-12"], 2, "FROM:TO"),
            (["map", "si222-cu.deck", "--energy", "7:12:0"], 2, "STEPS is a whole number from 1"),
            (["map", "si222-cu.deck", "--wavelength", "1:1.5:0"], 2, "STEPS"),
            (["map", "si222-cu.deck", "--energy", "7:12", "--at", "20"], 2,
             "--at 20 is outside the band, 7 to 12 keV"),
            (["map", "si222-cu.deck", "--energy", "12:7", "--at", "8", "--at", "6.5"], 2,
             "--at 6.5 is outside the band"),
            (["windows", "si222-cu.deck", "--dmin", "0.8", "--width", "200"], 2, "--width"),
            (["windows", "si222-cu.deck", "--dmin", "1", "--threshold", "x%"], 2, "threshold"),
            (["windows", "si222-cu.deck", "--hkl-file", "empty.hkl"], 2,
             'no reflections in "empty.hkl"'),
            (["windows", "si222-cu.deck", "--hkl-file", "comments.hkl", "--results", "a"], 2,
             'no reflections in "comments.hkl"'),
            (["window", "si222-cu.deck", "--dmin", "1"], 2, "did you mean windows?"),
            (["fly", "si222-cu.deck"], 2, "the modes are map and windows"),
            (["map", "missing.deck", "--energy", "7:8"], 1, "cannot read the deck"),
            (["windows", "si222-cu.deck", "--hkl-file", "si222-cu.deck"], 1, "line 1"),
            (["map", "si222-cu.deck", "--energy", "7:8", "--radiation", "Zz"], 1, "cannot be used"),
            (["map", "si222-cu.deck", "--energy", "7:8", "--hkl", "9", "9", "9"], 1, "cannot reflect"),
            (["map", "si222-cu.deck", "--energy", "7:8", "--results", "si222-cu.deck"], 1,
             "is the deck: refused, so that it is not overwritten"),
            (["map", "si222-cu.deck", "--energy", "7:8", "--csv", "a", "--report", "a"], 1,
             "is the CSV table: refused")):
        before = (d / "si222-cu.deck").read_bytes()
        r = run([PLAN] + args, d, status=status)
        assert word in r.stderr and r.stderr.startswith("korva-plan: "), f"{args}: {r.stderr}"
        assert status != 2 or "\nusage: korva-plan map DECK" in r.stderr, f"{args}: {r.stderr}"
        assert (d / "si222-cu.deck").read_bytes() == before
        assert not (d / "a").exists()
    assert run([PLAN, "--version"], d).stdout.startswith("korva-plan ")
    for mode, option in (("map", "--energy"), ("windows", "--hkl-file")):
        shown = run([PLAN, mode, "--help"], d).stdout
        assert f"Usage: korva-plan {mode} [OPTIONS] DECK" in shown and option in shown, shown


def main():
    check_map_at_deck_wavelength("si222-cu.deck", 1.540598)
    check_map_at_deck_wavelength("si222-sync.deck", 1.275)
    check_whole_turn()
    check_sign_and_neutron_energies()
    check_map_reduction()
    check_windows("si111-mo", "si222-cu.deck", (1, 1, 1), 150, 0.5, radiation="Mo")
    check_windows("quartz101", "quartz001-cu.deck", (1, 0, 1), 100, 0.3)
    check_forbidden_si222()
    check_documents()
    check_absent()
    check_eight_bit_title()
    check_file_size_limit()
    check_same_on_one_cpu()
    check_checkpoint()
    check_mistakes()
    check_inputs_and_outputs()
    check_checkpoint_measured_data()
    print("korva-plan: maps, windows, CPUs and mistakes as expected")


if __name__ == "__main__":
    main()
