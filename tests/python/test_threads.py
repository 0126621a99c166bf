"""Runs in several Python threads at once (the GIL is released while a run
computes) give what the same runs give one after the other."""
import threading

import korva
from conftest import EXAMPLES, mask_listing

DECKS = ["si222-cu.deck", "ge222-mo.deck", "paracetamol030-cu.deck", "quartz001-cu.deck"]


def outcome(r):
    return r.results, mask_listing(r.listing), r.events.tobytes(), r.profile["calculated"].tobytes()


def test_runs_in_threads_equal_runs_one_after_the_other():
    decks = [korva.read_deck(EXAMPLES / name) for name in DECKS]
    one_by_one = [outcome(korva.simulate(d)) for d in decks]

    results = [None] * len(decks)
    failures = []

    def run(i):
        try:
            results[i] = outcome(korva.simulate(decks[i], cpus=2))
        except BaseException as e:  # noqa: B902 (the thread's failure goes to the test)
            failures.append(e)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(decks))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
    assert results == one_by_one


def test_one_deck_in_two_threads_and_on_one_cpu():
    deck = korva.read_deck(EXAMPLES / "si222-cu.deck")
    alone = outcome(korva.simulate(deck, cpus=1))
    results = []
    threads = [threading.Thread(target=lambda: results.append(outcome(korva.simulate(deck))))
               for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [alone, alone]
