#!/usr/bin/env python3
"""korva --results and --events-csv on real decks, read as a user's script would.

For each example deck: the run's JSON document must validate against
docs/results.schema.json; its events must equal the listing's event lines to
the printed digits, pass by pass and in order; the CSV table must have one
header row and one row per event with the same values; the profile grid must
have the profile file's points; for silicon 222 the psi-lambda curves must
pass through the events of the first pass. A deck with a mistake must still
give a valid document saying the run failed. A title of Latin-1 bytes, or
of broken UTF-8, is taken as Latin-1 where it is not UTF-8, in the document
and the report.

usage: results_test.py KORVA SOURCE_DIR
"""
import csv
import json
import math
import pathlib
import shutil
import subprocess
import sys
import tempfile

import jsonschema

# The event line of the listing: ( 2(3I4, F8.2, F7.1, F7.2), 2F12.2, 2F6.2,
# A5, F6.3, F8.2, F9.3 ) as (name, width, decimals); indices have None.
REFLECTION = [("h", 4, None), ("k", 4, None), ("l", 4, None), ("f", 8, 2), ("phi", 7, 1),
              ("theta", 7, 2)]
EVENT_LINE = ([(n + "s", w, d) for n, w, d in REFLECTION] +
              [(n + "c", w, d) for n, w, d in REFLECTION] +
              [("ikorva", 12, 2), ("iaufhe", 12, 2), ("p12", 6, 2), ("abs_star", 6, 2),
               ("side", 5, None), ("fwhm", 6, 3), ("beta", 8, 2), ("psi", 9, 3)])
LINE_LENGTH = sum(w for _, w, _ in EVENT_LINE)

DECKS = ["si222-cu.deck", "si200-cu.deck", "nacl111-neutron.deck"]


def listing_events(listing):
    """The event lines of the listing, grouped by pass (a heading line ' H K L' starts one)."""
    passes = []
    for line in listing.splitlines():
        if line.lstrip().startswith("H   K   L      F     phi  THETA"):
            passes.append([])
            continue
        if len(line) != LINE_LENGTH:
            continue
        fields, at = {}, 0
        for name, width, decimals in EVENT_LINE:
            fields[name] = (line[at:at + width].strip(), decimals)
            at += width
        if fields["side"][0] in ("i-o", "o-i"):
            passes[-1].append(fields)
    return passes


def check_event(listed, event, where):
    hs = [int(listed[n][0]) for n in ("hs", "ks", "ls")]
    hc = [int(listed[n][0]) for n in ("hc", "kc", "lc")]
    assert hs == event["hs"] and hc == event["hc"], f"{where}: indices {hs} {hc} against {event}"
    assert listed["side"][0] == event["side"], f"{where}: side"
    for name, (text, decimals) in listed.items():
        if decimals is None or "*" in text:
            continue
        printed, value = float(text), event[name]
        # The listing rounds to its decimals; half a unit of the last digit
        # apart at the most (and a little for the float's own rounding).
        tolerance = 0.5 * 10.0 ** -decimals * (1 + 1e-4) + 1e-6 * abs(printed)
        assert abs(value - printed) <= tolerance, f"{where}: {name} {value} printed {text}"


def check_csv(path, document):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    events = [(i + 1, e) for i, p in enumerate(document["passes"]) for e in p["events"]]
    assert len(rows) == len(events), f"{len(rows)} CSV rows, {len(events)} events"
    names = {"Fs": "fs", "phis": "phis", "THETAs": "thetas", "Fc": "fc", "phic": "phic",
             "THETAc": "thetac", "Ikorva": "ikorva", "Iaufhe": "iaufhe", "p12": "p12",
             "abs*": "abs_star", "FWHM": "fwhm", "BETA": "beta", "PSI": "psi",
             "azimuth": "azimuth"}
    for row, (npass, e) in zip(rows, events):
        assert int(row["pass"]) == npass
        assert [int(row[c]) for c in ("hs", "ks", "ls")] == e["hs"]
        assert [int(row[c]) for c in ("hc", "kc", "lc")] == e["hc"]
        assert row["side"] == e["side"]
        for column, member in names.items():
            assert float(row[column]) == e[member], f"CSV {column} {row[column]} against {e[member]}"


def check_psi_lambda(document):
    """One curve per listed event of pass 1 over 101 increasing wavelengths of
    the band; at the sample j nearest the pass's wavelength one branch of each
    curve is at the event's psi, within what the branch changes from j over the
    fraction of a sample to the pass's wavelength (the branch is smooth over one
    sample) and 1e-4 degrees for the rounding of the single-precision psi."""
    curves, first = document["psi_lambda"], document["passes"][0]
    lam = curves["lambda"]
    assert len(lam) == 101 and lam[0] == curves["lambda_low"] and lam[-1] == curves["lambda_high"]
    assert all(a < b for a, b in zip(lam, lam[1:])), "wavelengths not increasing"
    assert [c["event"] for c in curves["curves"]] == list(range(len(first["events"])))
    j = min(range(101), key=lambda i: abs(lam[i] - first["lambda"]))
    k = j + 1 if first["lambda"] > lam[j] else j - 1
    fraction = (first["lambda"] - lam[j]) / (lam[k] - lam[j])
    for c, event in zip(curves["curves"], first["events"]):
        misses = [abs(b[j] - event["psi"]) - abs(b[k] - b[j]) * fraction - 1e-4
                  for b in c["psi"] if b[j] is not None and b[k] is not None]
        assert misses and min(misses) <= 0, f"psi-lambda curve {c['event']}: {c['psi']} misses {event}"


def run(korva, folder, deck, *options):
    return subprocess.run([korva, *options, deck], cwd=folder, capture_output=True, text=True)


def main():
    korva, source = str(pathlib.Path(sys.argv[1]).resolve()), pathlib.Path(sys.argv[2])
    schema = json.loads((source / "docs" / "results.schema.json").read_text())
    validator = jsonschema.Draft202012Validator(schema)
    examples = source / "examples"
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        for f in examples.iterdir():
            if f.is_file():
                shutil.copy(f, folder)
        for deck in DECKS:
            r = run(korva, folder, deck, "--results", "r.json", "--events-csv", "e.csv")
            assert r.returncode == 0, f"{deck}: exit status {r.returncode}: {r.stderr}"
            document = json.loads((folder / "r.json").read_text())
            validator.validate(document)
            assert document["status"] == {"exit_status": 0, "complete": True, "failure": None,
                                          "deck_hint": None}
            listed = listing_events(r.stdout)
            assert len(listed) == len(document["passes"]), f"{deck}: passes"
            for n, (lines, p) in enumerate(zip(listed, document["passes"])):
                assert len(lines) == len(p["events"]) == p["counts"]["listed"] > 0, f"{deck}: pass {n + 1}"
                for k, (line, event) in enumerate(zip(lines, p["events"])):
                    check_event(line, event, f"{deck} pass {n + 1} event {k + 1}")
            check_csv(folder / "e.csv", document)
            profile = document["profile"]
            cal = (folder / document["deck"]["diagram_file"]).with_suffix(".cal")
            if document["deck"]["measured_file"]:
                cal = (folder / document["deck"]["measured_file"]).with_suffix(".cal")
                assert any(v is not None for v in profile["measured"]), f"{deck}: no measured points"
            records = cal.read_text().splitlines()
            assert profile["points"] == len(profile["psi"]) == len(profile["calculated"]) == len(records)
            for record, psi, calc in zip(records[::997], profile["psi"][::997], profile["calculated"][::997]):
                values = [float(x) for x in record.split()]
                assert math.isclose(values[0], psi, abs_tol=5e-4), f"{deck}: psi {values[0]} {psi}"
                assert math.isclose(values[1], calc, rel_tol=1e-6, abs_tol=5e-5), f"{deck}: calculated {values[1]} {calc}"
            if deck == "si222-cu.deck":
                check_psi_lambda(document)
            print(f"ok: {deck}: {sum(len(p['events']) for p in document['passes'])} events")

        # A run that fails at line 4 still says so in a valid document.
        bad = (examples / "si222-cu.deck").read_text().splitlines()
        bad[3] = "Co K-alpha"
        (folder / "bad.deck").write_text("\n".join(bad) + "\n")
        r = run(korva, folder, "bad.deck", "--results", "bad.json", "--events-csv", "bad.csv")
        assert r.returncode == 1, f"bad deck: exit status {r.returncode}"
        document = json.loads((folder / "bad.json").read_text())
        validator.validate(document)
        assert document["status"]["exit_status"] == 1 and "fourth line" in document["status"]["failure"]
        assert document["status"]["deck_hint"].startswith('deck line 4: "Co K-alpha": the radiation is')
        assert document["summary"] is None and document["profile"] is None and document["passes"] == []
        assert document["psi_lambda"] is None
        assert not (folder / "bad.csv").exists(), "a failed run wrote the events table"
        print("ok: a failed run")

        # A primary absent by the lattice centring (1 0 0 of silicon): the
        # document says so, not "decrease drumin".
        absent = (examples / "si222-cu.deck").read_text().splitlines()
        absent[-1] = "1 0 0 0. 0. -5. 5."
        (folder / "absent.deck").write_text("\n".join(absent) + "\n")
        r = run(korva, folder, "absent.deck", "--results", "absent.json")
        document = json.loads((folder / "absent.json").read_text())
        validator.validate(document)
        assert r.returncode == 1 and document["status"]["exit_status"] == 1
        assert "absent by the lattice centring" in document["status"]["failure"], document["status"]

        # Titles of 8-bit decks: a Latin-1 "ü", a well-formed "€", a cut sequence.
        for title, want in ((b"Silicium \xfcber Cu", "Silicium \u00fcber Cu"),
                            (b"Si \xe2\x82\xac ok, \xe2\x82 cut", "Si \u20ac ok, \u00e2\u0082 cut")):
            text = (examples / "si222-cu.deck").read_bytes().split(b"\n")
            text[0] = title
            (folder / "bytes.deck").write_bytes(b"\n".join(text))
            r = subprocess.run([korva, "--results", "b.json", "--report", "b.html", "bytes.deck"],
                               cwd=folder, capture_output=True)
            assert r.returncode == 0, f"{title}: exit status {r.returncode}: {r.stderr}"
            document = json.loads((folder / "b.json").read_text(encoding="utf-8"))
            validator.validate(document)
            assert document["deck"]["title"].rstrip() == want, document["deck"]["title"]
            page = (folder / "b.html").read_text(encoding="utf-8")
            assert f"<title>korva: {want}</title>" in page
        print("ok: 8-bit titles")


if __name__ == "__main__":
    main()
