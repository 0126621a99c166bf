"""korva.plan.map and korva.plan.windows against korva-plan --results on the
same deck and request. The documents are the program's but for the names of
the files the program was given (the deck's, the reflection list's), which
a deck value and a list of reflections do not have."""
import json
import subprocess

import pytest

import korva
from conftest import EXAMPLES, KORVA_PLAN, example_cases


def program_document(work, deck, mode, *arguments, hkl=None):
    """korva-plan's document in `work`, where the example's data files are."""
    case = next(c for c in example_cases() if c.deck.name == deck)
    case.prepare(work)
    if hkl is not None:
        (work / "hkl.txt").write_text("".join(" ".join(map(str, h)) + "\n" for h in hkl))
        arguments += ("--hkl-file", "hkl.txt")
    done = subprocess.run([KORVA_PLAN, mode, case.deck_name, *arguments, "--results", "plan.json"],
                          cwd=work, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return json.loads((work / "plan.json").read_text(encoding="utf-8"))


def without_file_names(document):
    document = json.loads(json.dumps(document))
    document["deck"].pop("file", None)
    document.get("reflections_from", {}).pop("hkl_file", None)
    return document


MAPS = [
    ("si222-cu.deck", ["map", "--energy", "7:9:20", "--at", "8"],
     dict(energy=(7, 9, 20), at=[8])),
    ("ge222-mo.deck", ["map", "--wavelength", "0.6:0.8", "--threshold", "5%", "--hkl", "4", "0", "0"],
     dict(wavelength=(0.6, 0.8), threshold="5%", hkl=(4, 0, 0))),
    ("nacl111-neutron.deck", ["map", "--energy", "20:60:10", "--max-points", "0"],
     dict(energy=(20, 60, 10), max_points=0)),
]


@pytest.mark.parametrize("deck, arguments, options", MAPS, ids=[m[0] for m in MAPS])
def test_map_equals_korva_plan(deck, arguments, options, tmp_path, monkeypatch):
    expected = program_document(tmp_path, deck, *arguments)
    monkeypatch.chdir(tmp_path)
    got = korva.plan.map(korva.read_deck(EXAMPLES / deck), **options)
    assert without_file_names(got) == without_file_names(expected)


WINDOWS = [
    ("si222-cu.deck", ["windows", "--dmin", "1.5"], dict(dmin=1.5), None),
    ("si222-cu.deck", ["windows", "--width", "1", "--threshold", "2%"],
     dict(hkl=[(2, 2, 2), (4, 0, 0)], width=1.0, threshold="2%"), [(2, 2, 2), (4, 0, 0)]),
    ("quartz001-cu.deck", ["windows", "--threshold", "0.5"], dict(hkl=(1, 0, 1), threshold=0.5),
     [(1, 0, 1)]),
]


@pytest.mark.parametrize("deck, arguments, options, hkl", WINDOWS,
                         ids=[f"{w[0]}-{i}" for i, w in enumerate(WINDOWS)])
def test_windows_equal_korva_plan(deck, arguments, options, hkl, tmp_path, monkeypatch):
    expected = program_document(tmp_path, deck, *arguments, hkl=hkl)
    monkeypatch.chdir(tmp_path)
    got = korva.plan.windows(korva.read_deck(EXAMPLES / deck), **options)
    assert without_file_names(got) == without_file_names(expected)


def test_a_request_korva_plan_refuses():
    deck = korva.read_deck(EXAMPLES / "si222-cu.deck")
    with pytest.raises(ValueError, match="one of energy and wavelength"):
        korva.plan.map(deck)
    with pytest.raises(ValueError, match="one of hkl and dmin"):
        korva.plan.windows(deck, hkl=(2, 2, 2), dmin=1.0)
    with pytest.raises(korva.RunError):
        korva.plan.map(deck, energy=(-1, 9))
