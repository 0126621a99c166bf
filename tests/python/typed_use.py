"""A user's script, checked by mypy --strict against the module's types and
stubs (the test python_types): what an IDE knows of korva."""
from typing import Any, Dict, List

import numpy as np
from numpy.typing import NDArray

import korva


def scan(path: str) -> float:
    deck: korva.Deck = korva.read_deck(path)
    deck.primary.hkl = [4, 0, 0]
    deck.cell[0] = 5.5
    a: float = deck.cell[0]
    atoms: List[korva.Atom] = deck.atoms
    r: korva.Result = korva.simulate(deck, cpus=2)
    results: Dict[str, Any] = r.results
    events: NDArray[np.void] = r.events
    psi: NDArray[np.float32] = r.profile["psi"]
    r.write_diagram("scan.ps")
    windows: Dict[str, Any] = korva.plan.windows(deck, hkl=(2, 2, 2), width=1.0)
    try:
        korva.read_deck(text="")
    except korva.DeckError as e:
        line: str | None = e.line
        hint: str | None = e.hint
        failed: korva.Result | None = e.result
        del line, hint, failed
    del atoms, results, events, psi, windows
    return a


def cif() -> str:
    return korva.deck_from_cif("si.cif", (2, 2, 2), "Cu", threshold=0.5).to_text()
