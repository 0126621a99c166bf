"""Planning a measurement (korva-plan in this process).

:func:`map` gives the psi-energy map of a deck's primary reflection over a
band of energies or wavelengths, :func:`windows` the psi windows free of
multiple diffraction for a list of reflections. Each returns its results
document as ``korva-plan --results`` writes it (docs/plan-results.schema.json)
as a dict. Ctrl-C stops a search (KeyboardInterrupt).
"""
from __future__ import annotations

import builtins
import json
import numbers
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union

from . import _korva
from ._deck import Deck

Band = Union[Tuple[float, float], Tuple[float, float, int]]
Threshold = Union[None, float, str]
HKL = Sequence[int]

#: The steps of a band given without them, as korva-plan has it.
DEFAULT_BAND_STEPS = 100


def _band(value: Optional[Band], name: str) -> Optional[Tuple[float, float, int]]:
    if value is None:
        return None
    values = tuple(value)
    if len(values) not in (2, 3):
        raise ValueError(f"{name}: expected (from, to) or (from, to, steps), got {value!r}")
    steps = int(values[2]) if len(values) == 3 else DEFAULT_BAND_STEPS
    return (float(values[0]), float(values[1]), steps)


def _threshold(value: Threshold) -> str:
    """korva-plan's --threshold: cps as a number, or "T%" of the primary's intensity."""
    if value is None:
        return ""
    if isinstance(value, str):
        return value
    return repr(float(value))


def _cpus(cpus: Optional[int]) -> int:
    if cpus is None:
        return 0
    if isinstance(cpus, bool) or not isinstance(cpus, int) or cpus < 1:
        raise ValueError(f"cpus: expected None (every CPU) or a positive integer, got {cpus!r}")
    return cpus


def _check_deck(deck: Any) -> Deck:
    if not isinstance(deck, Deck):
        raise TypeError(f"expected a korva.Deck, got {type(deck).__name__}")
    return deck


def map(deck: Deck, *, energy: Optional[Band] = None, wavelength: Optional[Band] = None,
        at: Iterable[float] = (), threshold: Threshold = None, hkl: Optional[HKL] = None,
        radiation: Optional[str] = None, max_points: Optional[int] = None,
        cpus: Optional[int] = None) -> Dict[str, Any]:
    """The psi-energy map of the deck's primary reflection (``korva-plan map``).

    energy: the band (from, to[, steps]) in keV (meV for a neutron deck), or
    wavelength: the band in angstrom; steps default to 100.
    at: energies (or wavelengths) of the band whose crossings are listed.
    threshold: the least |peak estimate| drawn, in cps, or "T%" of the
    primary's intensity (default 0: every event with intensity).
    hkl: the primary in place of the deck's; radiation: a deck line 4 in
    place of the deck's. max_points: the most curve points the document
    keeps, the strongest curves first (None: korva-plan's default; 0: every
    curve). cpus: None for every CPU of the process.

    Returns the results document as a dict ("curves", "crossings", ...).
    Raises DeckError when korva refuses the deck, RunError when the request
    cannot be planned (korva-plan's message).
    """
    _check_deck(deck)
    if (energy is None) == (wavelength is None):
        raise ValueError("korva.plan.map: give one of energy and wavelength")
    options = {
        "energy": _band(energy, "energy"),
        "wavelength": _band(wavelength, "wavelength"),
        "at": [float(a) for a in at],
        "threshold": _threshold(threshold),
        "hkl": None if hkl is None else [int(h) for h in hkl],
        "radiation": radiation or "",
        "max_points": -1 if max_points is None else int(max_points),
        "cpus": _cpus(cpus),
    }
    document, _listing = _korva.plan_map(deck._to_dict(), options)
    result: Dict[str, Any] = json.loads(document)
    return result


def windows(deck: Deck, *, hkl: Union[None, HKL, Iterable[HKL]] = None,
            dmin: Optional[float] = None, threshold: Threshold = None,
            width: Optional[float] = None, radiation: Optional[str] = None,
            cpus: Optional[int] = None) -> Dict[str, Any]:
    """The psi windows free of multiple diffraction (``korva-plan windows``).

    hkl: one reflection (h, k, l) or a list of them, or dmin: every
    reflection to this spacing (angstrom), one of each set equivalent in the
    Laue group. threshold: the least |peak estimate| that blocks, in cps, or
    "T%" of the primary's intensity (default "1%"). width: degrees blocked on
    either side of an event (default 0.5). radiation: a deck line 4 in place
    of the deck's. cpus: None for every CPU of the process.

    Returns the results document as a dict ("reflections" with their
    "windows", "widest", "least", "blocking" events).
    Raises DeckError when korva refuses the deck, RunError when the request
    cannot be planned.
    """
    _check_deck(deck)
    if (hkl is None) == (dmin is None):
        raise ValueError("korva.plan.windows: give one of hkl and dmin")
    reflections = []
    if hkl is not None:
        items: List[Any] = builtins.list(hkl)
        if len(items) == 3 and all(isinstance(h, numbers.Integral) for h in items):
            items = [items]
        reflections = [[int(h) for h in r] for r in items]
        if not reflections:
            raise ValueError("korva.plan.windows: hkl holds no reflection")
    options = {
        "hkl": reflections,
        "dmin": 0.0 if dmin is None else float(dmin),
        "threshold": _threshold(threshold),
        "width": -1.0 if width is None else float(width),
        "radiation": radiation or "",
        "cpus": _cpus(cpus),
    }
    document, _listing = _korva.plan_windows(deck._to_dict(), options)
    result: Dict[str, Any] = json.loads(document)
    return result
