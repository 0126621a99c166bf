"""korva.deck_from_cif against korva-deck on the same structure file and
options: the deck is korva-deck's standard output, its notes korva-deck's
lines on standard error."""
import subprocess

import pytest

import korva
from conftest import KORVA_DECK, SOURCE

CIFS = SOURCE / "tests" / "cifdeck"

CASES = [
    ("si.cif", [2, 2, 2], "Cu", [], {}),
    ("nacl.cif", [1, 1, 1], "neutron", ["--wavelength", "1.2", "--threshold", "0.5"],
     dict(wavelength=1.2, threshold=0.5)),
    ("quartz.cif", [1, 0, 1], "Mo", ["--psi", "-90", "90", "--steps", "10", "--radius", "100"],
     dict(psi=(-90, 90), steps=10, radius=100)),
]


@pytest.mark.parametrize("cif, hkl, radiation, arguments, options", CASES, ids=[c[0] for c in CASES])
def test_deck_from_cif_equals_korva_deck(cif, hkl, radiation, arguments, options, tmp_path):
    done = subprocess.run([KORVA_DECK, str(CIFS / cif), "--hkl", *map(str, hkl), "--radiation",
                           radiation, *arguments], cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    deck = korva.deck_from_cif(CIFS / cif, hkl, radiation, **options)
    assert deck.to_text() == done.stdout
    assert deck.notes == [line[len("korva-deck: "):] for line in done.stderr.splitlines()]
    assert korva.read_deck(text=deck.to_text()) == deck


def test_a_file_that_gives_no_deck(tmp_path):
    (tmp_path / "empty.cif").write_text("data_empty\n")
    with pytest.raises(korva.RunError):
        korva.deck_from_cif(tmp_path / "empty.cif", [1, 1, 1], "Cu")
