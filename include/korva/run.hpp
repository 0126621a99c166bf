// Running a deck: korva's own run (the same phases as the program, the same
// listing bytes) in this process, on a Deck value, with its outputs kept in
// the Result for the writers of korva/writers.hpp instead of written beside
// the deck. Runs in several threads at once are independent: each has its
// own threads, its own state and its own outputs.
#pragma once

#include <atomic>
#include <string>

#include "korva/errors.hpp"
#include "korva/deck.hpp"
#include "korva/result.hpp"

namespace korva::api {

struct RunOptions {
  // The CPUs the run's threads use: 0 for every CPU of the process's
  // affinity mask. The results are the same whatever the number.
  int cpus = 0;
  // Set (from any thread) to stop the run: it ends with Cancelled at the
  // next phase boundary, wavelength pass or line of the event search, and
  // leaves nothing behind.
  const std::atomic<bool>* cancel = nullptr;
};

// Runs the deck (its text, to_text(deck), as korva reads it; the
// measured-data file of line 12 taken in the current folder). Returns the
// complete run. Throws DeckError when korva refuses the deck or values of it
// later in the run, RunError for another failure of the run (both holding
// the failed run's Result: listing, document), Cancelled when cancelled.
Result simulate(const Deck& deck, const RunOptions& options = {});

}  // namespace korva::api
