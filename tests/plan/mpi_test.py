#!/usr/bin/env python3
"""korva-plan over MPI (the build with KORVA_MPI): mpirun -n 1, -n 2 and
-n 4 --oversubscribe give the listing, results document and CSV table of the
single-process run byte for byte, for a window search and a map; a job
killed after a few reflections and resumed from its checkpoint, with
another number of ranks, ends with the output of a run through; a rank that
fails (its deck is not where it runs) ends the whole job with its message
and a non-zero status, and no output under its final name.

usage: mpi_test.py KORVA KORVA_PLAN SOURCE_DIR WORK_DIR MPIEXEC
"""
import os
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import plan_test as plan  # noqa: E402  (its runs, folders and checkpoint check)

MPIEXEC = sys.argv[5]
# mpirun refuses root unless told; every rank may use every CPU (no binding).
os.environ.setdefault("OMPI_ALLOW_RUN_AS_ROOT", "1")
os.environ.setdefault("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1")


def mpirun(n):
    return [MPIEXEC, "-n", str(n), "--oversubscribe", "--bind-to", "none"]


def check_ranks():
    d = plan.folder("mpi-ranks")
    for name, args in (
            ("windows", ["windows", "si222-cu.deck", "--radiation", "Mo", "--dmin", "0.8",
                         "--threshold", "5%"]),
            ("map", ["map", "si222-sync.deck", "--energy", "9.2:10.2:40", "--at", "9.72"])):
        outputs = ["--results", "r.json", "--csv", "r.csv"]
        single = plan.run([plan.PLAN] + args + outputs, d)
        want = {f: (d / f).read_bytes() for f in ("r.json", "r.csv")}
        for n in (1, 2, 4):
            for f in want:
                (d / f).unlink()
            r = plan.run(mpirun(n) + [plan.PLAN] + args + outputs, d)
            assert r.stdout == single.stdout, f"{name}, {n} ranks: the listing differs"
            for f, data in want.items():
                assert (d / f).read_bytes() == data, f"{name}, {n} ranks: {f} differs"


def check_failing_rank():
    d = plan.folder("mpi-failing")
    elsewhere = d / "elsewhere"
    elsewhere.mkdir()
    args = ["windows", "si222-cu.deck", "--dmin", "0.8", "--results", str(d / "w.json")]
    r = plan.run([MPIEXEC, "--oversubscribe", "--bind-to", "none",
                  "-n", "1", "-wdir", str(d), plan.PLAN] + args +
                 [":", "-n", "1", "-wdir", str(elsewhere), plan.PLAN] + args, d, status=None)
    assert r.returncode != 0, "the job ended well"
    assert "korva-plan: rank 1: cannot read the deck" in r.stderr, r.stderr
    assert not (d / "w.json").exists(), "an output under its final name"
    assert not [f for f in os.listdir(d) if ".korva-" in f], "a temporary is left"


def main():
    check_ranks()
    plan.check_checkpoint(prefix=mpirun(2))
    check_failing_rank()
    print("korva-plan over MPI: ranks, checkpoint and a failing rank as expected")


if __name__ == "__main__":
    main()
