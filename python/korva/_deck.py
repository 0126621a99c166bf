"""korva's input deck as a Python value.

A :class:`Deck` holds every line of a deck as fields that can be read and
changed; :meth:`Deck.to_text` writes it back as korva reads it. A deck is
read and checked by korva's own deck reader (a mistake raises
:class:`korva.DeckError` with the line and hint korva prints). Written back,
a line whose values are unchanged keeps its exact text as read, so a deck
read and written back is the same bytes; a changed line is written anew with
the digits that give korva back the same single-precision values.

The deck's lines (README, "The input deck"): 1 ``title``, 2
``diagram_file``, 3 ``cell``, 4 ``radiation``, 5 ``beam``, 6 ``psi_range``,
``steps_per_degree``, ``phase_interval_factor``, ``threshold``,
``plot_max``, 7 ``space_group`` (the numbers of atom types and atoms are
those of the lists), 7a ``symmetry``, 8 ``atom_types``, 9 ``atoms``, 10
``primary``, 11 ``ub`` (optional), 12 ``measured_file`` (optional, needs
``ub``).

Strings are the deck's bytes decoded as UTF-8; bytes that are not UTF-8 are
kept as surrogates (``surrogateescape``, as Python keeps file names), so that
they are written back as they were.
"""
from __future__ import annotations

import copy
import dataclasses
import os
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional, Union

from . import _korva

PathLike = Union[str, "os.PathLike[str]"]


@dataclass
class Beam:
    """Line 5: the beam's divergences and the crystal, in the deck's units."""

    divergence_parallel: float = 0.0  #: degrees
    divergence_normal: float = 0.0  #: degrees
    crystal_radius: float = 0.0  #: micrometres
    block_radius: float = 0.0  #: the mosaic blocks' radius, micrometres
    mosaic_spread: float = 0.0  #: degrees


@dataclass
class AtomType:
    """Line 8: one atom type (fixed columns)."""

    symbol: str = ""  #: columns 1-4, e.g. "Siv", "Fe3+"
    f_prime: float = 0.0  #: f' (X-rays) or the scattering length b in fm (neutrons)
    f_double_prime: float = 0.0  #: f'' (X-rays; not read for neutrons)
    u_ij: int = 0  #: 0: temperature parameters as beta-ij, 1: as u-ij


@dataclass
class Atom:
    """Line 9: one atom."""

    type: int = 1  #: the number of its atom type, from 1
    occupancy: float = 0.0  #: site occupation x multiplicity / number of images
    xyz: List[float] = field(default_factory=lambda: [0.0, 0.0, 0.0])  #: fractional coordinates
    #: beta11 beta22 beta33 beta12 beta13 beta23 (or the u-ij)
    b: List[float] = field(default_factory=lambda: [0.0] * 6)


@dataclass
class SymmetryOperator:
    """One explicit symmetry operator of line 7a: x' = r x + t."""

    t: List[float] = field(default_factory=lambda: [0.0, 0.0, 0.0])
    r: List[List[float]] = field(
        default_factory=lambda: [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]])


@dataclass
class SymmetryLines:
    """Line 7a (space group 231 and above): the operators of the group."""

    centric: int = 2  #: 1: the inversion through the origin is implied, 2: not
    operators: List[SymmetryOperator] = field(default_factory=list)  #: at most 24


@dataclass
class Primary:
    """Line 10: the primary reflection."""

    hkl: List[int] = field(default_factory=lambda: [0, 0, 0])
    f: float = 0.0  #: its amplitude (0: computed)
    phase: float = 0.0  #: degrees
    #: the psi interval of the measured primary intensity (degrees)
    psi_interval: List[float] = field(default_factory=lambda: [0.0, 0.0])


@dataclass
class Deck:
    """A korva input deck; see the module's documentation for its lines.

    Read one with :func:`korva.read_deck` (or :meth:`Deck.from_file`,
    :meth:`Deck.from_text`), change its fields, run it with
    :func:`korva.simulate`, write it with :meth:`write`::

        deck = korva.read_deck("examples/si222-cu.deck")
        deck.primary.hkl = [4, 0, 0]
        deck.radiation = "Mo K-alpha"
        deck.write("si400-mo.deck")

    The names of lines 2 and 12 are taken in the current folder when the deck
    is run, as korva takes them.
    """

    title: str = ""  #: line 1, up to 80 characters
    diagram_file: str = ""  #: line 2, up to 72 characters
    #: line 3: a b c (angstrom) alpha beta gamma (degrees)
    cell: List[float] = field(default_factory=lambda: [0.0] * 6)
    #: line 4 as text: "Cu K-alpha", "Mo", "3  1.2  0.01", "1  1.275  5.4309 1 1 1  60.04",
    #: or six numbers lambda1 dlam1 w1 lambda2 dlam2 w2
    radiation: str = ""
    beam: Beam = field(default_factory=Beam)  #: line 5
    psi_range: List[float] = field(default_factory=lambda: [-180.0, 180.0])  #: line 6 (degrees)
    steps_per_degree: float = 20.0  #: line 6
    phase_interval_factor: int = 1  #: line 6: nnn
    threshold: float = 1.0  #: line 6: the listing threshold (cps)
    plot_max: float = 0.0  #: line 6: the diagram's maximum (0: automatic)
    space_group: int = 1  #: line 7 (231 and above: ``symmetry`` gives the operators)
    symmetry: Optional[SymmetryLines] = None  #: line 7a
    atom_types: List[AtomType] = field(default_factory=list)  #: lines 8
    atoms: List[Atom] = field(default_factory=list)  #: lines 9
    primary: Primary = field(default_factory=Primary)  #: line 10
    ub: Optional[List[float]] = None  #: line 11: the UB matrix, nine numbers in read order
    measured_file: str = ""  #: line 12 ("" for none; needs ``ub``)
    #: What korva's reader says of the deck on standard error without
    #: refusing it, and for a deck made from a structure file korva-deck's notes.
    warnings: List[str] = field(default_factory=list, compare=False)
    notes: List[str] = field(default_factory=list, compare=False)
    _source: Any = field(default=None, repr=False, compare=False)

    @classmethod
    def from_text(cls, text: str) -> "Deck":
        """The deck of ``text``, read and checked by korva's reader.

        Raises :class:`korva.DeckError` when korva refuses it."""
        return cls._from_dict(_korva.read_deck_text(text))

    @classmethod
    def from_file(cls, path: PathLike) -> "Deck":
        """The deck of the file ``path``, read and checked by korva's reader.

        Raises :class:`korva.DeckError` when korva refuses it,
        :class:`korva.RunError` when the file cannot be read."""
        return cls._from_dict(_korva.read_deck_file(os.fsencode(path)))

    def to_text(self) -> str:
        """The deck as korva reads it: each unchanged line as read, each
        changed or new line written anew.

        Raises :class:`korva.RunError` when a value does not fit its field
        (an atom type's f' in its 10 columns, a name longer than 72
        characters)."""
        return _korva.deck_to_text(self._to_dict())

    def write(self, path: PathLike) -> None:
        """Writes :meth:`to_text` to the file ``path``."""
        data = self.to_text().encode("utf-8", "surrogateescape")
        with open(path, "wb") as out:
            out.write(data)

    def copy(self) -> "Deck":
        """An independent copy (its lines left unchanged are still written as read)."""
        return copy.deepcopy(self)

    # Copies share the text the deck was read from (it never changes); a
    # pickled deck is its text (and korva-deck's notes), read back as korva
    # reads it, so that a deck can go to another process.
    def __copy__(self) -> "Deck":
        return dataclasses.replace(self)

    def __deepcopy__(self, memo: Dict[int, Any]) -> "Deck":
        return dataclasses.replace(self, **{
            f.name: copy.deepcopy(getattr(self, f.name), memo)
            for f in dataclasses.fields(self) if f.name != "_source"})

    def __reduce__(self) -> Any:
        return (_unpickle_deck, (self.to_text(), list(self.notes)))

    # The plain dicts of the library (korva._korva).
    @classmethod
    def _from_dict(cls, d: Dict[str, Any]) -> "Deck":
        symmetry = d["symmetry"]
        return cls(
            title=d["title"],
            diagram_file=d["diagram_file"],
            cell=list(d["cell"]),
            radiation=d["radiation"],
            beam=Beam(**d["beam"]),
            psi_range=list(d["psi_range"]),
            steps_per_degree=d["steps_per_degree"],
            phase_interval_factor=d["phase_interval_factor"],
            threshold=d["threshold"],
            plot_max=d["plot_max"],
            space_group=d["space_group"],
            symmetry=None if symmetry is None else SymmetryLines(
                centric=symmetry["centric"],
                operators=[SymmetryOperator(t=list(o["t"]), r=[list(row) for row in o["r"]])
                           for o in symmetry["operators"]]),
            atom_types=[AtomType(**t) for t in d["atom_types"]],
            atoms=[Atom(type=a["type"], occupancy=a["occupancy"], xyz=list(a["xyz"]),
                        b=list(a["b"])) for a in d["atoms"]],
            primary=Primary(hkl=list(d["primary"]["hkl"]), f=d["primary"]["f"],
                            phase=d["primary"]["phase"],
                            psi_interval=list(d["primary"]["psi_interval"])),
            ub=None if d["ub"] is None else list(d["ub"]),
            measured_file=d["measured_file"],
            warnings=list(d["warnings"]),
            notes=list(d["notes"]),
            _source=d["source"],
        )

    def _to_dict(self) -> Dict[str, Any]:
        def plain(value: Any) -> Any:
            if dataclasses.is_dataclass(value):
                return {f.name: plain(getattr(value, f.name)) for f in dataclasses.fields(value)}
            if isinstance(value, (list, tuple)):
                return [plain(v) for v in value]
            return value

        d = {f.name: plain(getattr(self, f.name)) for f in dataclasses.fields(self)
             if f.name != "_source"}
        d["source"] = self._source
        return d


def _unpickle_deck(text: str, notes: List[str]) -> Deck:
    deck = Deck.from_text(text)
    deck.notes = notes
    return deck
