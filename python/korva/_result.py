"""The result of a korva run."""
from __future__ import annotations

import functools
import json
import os
from typing import Any, Dict, List, Tuple, Union

import numpy as np
from numpy.typing import NDArray

from . import _korva

PathLike = Union[str, "os.PathLike[str]"]

#: The columns of :attr:`Result.events`, those of the events table
#: (``korva --events-csv``): the pass (1 or 2) and its wavelength (angstrom),
#: the secondary reflection Hs with its |F|, phase and Bragg angle (degrees),
#: the coupling reflection Hc = Hp - Hs likewise, the peak rates the event
#: adds to (Ikorva) and takes from (Iaufhe) the primary (cps), p12, abs*,
#: the side ("i-o" or "o-i"), the FWHM, BETA and PSI (degrees) and the
#: azimuth (degrees). The numbers are the run's single-precision values.
EVENT_DTYPE = np.dtype([
    ("pass", np.int32), ("lambda", np.float32),
    ("hs", np.int32), ("ks", np.int32), ("ls", np.int32),
    ("Fs", np.float32), ("phis", np.float32), ("THETAs", np.float32),
    ("hc", np.int32), ("kc", np.int32), ("lc", np.int32),
    ("Fc", np.float32), ("phic", np.float32), ("THETAc", np.float32),
    ("Ikorva", np.float32), ("Iaufhe", np.float32), ("p12", np.float32), ("abs*", np.float32),
    ("side", "U3"), ("FWHM", np.float32), ("BETA", np.float32), ("PSI", np.float32),
    ("azimuth", np.float32),
])


class Result:
    """A complete korva run: what the program writes, as Python values.

    - :attr:`results`: the results document (``korva --results``) as a dict;
    - :attr:`events`: the listed events of every pass as a numpy structured
      array (the columns of ``--events-csv``, :data:`EVENT_DTYPE`);
    - :meth:`events_frame`: the same as a pandas DataFrame;
    - :attr:`profile`: the psi scan, calculated and measured, as numpy arrays;
    - :attr:`listing`: the listing, the program's standard output;
    - :meth:`write_diagram`, :meth:`write_profile`, :meth:`write_report`, ...:
      the program's files, byte for byte as korva writes them.
    """

    _handle: _korva.RunResult

    def __init__(self) -> None:
        raise TypeError("a korva.Result comes from korva.simulate()")

    @classmethod
    def _from_handle(cls, handle: Any) -> "Result":
        self = object.__new__(cls)
        self._handle = handle
        return self

    def __repr__(self) -> str:
        n = len(self.events)
        state = "complete" if self.complete else "failed"
        return f"<korva.Result: {state} run, {n} events>"

    @property
    def listing(self) -> str:
        """The listing, byte for byte the program's standard output (decoded
        as UTF-8, surrogateescape; :meth:`write_listing` writes its bytes)."""
        return self._handle.listing()

    @functools.cached_property
    def results(self) -> Dict[str, Any]:
        """The results document as korva --results writes it (see
        docs/results.schema.json): the deck as the run took it, the crystal
        report, every pass with its primary and events, the scan summary, the
        profile, the psi-lambda curves and how the run ended."""
        document: Dict[str, Any] = json.loads(self._handle.results_json())
        return document

    @functools.cached_property
    def events(self) -> NDArray[np.void]:
        """The listed events of every wavelength pass, in the listing's order
        (pass by pass, by psi), as a structured array of :data:`EVENT_DTYPE`:
        ``r.events["PSI"]``, ``r.events[r.events["pass"] == 1]``."""
        return np.array([tuple(row) for row in self._handle.event_rows()], dtype=EVENT_DTYPE)

    def events_frame(self) -> Any:
        """:attr:`events` as a pandas DataFrame (one row an event, the columns
        of :data:`EVENT_DTYPE`). Needs pandas."""
        try:
            import pandas  # type: ignore[import]
        except ImportError as e:
            raise ImportError(
                "korva.Result.events_frame() needs pandas, which is not installed "
                "(Debian: apt-get install python3-pandas); Result.events has the same "
                "table as a numpy array") from e
        return pandas.DataFrame.from_records(self.events)

    @functools.cached_property
    def profile(self) -> Dict[str, NDArray[np.float32]]:
        """The psi scan on the profile's grid: ``psi`` (degrees),
        ``calculated`` (cps) and ``measured`` (cps; NaN where nothing was
        measured, all NaN without measured data), float32 arrays of one
        length."""
        arrays = self._handle.profile()
        if arrays is None:
            raise ValueError("a failed run has no profile")
        psi, calculated, measured, _ = arrays
        return {"psi": psi, "calculated": calculated, "measured": measured}

    @property
    def complete(self) -> bool:
        """True for a complete run (a failed run's result is a RunError's)."""
        return bool(self._handle.complete())

    @property
    def exit_status(self) -> int:
        """The program's exit status for this run: 0 complete, 1 failed."""
        return int(self._handle.exit_status())

    @property
    def warnings(self) -> List[str]:
        """The warnings korva writes on standard error, without
        ``korva: warning: `` (e.g. measured data that were not used)."""
        return list(self._handle.warnings())

    @property
    def messages(self) -> List[Tuple[str, str]]:
        """The listing's messages in order, each (kind, text), kind one of
        "information", "warning", "error"."""
        return [(str(kind), str(text)) for kind, text in self._handle.messages()]

    # The program's files. Each is written under a temporary name in its
    # folder and put in place when complete; a failure raises RunError
    # naming the file and the system's reason.
    def write_listing(self, path: PathLike) -> None:
        """Writes the listing (the program's standard output) to ``path``."""
        self._handle.write_listing(os.fsencode(path))

    def write_diagram(self, path: PathLike) -> None:
        """Writes the PostScript diagram of the scan to ``path``."""
        self._handle.write_diagram(os.fsencode(path))

    def write_profile(self, path: PathLike) -> None:
        """Writes the profile file (korva's ``.cal``) to ``path``."""
        self._handle.write_profile(os.fsencode(path))

    def write_results(self, path: PathLike) -> None:
        """Writes the results document (``--results``, JSON) to ``path``."""
        self._handle.write_results_json(os.fsencode(path))

    def write_events_csv(self, path: PathLike) -> None:
        """Writes the events table (``--events-csv``) to ``path``."""
        self._handle.write_events_csv(os.fsencode(path))

    def write_report(self, path: PathLike) -> None:
        """Writes the interactive report (``--report``, one HTML page) to ``path``."""
        self._handle.write_report(os.fsencode(path))
