"""A run of korva.simulate against the program's run of the same deck: for
every deck of examples/ and every complete case of tests/e2e, the results
document is the program's --results document, the events are its
--events-csv table row by row (every bit of every value), the profile is
the document's, the listing is the program's standard output (dates and
times masked), and the files written from the result (diagram, profile file,
results document, events table, report) are the program's, byte for byte;
the run itself writes nothing."""
import csv
import io
import math
import os

import numpy as np
import pytest

import korva
from conftest import (EVENTS, REPORT, RESULTS, e2e_cases, e2e_status, example_cases, mask_diagram,
                      mask_listing, run_program)

CASES = example_cases() + [c for c in e2e_cases() if e2e_status(c) == 0]

INTEGER_COLUMNS = {"pass", "hs", "ks", "ls", "hc", "kc", "lc"}


def same_float(a, b):
    a, b = np.float32(a), np.float32(b)
    return (math.isnan(a) and math.isnan(b)) or a == b


def check_events(events, table):
    reader = csv.DictReader(io.StringIO(table))
    rows = list(reader)
    assert list(events.dtype.names) == reader.fieldnames
    assert len(events) == len(rows)
    for i, (event, row) in enumerate(zip(events, rows)):
        for name, text in row.items():
            value = event[name]
            if name in INTEGER_COLUMNS:
                assert int(value) == int(text), f"event {i} {name}: {value} against {text}"
            elif name == "side":
                assert str(value) == text, f"event {i} side"
            else:
                assert same_float(value, float(text)), f"event {i} {name}: {value!r} against {text}"


def check_profile(profile, document):
    psi, calculated, measured = profile["psi"], profile["calculated"], profile["measured"]
    assert psi.dtype == calculated.dtype == measured.dtype == np.float32
    assert len(psi) == len(calculated) == len(measured) == document["points"]
    assert np.array_equal(psi, np.array(document["psi"], dtype=np.float32))
    assert np.array_equal(calculated, np.array(document["calculated"], dtype=np.float32))
    expected = document.get("measured")
    if expected is None:
        assert np.isnan(measured).all()
    else:
        expected = np.array([math.nan if v is None else v for v in expected], dtype=np.float32)
        assert np.array_equal(measured, expected, equal_nan=True)


@pytest.mark.parametrize("case", CASES, ids=lambda c: c.name)
def test_run_equals_the_program(case, tmp_path, monkeypatch):
    program = run_program(case, tmp_path / "program")
    assert program.status == 0, program.stderr

    here = tmp_path / "python"
    deck_path = case.prepare(here)
    monkeypatch.chdir(here)
    before = sorted(os.listdir(here))
    r = korva.simulate(korva.read_deck(deck_path.name))
    assert sorted(os.listdir(here)) == before, "simulate wrote files beside the deck"

    assert r.complete and r.exit_status == 0
    assert r.results == program.results
    assert mask_listing(r.listing) == mask_listing(program.listing)
    check_events(r.events, program.events_csv)
    check_profile(r.profile, program.results["profile"])
    warnings = [line[len("korva: warning: "):] for line in program.stderr.splitlines()
                if line.startswith("korva: warning: ")]
    assert r.warnings == warnings
    assert korva.read_deck(deck_path.name).warnings == [w for w in warnings
                                                        if w.startswith("deck line ")]

    # The program's files from the result.
    out = tmp_path / "written"
    out.mkdir()
    r.write_results(out / RESULTS)
    r.write_events_csv(out / EVENTS)
    r.write_report(out / REPORT)
    r.write_listing(out / "listing")
    assert (out / RESULTS).read_text(encoding="utf-8") == \
        (tmp_path / "program" / RESULTS).read_text(encoding="utf-8")
    assert (out / EVENTS).read_text(encoding="utf-8") == program.events_csv
    assert (out / REPORT).read_bytes() == program.files[REPORT]
    assert mask_listing((out / "listing").read_bytes().decode("utf-8", "surrogateescape")) == \
        mask_listing(program.listing)
    for name, content in program.files.items():
        if name.endswith(".cal"):
            r.write_profile(out / name)
            assert (out / name).read_bytes() == content, name
        elif name.endswith(".ps"):
            r.write_diagram(out / name)
            assert mask_diagram((out / name).read_bytes()) == mask_diagram(content), name


def test_events_frame_is_the_events_table():
    deck = korva.read_deck(example_cases()[0].deck)
    r = korva.simulate(deck)
    frame = r.events_frame()
    assert list(frame.columns) == list(korva.EVENT_DTYPE.names)
    assert len(frame) == len(r.events)
    assert (frame["PSI"].to_numpy() == r.events["PSI"]).all()
    assert list(frame["side"]) == [str(s) for s in r.events["side"]]


def test_events_frame_without_pandas_says_so(monkeypatch):
    r = korva.simulate(korva.read_deck(example_cases()[0].deck))
    monkeypatch.setitem(__import__("sys").modules, "pandas", None)
    with pytest.raises(ImportError, match="needs pandas"):
        r.events_frame()
