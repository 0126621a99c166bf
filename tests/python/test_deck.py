"""korva.Deck: read as korva reads it, written back byte for byte, its fields
changed and run as the program runs the deck written from them."""
import copy

import pytest

import korva
from conftest import EXAMPLES, Case, e2e_cases, e2e_status, example_cases, mask_listing, run_program

DECKS = [c.deck for c in example_cases()] + [c.deck for c in e2e_cases() if e2e_status(c) == 0]


@pytest.mark.parametrize("path", DECKS, ids=lambda p: p.parent.name + "/" + p.name)
def test_a_deck_read_and_written_back_is_the_same_bytes(path, tmp_path):
    deck = korva.read_deck(path)
    text = path.read_bytes().decode("utf-8", "surrogateescape")
    assert deck.to_text() == text
    assert korva.read_deck(text=text) == deck
    assert korva.Deck.from_text(text) == deck
    deck.write(tmp_path / "copy.deck")
    assert (tmp_path / "copy.deck").read_bytes() == path.read_bytes()


def test_the_fields_of_a_deck():
    deck = korva.read_deck(EXAMPLES / "si222-cu.deck")
    assert deck.title.startswith("Silicon 222")
    # Single-precision values as the decimals the deck writes.
    assert deck.cell == [5.4309, 5.4309, 5.4309, 90.0, 90.0, 90.0]
    assert (deck.beam.divergence_parallel, deck.beam.mosaic_spread) == (0.02, 0.003)
    assert deck.atoms[0].occupancy == 0.0416667
    assert deck.radiation.startswith("Cu")
    assert deck.primary.hkl == [2, 2, 2]
    assert deck.space_group == 227
    assert len(deck.atom_types) == 1 and deck.atom_types[0].symbol == "Siv"
    assert len(deck.atoms) == 1 and deck.atoms[0].type == 1
    assert deck.ub is None and deck.measured_file == ""


# Changes of a deck, each run by korva.simulate and by the program on the
# deck written from the changed fields.
def new_primary(deck):
    deck.primary.hkl = [4, 0, 0]


def mo_tube(deck):
    deck.radiation = "Mo K-alpha"


def free_pair(deck):
    deck.radiation = "1.3 0.0003 1 1.31 0.0004 0.5"


def finer_scan(deck):
    deck.psi_range = [-30.0, 30.0]
    deck.steps_per_degree = 50
    deck.threshold = 0.5


def larger_cell(deck):
    deck.cell = [c * 1.01 for c in deck.cell[:3]] + deck.cell[3:]


def half_occupied(deck):
    deck.atoms[0].occupancy *= 0.5
    deck.beam.crystal_radius = 100


CHANGES = [new_primary, mo_tube, free_pair, finer_scan, larger_cell, half_occupied]


@pytest.mark.parametrize("change", CHANGES, ids=lambda f: f.__name__)
def test_a_changed_deck_runs_as_the_program_runs_its_text(change, tmp_path, monkeypatch):
    original = korva.read_deck(EXAMPLES / "si222-cu.deck")
    deck = original.copy()
    change(deck)
    assert deck != original
    assert original == korva.read_deck(EXAMPLES / "si222-cu.deck"), "copy() shares fields"
    deck.write(tmp_path / "changed.deck")
    # Read back, the values are the single-precision ones korva reads.
    assert korva.read_deck(tmp_path / "changed.deck").to_text() == deck.to_text()

    program = run_program(Case("changed", tmp_path / "changed.deck", {}), tmp_path / "program")
    assert program.status == 0, program.stderr
    monkeypatch.chdir(tmp_path)
    r = korva.simulate(deck)
    assert r.results == program.results
    assert mask_listing(r.listing) == mask_listing(program.listing)


def test_a_deck_made_field_by_field(tmp_path):
    read = korva.read_deck(EXAMPLES / "si222-cu.deck")
    made = korva.Deck(
        title=read.title, diagram_file=read.diagram_file, cell=list(read.cell),
        radiation="Cu", beam=copy.copy(read.beam), psi_range=list(read.psi_range),
        steps_per_degree=read.steps_per_degree, phase_interval_factor=read.phase_interval_factor,
        threshold=read.threshold, plot_max=read.plot_max, space_group=read.space_group,
        atom_types=[korva.AtomType(symbol="Siv")],
        atoms=[korva.Atom(type=1, occupancy=a.occupancy, xyz=list(a.xyz), b=list(a.b))
               for a in read.atoms],
        primary=korva.Primary(hkl=[2, 2, 2], psi_interval=list(read.primary.psi_interval)))
    again = korva.read_deck(text=made.to_text())
    assert again == made
    assert korva.simulate(made).results["passes"] == korva.simulate(read).results["passes"]


@pytest.mark.parametrize("field, value, error, words", [
    ("cell", [5.43, 5.43], ValueError, "deck.cell: expected 6 numbers, got 2"),
    ("cell", "5.43", TypeError, "deck.cell"),
    ("steps_per_degree", "20", TypeError, "deck.steps_per_degree: expected a number"),
    ("space_group", 227.5, TypeError, "deck.space_group: expected an integer"),
    ("title", 7, TypeError, "deck.title: expected a str"),
])
def test_a_field_of_the_wrong_kind_is_named(field, value, error, words):
    deck = korva.read_deck(EXAMPLES / "si222-cu.deck")
    setattr(deck, field, value)
    with pytest.raises(error, match=words.replace(".", r"\.").replace("[", r"\[")):
        deck.to_text()


def test_read_deck_takes_a_path_or_text():
    with pytest.raises(TypeError):
        korva.read_deck()
    with pytest.raises(TypeError):
        korva.read_deck(EXAMPLES / "si222-cu.deck", text="x")


def test_a_deck_goes_to_another_process_as_its_text():
    import pickle
    deck = korva.read_deck(EXAMPLES / "si200-cu.deck")
    again = pickle.loads(pickle.dumps(deck))
    assert again == deck and again.to_text() == deck.to_text()
    deck.primary.hkl = [4, 0, 0]
    assert pickle.loads(pickle.dumps(deck)).primary.hkl == [4, 0, 0]
    shallow = copy.copy(deck)
    assert shallow == deck and shallow.atoms is deck.atoms


def test_an_error_is_pickled_with_its_line_and_hint():
    import pickle
    lines = (EXAMPLES / "si222-cu.deck").read_text().split("\n")
    lines[2] = "5.4309 5.4309 x 90. 90. 90."
    with pytest.raises(korva.DeckError) as caught:
        korva.read_deck(text="\n".join(lines))
    again = pickle.loads(pickle.dumps(caught.value))
    assert (again.message, again.line, again.hint) == \
        (caught.value.message, caught.value.line, caught.value.hint)
