"""Deck mistakes and failed runs against the program's: for every case of
tests/e2e that the program refuses, korva.read_deck or korva.simulate raises
DeckError (a ValueError and a RunError) or RunError whose message, deck line
and hint are the program's two lines on standard error, and whose result is
the failed run as the program ended it (listing, results document)."""
import json
import re

import pytest

import korva
from conftest import EXAMPLES, e2e_cases, e2e_status, mask_listing, run_program

# The library keeps a run's diagram in memory: a diagram that cannot be
# created fails the writer (write_diagram), not the run.
NOT_A_RUN_FAILURE = {"e2e/diagram-unwritable"}

FAILING = [c for c in e2e_cases() if e2e_status(c) != 0 and c.name not in NOT_A_RUN_FAILURE]
FAILED = "korva: the run failed: "
DECK_LINE = re.compile(r"^deck line ([0-9]+a?)\b")


def program_failure(stderr):
    """The message and the hint (None without) of the program's standard error."""
    lines = [l for l in stderr.splitlines() if not l.startswith("korva: warning: ")]
    assert lines and lines[0].startswith(FAILED), stderr
    message = lines[0][len(FAILED):]
    hint = lines[1][len("korva: "):] if len(lines) > 1 and lines[1].startswith("korva: deck line") \
        else None
    return message, hint


def test_the_cases_are_there():
    assert len(FAILING) >= 10


@pytest.mark.parametrize("case", FAILING, ids=lambda c: c.name)
def test_failure_equals_the_program(case, tmp_path, monkeypatch):
    program = run_program(case, tmp_path / "program")
    assert program.status == 1
    message, hint = program_failure(program.stderr)
    # A message naming the current folder names the Python run's.
    def in_python_folder(text):
        return text.replace(str(tmp_path / "program"), str(tmp_path / "python"))

    hint = hint and in_python_folder(hint)

    here = tmp_path / "python"
    deck_path = case.prepare(here)
    monkeypatch.chdir(here)
    with pytest.raises(korva.RunError) as caught:
        korva.simulate(korva.read_deck(deck_path.name))
    e = caught.value
    assert e.message == message
    assert e.exit_status == 1
    if hint is None:
        assert not isinstance(e, korva.DeckError) or e.hint is None
        return
    assert isinstance(e, korva.DeckError) and isinstance(e, ValueError)
    assert e.hint == hint
    assert e.line == DECK_LINE.match(hint).group(1)
    assert str(e) == message + "\n" + hint
    if e.result is not None:
        assert not e.result.complete and e.result.exit_status == 1
        assert mask_listing(e.result.listing) == in_python_folder(mask_listing(program.listing))
        assert e.result.results == json.loads(in_python_folder(json.dumps(program.results)))


def test_a_refused_deck_text():
    lines = (EXAMPLES / "si222-cu.deck").read_text().split("\n")
    lines[6] = "227. 1 1"
    with pytest.raises(korva.DeckError) as caught:
        korva.read_deck(text="\n".join(lines))
    assert caught.value.line == "7"
    assert caught.value.hint.startswith('deck line 7: "227. 1 1": value 1 (sgno) "227.": an integer')


def test_a_deck_file_that_cannot_be_read(tmp_path):
    with pytest.raises(korva.RunError) as caught:
        korva.read_deck(tmp_path / "no-such.deck")
    assert not isinstance(caught.value, korva.DeckError)
    assert "no-such.deck" in str(caught.value)


def test_the_error_classes():
    assert issubclass(korva.DeckError, ValueError)
    assert issubclass(korva.DeckError, korva.RunError)
    assert issubclass(korva.RunError, RuntimeError)
    assert not issubclass(korva.RunError, ValueError)
