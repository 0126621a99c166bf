"""korva's errors: RunError for a run that failed, DeckError for a deck korva refuses."""
from __future__ import annotations

from typing import TYPE_CHECKING, Any, Optional

if TYPE_CHECKING:
    from ._result import Result


def _result_of(result: Any) -> Optional["Result"]:
    """A Result as it is, the library's handle of a failed run as a Result."""
    from ._result import Result
    if result is None or isinstance(result, Result):
        return result
    return Result._from_handle(result)


class RunError(RuntimeError):
    """A korva run, or an output of one, that failed.

    ``message`` is the one line korva writes on standard error after
    ``korva: the run failed:`` (or after ``korva:`` for a file),
    ``exit_status`` the program's status (1). ``result`` is the failed run
    as korva ended it (its ``listing`` with the message, its ``results``
    document saying how it ended), or None when the failure came before or
    after a run (a deck file that cannot be read, a file of a writer).
    """

    message: str
    exit_status: int
    result: Optional["Result"]

    def __init__(self, message: str, result: Any = None, exit_status: int = 1) -> None:
        super().__init__(message)
        self.message = message
        self.exit_status = exit_status
        self.result = _result_of(result)

    def __reduce__(self) -> Any:  # pickled without the failed run's result
        return (type(self), (self.message, None, self.exit_status))


class DeckError(ValueError, RunError):
    """A deck that korva refuses: a line it cannot read, or values of a line
    it read and refused later (a cell too large for the wavelength, a primary
    outside the Ewald sphere, an atom's temperature parameters).

    ``message`` is korva's message (``read-error in the third line of the
    input-file``), ``line`` the deck line at fault as the deck counts its
    lines (``"3"``, ``"7a"``; None when korva names none) and ``hint`` the
    line korva writes after the message on standard error, without its
    ``korva:`` prefix (None for none), e.g. ``deck line 7: "227. 1 1": value
    1 (sgno) "227.": an integer is written without a decimal point``.

    A DeckError is a ValueError, and a RunError as well (``except
    korva.RunError`` takes every failed run).
    """

    line: Optional[str]
    hint: Optional[str]

    def __init__(self, message: str, line: Optional[str] = None, hint: Optional[str] = None,
                 result: Any = None, exit_status: int = 1) -> None:
        RunError.__init__(self, message, result, exit_status)
        self.line = line or None
        self.hint = hint or None

    def __str__(self) -> str:
        return self.message + ("\n" + self.hint if self.hint else "")

    def __reduce__(self) -> Any:
        return (type(self), (self.message, self.line, self.hint, None, self.exit_status))
